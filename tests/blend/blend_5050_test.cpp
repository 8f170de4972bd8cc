// The fast 50/50 blender against a per-field reference: floor(s / 2) + floor(d / 2).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "blend/blend.h"
#include "tests/support/blend_harness.h"

namespace {

using namespace testing_support;

// Gives the blender the seven-argument shape that the harness functions below take, so one adapter
// serves the pixel, row, random and refusal tests alike.
HRESULT Call5050(IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY, RECT srcRect,
                 DWORD colorKey, WORD formatCode) {
  return Blend5050(src, dest, destX, destY, srcRect, colorKey, formatCode);
}

// Halves both fields before adding, so the low bit of each is lost: two 5-bit fields of 31 give 15
// + 15 = 30, not 31. The sum cannot exceed the field's largest value, so nothing carries into a
// neighbouring field.
PixelRule HalfAndHalf(WORD formatCode) {
  // Here s and d are whole pixels; the inner lambda reuses the names for one field of each and
  // ignores its third argument.
  return [formatCode](std::uint32_t s, std::uint32_t d) {
    return MapFields(formatCode, s, d,
                     [](std::uint32_t s, std::uint32_t d, std::uint32_t) { return s / 2 + d / 2; });
  };
}

TEST(Blend5050, WholePixelExamples) {
  // Each row reads format, key, source, destination, expected. In the first, 0xFFFF over itself
  // has fields 31, 63, 31, which become 30, 62, 30 and pack to 0xF7DE.
  ExpectPixels(Call5050, {
                             {16, 0xFFFE, 0xFFFF, 0xFFFF, 0xF7DE},
                             {15, 0xFFFF, 0x7FFF, 0x7FFF, 0x7BDE},
                             {24, 0xFFFF, 0xFFFFFF, 0xFFFFFF, 0xFEFEFE},
                             {32, 0xFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE},
                             {16, 0xFFFF, 0x0821, 0x0821, 0x0000},
                             {15, 0xFFFF, 0x0421, 0x0421, 0x0000},
                             {24, 0xFFFF, 0x010101, 0x010101, 0x000000},
                             {32, 0xFFFF, 0x00010101, 0x00010101, 0x00000000},
                             {16, 0xFFFF, 0x0000, 0xFFFF, 0x7BEF},
                             {16, 0xFFFF, 0xF800, 0x001F, 0x780F},
                             // Format 15: bit 15 is cleared in a blended pixel, and part of the key test.
                             {15, 0xFFFE, 0xFFFF, 0xFFFF, 0x7BDE},
                             {15, 0xFFFF, 0xFFFF, 0x8000, 0x8000},
                             {15, 0xFFFF, 0x7FFF, 0x8000, 0x3DEF},
                             // Format 32: the fourth byte is neither tested nor written.
                             {32, 0xFFFF, 0xAAFFFFFF, 0x55000000, 0x557F7F7F},
                             {32, 0xFFFF, 0xAA00FFFF, 0x55123456, 0x55123456},
                             {32, 0xFFFF, 0x0000FFFF, 0x55123456, 0x55123456},
                             {24, 0xFFFF, 0x00FFFF, 0x123456, 0x123456},
                             // A key wider than the pixel matches nothing.
                             {16, 0x1FFFF, 0xFFFF, 0x0000, 0x7BEF},
                             {15, 0x10000, 0x0000, 0x7FFF, 0x3DEF},
                             {24, 0x1FFFFFF, 0xFFFFFF, 0x000000, 0x7F7F7F},
                             {32, 0xAAFFFFFF, 0xAAFFFFFF, 0x00000000, 0x007F7F7F},
                         });
}

TEST(Blend5050, PairHalvesAreKeyedApart) {
  // The rows hold format, key, source, destination and expected pixels. In the first, 0x5678 has
  // fields 10, 51, 24; blended with 0 they become 5, 25, 12, which is 0x2B2C, while the keyed
  // neighbour keeps 0x1234.
  ExpectRows(
      Call5050,
      {
          {"left blended, right key (the word 0xFFFF0000 over 0x12345678)",
           16,
           0xFFFF,
           {0x0000, 0xFFFF},
           {0x5678, 0x1234},
           {0x2B2C, 0x1234}},
          {"left key, right blended", 16, 0xFFFF, {0xFFFF, 0x0000}, {0x5678, 0x1234}, {0x5678, 0x090A}},
          {"both key", 16, 0xFFFF, {0xFFFF, 0xFFFF}, {0x5678, 0x1234}, {0x5678, 0x1234}},
          {"format 15 key half keeps bit 15",
           15,
           0xFFFF,
           {0xFFFF, 0x7FFF},
           {0xFFFF, 0xFFFF},
           {0xFFFF, 0x7BDE}},
          {"format 15 other half keeps bit 15",
           15,
           0xFFFF,
           {0x7FFF, 0xFFFF},
           {0xFFFF, 0xFFFF},
           {0x7BDE, 0xFFFF}},
          {"odd row: leading key, pair blended",
           16,
           0xFFFE,
           {0xFFFE, 0x0000, 0x0000},
           {0xFFFF, 0xFFFF, 0xFFFF},
           {0xFFFF, 0x7BEF, 0x7BEF}},
          {"odd row: leading blended, pair key",
           16,
           0xFFFE,
           {0x0000, 0xFFFE, 0xFFFE},
           {0xFFFF, 0xFFFF, 0xFFFF},
           {0x7BEF, 0xFFFF, 0xFFFF}},
      });
}

TEST(Blend5050, RandomSurfacesMatchTheReferenceAndNothingOutsideTheRectangleChanges) {
  std::uint32_t seed = 1;
  for (WORD format : kBlendFormats) {
    for (long padding : {0L, 2L, 6L}) {
      // The odd widths leave a single pixel beside the pairs, and the even ones divide into pairs
      // exactly.
      for (LONG width : {1, 2, 3, 16, 31}) {
        // A single 2-byte pixel is refused without drawing, as the refusal test below shows, so it
        // would not match a reference that blends it.
        if (width < 2 && BlendBytesPerPixel(format) == 2) continue;
        for (DWORD key : {0xFFFFu, 0xFFFEu}) {
          // The rectangle starts at (3, 2) and, at width 31, ends before column 34, so pixels
          // remain around it in both surfaces to show a stray write. Each case takes its own seed,
          // which keeps a failure repeatable.
          const RandomCase c{format, padding, 40, 12, 45, 15, {3, 2, 3 + width, 11}, 7, 4, key, seed++};
          EXPECT_TRUE(BlendMatchesReference(c, Call5050, HalfAndHalf(format)))
              << "format " << format << ", padding " << padding << ", width " << width << ", key 0x"
              << std::hex << key;
        }
      }
    }
  }
}

TEST(Blend5050, DrawsNothingWhenRefusedOrWhenALockFails) {
  // The last two numbers are which lock fails (0 for none, 1 for the source, 2 for the
  // destination) and the expected result. A refused call returns 0 just as a drawn one does, so
  // the untouched surfaces are the real evidence.
  const UntouchedCase cases[] = {
      {"format code 0", 0, {0, 0, 4, 4}, 0, 0, 0, 0},
      {"format code 8", 8, {0, 0, 4, 4}, 0, 0, 0, 0},
      {"one pixel in format 16", 16, {0, 0, 1, 4}, 0, 0, 0, 0},
      {"no rows in format 24", 24, {0, 2, 4, 2}, 0, 0, 0, 0},
      {"destination past the edge", 32, {0, 0, 4, 4}, 5, 0, 0, 0},
      {"source lock lost", 16, {0, 0, 4, 4}, 0, 0, 1, DDERR_SURFACELOST},
      {"destination lock lost", 15, {0, 0, 4, 4}, 0, 0, 2, DDERR_SURFACELOST},
  };
  for (const UntouchedCase& c : cases) EXPECT_TRUE(LeavesSurfacesAlone(c, Call5050)) << c.what;
}

}  // namespace
