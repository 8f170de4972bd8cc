// The vector alpha blender's loops, written once over the lanes of an instruction set
// (platform/api/pixel_lanes.h) and compiled in one file per set: every field mixed as
// d + (s - d) x a / 256 rounded down, a register of pixels at a time, with a branch-free
// choice per pixel between the mix and the destination where the source is the key. The
// row's last pixels that fill no whole register are mixed one at a time with the generic
// blender's own pixel rule.
//
// A field of up to 8 bits is mixed in a 16-bit lane: (s - d) x 128 fits a signed lane,
// since |s - d| is at most 255, and MulHigh16 of it with the weight of a (at most 256) is
// (s - d) x a x 128 / 32768 rounded toward minus infinity, which is the generic blender's
// arithmetic shift of (s - d) x a by 8. The mix lies between s and d, so it fits its field
// and the fields join without carries.
#pragma once

#include <cstdint>

#include "blend/blend_frame.h"
#include "blend/field_mix.h"
#include "platform/api/pixel_lanes.h"

namespace {

template <class L>
struct VectorRows {
  using Reg = typename L::Reg;
  static constexpr int kBytes = L::kBytes;

  static Reg MixLanes(Reg s, Reg d, Reg weight) {
    return L::Add16(d, L::MulHigh16(L::template ShiftLeft16<7>(L::Sub16(s, d)), weight));
  }

  // Formats 15 (kMask1 0x1F, kShift2 10) and 16 (0x3F, 11): each 16-bit lane a pixel.
  template <std::uint16_t kMask1, int kShift2>
  static Reg MixPixels16(Reg s, Reg d, Reg weight) {
    const Reg m0 = L::Splat16(0x1F);
    const Reg m1 = L::Splat16(kMask1);
    const Reg f0 = MixLanes(L::And(s, m0), L::And(d, m0), weight);
    const Reg f1 = MixLanes(L::And(L::template ShiftRight16<5>(s), m1),
                            L::And(L::template ShiftRight16<5>(d), m1), weight);
    const Reg f2 = MixLanes(L::And(L::template ShiftRight16<kShift2>(s), m0),
                            L::And(L::template ShiftRight16<kShift2>(d), m0), weight);
    return L::Or(f0, L::Or(L::template ShiftLeft16<5>(f1), L::template ShiftLeft16<kShift2>(f2)));
  }

  // Formats 24 and 32: every byte a field, mixed in the 16-bit lanes it is widened to.
  static Reg MixBytes(Reg s, Reg d, Reg weight) {
    return L::Narrow16(MixLanes(L::WidenLow8(s), L::WidenLow8(d), weight),
                       MixLanes(L::WidenHigh8(s), L::WidenHigh8(d), weight));
  }

  // All ones where a pixel can equal the key at all: a key wider than the pixel's value
  // (16 or 24 bits) matches none.
  static Reg KeyCounts(bool counts) { return L::Splat32(counts ? 0xFFFFFFFFu : 0); }

  // Each row in steps of kStep pixels of kPixelBytes, step(src, dest), then its last
  // pixels one at a time, pixel(src, dest); the pointers move on by the skips after a row.
  template <int kPixelBytes, int kStep, typename Step, typename Pixel>
  static void Walk(const BlendRows& rows, Step step, Pixel pixel) {
    const std::uint8_t* src = rows.src;
    std::uint8_t* dest = rows.dest;
    for (LONG y = 0; y < rows.height; ++y) {
      LONG x = 0;
      for (; x + kStep <= rows.width; x += kStep, src += kStep * kPixelBytes, dest += kStep * kPixelBytes)
        step(src, dest);
      for (; x < rows.width; ++x, src += kPixelBytes, dest += kPixelBytes) pixel(src, dest);
      src += rows.srcSkip;
      dest += rows.destSkip;
    }
  }

  template <std::uint16_t kMask1, int kShift2>
  static void Rows16(const BlendRows& rows) {
    const Reg weight = L::Weight16(rows.alpha);
    const Reg key = L::Splat16(static_cast<std::uint16_t>(rows.colorKey));
    const Reg counts = KeyCounts(rows.colorKey <= 0xFFFF);
    Walk<2, kBytes / 2>(
        rows,
        [&](const std::uint8_t* src, std::uint8_t* dest) {
          const Reg s = L::Load(src);
          const Reg d = L::Load(dest);
          const Reg keyed = L::And(L::Equal16(s, key), counts);
          L::Store(dest, L::Select(keyed, d, MixPixels16<kMask1, kShift2>(s, d, weight)));
        },
        [&](const std::uint8_t* src, std::uint8_t* dest) {
          MixLonePixel16<kMask1, kShift2>(src, dest, rows.alpha, rows.colorKey);
        });
  }

  // The fourth byte of each pixel is kept as the destination has it.
  static void Rows32(const BlendRows& rows) {
    const Reg weight = L::Weight16(rows.alpha);
    const Reg key = L::Splat32(rows.colorKey);
    const Reg counts = KeyCounts(rows.colorKey <= 0xFFFFFF);
    const Reg value = L::Splat32(0xFFFFFF);
    const Reg fourth = L::Splat32(0xFF000000u);
    Walk<4, kBytes / 4>(
        rows,
        [&](const std::uint8_t* src, std::uint8_t* dest) {
          const Reg s = L::Load(src);
          const Reg d = L::Load(dest);
          const Reg keep = L::Or(L::And(L::Equal32(L::And(s, value), key), counts), fourth);
          L::Store(dest, L::Select(keep, d, MixBytes(s, d, weight)));
        },
        [&](const std::uint8_t* src, std::uint8_t* dest) {
          MixPixelBytes(src, dest, rows.alpha, rows.colorKey);
        });
  }

  // Three registers hold kBytes whole pixels: their bytes are mixed in place, and each
  // byte compared with the key's byte at its place in a pixel. A pixel is keyed where its
  // three bytes all are: the comparisons of each byte and the two before it are joined at
  // the pixel's last byte, and that answer spread back over the two before.
  static void Rows24(const BlendRows& rows) {
    const Reg weight = L::Weight16(rows.alpha);
    const Reg counts = KeyCounts(rows.colorKey <= 0xFFFFFF);
    std::uint8_t keyBytes[3 * kBytes], lastBytes[3 * kBytes];
    for (int i = 0; i < 3 * kBytes; ++i) {
      keyBytes[i] = static_cast<std::uint8_t>(rows.colorKey >> 8 * (i % 3));
      lastBytes[i] = i % 3 == 2 ? 0xFF : 0;
    }
    Reg key[3], last[3];
    for (int r = 0; r < 3; ++r) {
      key[r] = L::Load(keyBytes + kBytes * r);
      last[r] = L::And(L::Load(lastBytes + kBytes * r), counts);
    }
    Walk<3, kBytes>(
        rows,
        [&](const std::uint8_t* src, std::uint8_t* dest) {
          Reg s[3], d[3], same[3], keyed[3];
          for (int r = 0; r < 3; ++r) {
            s[r] = L::Load(src + kBytes * r);
            d[r] = L::Load(dest + kBytes * r);
            same[r] = L::Equal8(s[r], key[r]);
          }
          for (int r = 0; r < 3; ++r) {
            const Reg before = r > 0 ? same[r - 1] : L::Zero();
            keyed[r] =
                L::And(L::And(same[r], last[r]), L::And(L::template Concat<kBytes - 1>(before, same[r]),
                                                        L::template Concat<kBytes - 2>(before, same[r])));
          }
          for (int r = 0; r < 3; ++r) {
            const Reg after = r < 2 ? keyed[r + 1] : L::Zero();
            const Reg keep = L::Or(keyed[r], L::Or(L::template Concat<1>(keyed[r], after),
                                                   L::template Concat<2>(keyed[r], after)));
            L::Store(dest + kBytes * r, L::Select(keep, d[r], MixBytes(s[r], d[r], weight)));
          }
        },
        [&](const std::uint8_t* src, std::uint8_t* dest) {
          MixPixelBytes(src, dest, rows.alpha, rows.colorKey);
        });
  }

  static constexpr FormatLoops kLoops{Rows16<0x1F, 10>, Rows16<0x3F, 11>, Rows24, Rows32, 2};
};

}  // namespace

// Each instruction set's loops, in a file of its own built with that set enabled
// (alpha_simd_avx2.cpp and the others); only the architecture's own are built.
extern const FormatLoops kSse2Loops, kAvx2Loops, kAvx512Loops, kNeonLoops;
