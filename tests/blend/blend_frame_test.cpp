// The frame every blender shares: what a format loop is given, when it is not run, and
// what the call returns when a lock fails.
#include "blend/blend_frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "platform/standin/diagnostics.h"
#include "tests/support/blend_harness.h"

namespace {

using testing_support::BlendPlatform;

// RecordRows is a plain function with no context argument, so what it saw travels through this
// file-level object. Each case resets it first, or counts from an earlier case would leak into the
// next.
struct Seen {
  int runs = 0;
  BlendRows rows{};
  std::size_t lockedDuring = 0;
};
Seen seen;

// Touches no pixels. It counts the locked surfaces while the loop is running, which the test could
// not find out after the call has returned.
void RecordRows(const BlendRows& rows) {
  ++seen.runs;
  seen.rows = rows;
  seen.lockedDuring = platform::CountLiveObjects().lockedSurfaces;
}

// The same recorder sits in each loop slot, so one run is counted whichever format is chosen. The
// closing 2 goes with the cases below where a rectangle one pixel wide is refused for 15 and 16
// bits, though a single 32-bit pixel runs.
constexpr FormatLoops kAllFormats{RecordRows, RecordRows, RecordRows, RecordRows, 2};
constexpr FormatLoops k16Only{nullptr, RecordRows, nullptr, nullptr, 2};

struct Memory {
  std::uint8_t* bytes;
  LONG pitch;
};

// Locks the surface only to learn its address and pitch, then lets go at once. The pointer is
// compared and never read through, and the comparison relies on a later lock giving the same
// address.
Memory MemoryOf(IDirectDrawSurface* surface) {
  DDSURFACEDESC desc{};
  desc.dwSize = DDSURFACEDESC_SIZE;
  EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), 0);
  surface->Unlock(nullptr);
  return {static_cast<std::uint8_t*>(desc.lpSurface), desc.lPitch};
}

// The right and bottom edges of srcRect are exclusive: {1, 2, 8, 5} is 7 pixels wide and 3 high.
struct Placed {
  const char* what;
  WORD formatCode;
  long extraPitchBytes;
  int srcWidth, srcHeight, destWidth, destHeight;
  RECT srcRect;
  LONG destX, destY;
  // Alpha above 256 is expected to arrive as 256, as with 300 and 257; smaller values, 0 included,
  // pass unchanged.
  WORD alpha, expectedAlpha;
  PitchWidth pitchWidth;
};

TEST(BlendFrame, GivesTheLoopStartPointersSkipsAndLimitedAlphaWhileBothAreLocked) {
  // In the last case 8 pixels take 16 bytes, so 65534 extra bytes make a pitch of 65550. That is
  // more than 16 bits hold, but the skip of 65534 still fits, so the loop runs with Signed32.
  const Placed cases[] = {
      {"16-bit inner rectangle", 16, 0, 9, 5, 12, 8, {1, 2, 8, 5}, 3, 4, 300, 256, PitchWidth::Unsigned16},
      {"24-bit whole source, padded",
       24,
       6,
       9,
       5,
       12,
       8,
       {0, 0, 9, 5},
       3,
       3,
       256,
       256,
       PitchWidth::Unsigned16},
      {"32-bit single pixel", 32, 2, 4, 3, 4, 3, {2, 1, 3, 2}, 0, 0, 0, 0, PitchWidth::Unsigned16},
      {"15-bit at the far corner", 15, 10, 6, 4, 7, 5, {0, 0, 6, 4}, 1, 1, 257, 256, PitchWidth::Signed32},
      {"pitch above 16 bits, skip within",
       16,
       65534,
       8,
       2,
       8,
       3,
       {0, 0, 8, 2},
       0,
       1,
       5,
       5,
       PitchWidth::Signed32},
  };
  for (const Placed& c : cases) {
    SCOPED_TRACE(c.what);
    BlendPlatform platform(c.extraPitchBytes);
    const auto src = platform.Create(c.formatCode, c.srcWidth, c.srcHeight);
    const auto dest = platform.Create(c.formatCode, c.destWidth, c.destHeight);
    ASSERT_TRUE(src && dest);
    const Memory s = MemoryOf(src->get());
    const Memory d = MemoryOf(dest->get());
    const int bpp = BlendBytesPerPixel(c.formatCode);
    const LONG width = c.srcRect.right - c.srcRect.left;
    seen = {};

    EXPECT_EQ(BlendWithFrame(src->get(), dest->get(), c.destX, c.destY, c.srcRect, c.alpha, 0x12345678,
                             c.formatCode, c.pitchWidth, kAllFormats),
              0);
    ASSERT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.lockedDuring, 2u);
    EXPECT_EQ(platform::CountLiveObjects().lockedSurfaces, 0u);
    EXPECT_EQ(seen.rows.src, s.bytes + c.srcRect.top * s.pitch + c.srcRect.left * bpp);
    EXPECT_EQ(seen.rows.dest, d.bytes + c.destY * d.pitch + c.destX * bpp);
    EXPECT_EQ(seen.rows.width, width);
    EXPECT_EQ(seen.rows.height, c.srcRect.bottom - c.srcRect.top);
    // The skip leads from the end of one blended row to the start of the next, so it covers the
    // padding and the pixels outside the rectangle. For 7 pixels of 16 bits it is the pitch less
    // 14.
    EXPECT_EQ(seen.rows.srcSkip, s.pitch - width * bpp);
    EXPECT_EQ(seen.rows.destSkip, d.pitch - width * bpp);
    EXPECT_EQ(seen.rows.alpha, c.expectedAlpha);
    EXPECT_EQ(seen.rows.colorKey, 0x12345678u);
  }
}

// The format code passed to the call is kept apart from the format of the surfaces, so that a case
// can make the two disagree.
struct Refused {
  const char* what;
  WORD formatCode;
  const FormatLoops* loops;
  WORD surfaceFormat;
  long extraPitchBytes;
  RECT srcRect;       // on an 8 x 6 source
  LONG destX, destY;  // on a 10 x 8 destination
  PitchWidth pitchWidth;
};

TEST(BlendFrame, RunsNoLoopAndReturnsZeroWhenTheCallCannotBeWalkedSafely) {
  constexpr auto U16 = PitchWidth::Unsigned16;
  constexpr auto S32 = PitchWidth::Signed32;
  // In the "rows past the pitch" case, 4 pixels of 4 bytes starting at x 4 end at byte 32, while a
  // destination row holds only 10 pixels of 2 bytes. In the last case a pitch of 65550 less 14
  // bytes leaves 65536, one more than allowed.
  const Refused cases[] = {
      {"format code 0", 0, &kAllFormats, 16, 0, {0, 0, 4, 4}, 0, 0, U16},
      {"format code 8", 8, &kAllFormats, 16, 0, {0, 0, 4, 4}, 0, 0, U16},
      {"format without a loop", 24, &k16Only, 24, 0, {0, 0, 4, 4}, 0, 0, U16},
      {"no columns", 16, &kAllFormats, 16, 0, {3, 0, 3, 4}, 0, 0, U16},
      {"negative width", 24, &kAllFormats, 24, 0, {5, 0, 2, 4}, 0, 0, S32},
      {"no rows", 32, &kAllFormats, 32, 0, {0, 2, 4, 2}, 0, 0, U16},
      {"negative height", 32, &kAllFormats, 32, 0, {0, 4, 4, 1}, 0, 0, S32},
      {"fewer pixels than a 16-bit loop walks", 16, &kAllFormats, 16, 0, {0, 0, 1, 4}, 0, 0, U16},
      {"fewer pixels than a 15-bit loop walks", 15, &kAllFormats, 15, 0, {0, 0, 1, 4}, 0, 0, S32},
      {"source left of the surface", 16, &kAllFormats, 16, 0, {-1, 0, 3, 4}, 0, 0, U16},
      {"source above the surface", 16, &kAllFormats, 16, 0, {0, -1, 4, 3}, 0, 0, U16},
      {"source past the right edge", 24, &kAllFormats, 24, 0, {5, 0, 9, 4}, 0, 0, U16},
      {"source past the bottom", 32, &kAllFormats, 32, 0, {0, 3, 4, 7}, 0, 0, S32},
      {"destination left of the surface", 16, &kAllFormats, 16, 0, {0, 0, 4, 4}, -2, 0, U16},
      {"destination above the surface", 15, &kAllFormats, 15, 0, {0, 0, 4, 4}, 0, -1, U16},
      {"destination past the right edge", 24, &kAllFormats, 24, 0, {0, 0, 4, 4}, 7, 0, S32},
      {"destination past the bottom", 32, &kAllFormats, 32, 0, {0, 0, 4, 4}, 0, 5, U16},
      {"extreme rectangle", 16, &kAllFormats, 16, 0, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0, S32},
      {"extreme destination", 16, &kAllFormats, 16, 0, {0, 0, 4, 4}, INT_MAX, INT_MAX, S32},
      {"rows past the pitch (wider format code)", 32, &kAllFormats, 16, 0, {0, 0, 4, 2}, 4, 0, S32},
      {"pitch of 65536 bytes or more", 16, &kAllFormats, 16, 65534, {0, 0, 8, 2}, 0, 0, U16},
      {"skip above 65535", 16, &kAllFormats, 16, 65534, {0, 0, 7, 2}, 0, 0, S32},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    BlendPlatform platform(c.extraPitchBytes);
    const auto src = platform.Create(c.surfaceFormat, 8, 6);
    const auto dest = platform.Create(c.surfaceFormat, 10, 8);
    ASSERT_TRUE(src && dest);
    seen = {};
    // Zero is also what a completed blend returns, so the status alone cannot show a refusal. The
    // run count below does.
    EXPECT_EQ(BlendWithFrame(src->get(), dest->get(), c.destX, c.destY, c.srcRect, 128, 0xFFFF, c.formatCode,
                             c.pitchWidth, *c.loops),
              0);
    EXPECT_EQ(seen.runs, 0);
    EXPECT_EQ(platform::CountLiveObjects().lockedSurfaces, 0u);
  }
}

TEST(BlendFrame, AFailedLockRunsNoLoopReturnsItsStatusAndLeavesNothingLocked) {
  BlendPlatform platform;
  const auto src = platform.Create(16, 8, 6);
  const auto dest = platform.Create(16, 8, 6);
  ASSERT_TRUE(src && dest);
  const RECT rect{0, 0, 4, 4};
  // The arguments are valid throughout, so the locks alone decide each outcome.
  auto blend = [&] {
    return BlendWithFrame(src->get(), dest->get(), 0, 0, rect, 128, 0xFFFF, 16, PitchWidth::Unsigned16,
                          kAllFormats);
  };
  // The source is locked first and the destination second, so failing the second lock also checks
  // that the source is released.
  for (unsigned failing : {1u, 2u}) {
    SCOPED_TRACE(failing == 1 ? "source lock lost" : "destination lock lost");
    seen = {};
    // Faults are placed by absolute call number, hence the count so far plus 1 or 2.
    platform::InjectFault(platform::DDOperation::Lock,
                          platform::CallCount(platform::DDOperation::Lock) + failing, DDERR_SURFACELOST);
    EXPECT_EQ(blend(), DDERR_SURFACELOST);
    platform::ClearFaults();
    EXPECT_EQ(seen.runs, 0);
    EXPECT_EQ(platform::CountLiveObjects().lockedSurfaces, 0u);
  }

  // A destination held by someone else: busy, and the source is let go again.
  DDSURFACEDESC held{};
  held.dwSize = DDSURFACEDESC_SIZE;
  ASSERT_EQ(dest->get()->Lock(nullptr, &held, DDLOCK_WAIT, nullptr), 0);
  seen = {};
  EXPECT_EQ(blend(), DDERR_SURFACEBUSY);
  EXPECT_EQ(seen.runs, 0);
  // The one lock left is the test's own hold on the destination.
  EXPECT_EQ(platform::CountLiveObjects().lockedSurfaces, 1u);
  dest->get()->Unlock(nullptr);

  // A lock still drawing is waited for, not refused.
  platform::InjectFault(platform::DDOperation::Lock, platform::CallCount(platform::DDOperation::Lock) + 1,
                        DDERR_WASSTILLDRAWING, 3);
  seen = {};
  EXPECT_EQ(blend(), 0);
  platform::ClearFaults();
  EXPECT_EQ(seen.runs, 1);
}

}  // namespace
