// The frame onto the screen's memory: only the part a buffer lacks, one pass per distinct
// frame row, in vector code for the common layout, and a row copy wherever a scaled row
// repeats.
#include "platform/host/screen_copy.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform {
namespace {

constexpr std::uint32_t kRed565 = 0xF800, kGreen565 = 0x07E0, kBlue565 = 0x001F;

// A field a colour may have: one run of 1 to 16 bits.
bool IsField(std::uint32_t mask) {
  if (mask == 0) return false;
  const std::uint32_t run = mask >> std::countr_zero(mask);
  return (run & (run + 1)) == 0 && std::popcount(run) <= 16;
}

// A pixel of three bytes, its value's low byte first; no alignment of its own.
struct Pixel24 {
  std::uint8_t bytes[3];
  Pixel24() = default;
  explicit Pixel24(std::uint32_t value)
      : bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
              static_cast<std::uint8_t>(value >> 16)} {}
};
static_assert(sizeof(Pixel24) == 3);

// A colour of `bits` bits widened (or narrowed) to the field `mask`, as a display shows a
// 16-bit pixel: its bits repeated from the top down to fill the field, then put in place.
std::uint32_t InField(std::uint32_t value, int bits, std::uint32_t mask) {
  const int width = std::popcount(mask);
  std::uint64_t repeated = value;
  int filled = bits;
  for (; filled < width; filled += bits) repeated = repeated << bits | value;
  return static_cast<std::uint32_t>(repeated >> (filled - width)) << std::countr_zero(mask);
}

// The most common layout, red, green and blue from bit 16 down, 8 pixels at once, worked in
// the 16-bit halves of the result with red alone in the high one. Widening a field by
// repeating its top bits is one multiplication: with the field at the top of a 16-bit
// lane, the high half of lane x 264 is (f << 3 | f >> 2) for 5 bits; green, six bits at
// bit 4, times 65 puts (g << 2 | g >> 4) in the high byte.
int WidenToXrgb(const std::uint16_t* in, int count, std::uint32_t* out, std::uint32_t fill) {
  int i = 0;
#if defined(__SSE2__)
  const auto fillLow = static_cast<std::uint16_t>(fill), fillHigh = static_cast<std::uint16_t>(fill >> 16);
  const __m128i redMask = _mm_set1_epi16(static_cast<short>(kRed565)), greenMask = _mm_set1_epi16(0x03F0);
  const __m128i highByte = _mm_set1_epi16(static_cast<short>(0xFF00));
  const __m128i times264 = _mm_set1_epi16(264), times65 = _mm_set1_epi16(65);
  const __m128i low = _mm_set1_epi16(static_cast<short>(fillLow)),
                high = _mm_set1_epi16(static_cast<short>(fillHigh));
  for (; i + 8 <= count; i += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i r = _mm_mulhi_epu16(_mm_and_si128(p, redMask), times264);
    const __m128i g =
        _mm_and_si128(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(p, 1), greenMask), times65), highByte);
    const __m128i b = _mm_mulhi_epu16(_mm_slli_epi16(p, 11), times264);
    const __m128i gb = _mm_or_si128(_mm_or_si128(g, b), low), xr = _mm_or_si128(r, high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(gb, xr));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpackhi_epi16(gb, xr));
  }
#endif
  return i;  // the pixels past the last group are the caller's
}

// Which of `from` rows or columns shows in each of `to`: the one under its centre.
int SourceIndex(int i, int to, int from) {
  return to == from ? i : static_cast<int>((2 * static_cast<long long>(i) + 1) * from / (2 * to));
}

#if defined(__x86_64__) || defined(__i386__)
// A group's columns lie within one register of pixels from the first (the picture grows, or
// shrinks but little): that register is loaded once and permuted; else they are gathered.
__attribute__((target("avx2"))) int PickAvx2(const std::uint32_t* row, const int* columns, int count,
                                             std::uint32_t* out) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i));
    const int first = columns[i];
    __m256i picked;
    if (columns[i + 7] - first < 8 && columns[i + 7] >= first) {
      const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first));
      picked = _mm256_permutevar8x32_epi32(pixels, _mm256_sub_epi32(at, _mm256_set1_epi32(first)));
    } else {
      picked = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), at, 4);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), picked);
  }
  return i;
}

__attribute__((target("avx512f"))) int PickAvx512(const std::uint32_t* row, const int* columns, int count,
                                                  std::uint32_t* out) {
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i at = _mm512_loadu_si512(columns + i);
    const int first = columns[i];
    __m512i picked;
    if (columns[i + 15] - first < 16 && columns[i + 15] >= first) {
      picked = _mm512_mask_permutexvar_epi32(_mm512_setzero_si512(), 0xFFFF,
                                             _mm512_sub_epi32(at, _mm512_set1_epi32(first)),
                                             _mm512_loadu_si512(row + first));
    } else {
      picked = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, at, row, 4);
    }
    _mm512_storeu_si512(out + i, picked);
  }
  return i;
}
#endif

}  // namespace

void PickPixels(const std::uint32_t* row, const int* columns, int count, std::uint32_t* out,
                VectorLevel level) {
  int i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (level == VectorLevel::AVX512) i = PickAvx512(row, columns, count, out);
  if (level == VectorLevel::AVX2) i = PickAvx2(row, columns, count, out);
#endif
  for (; i < count; ++i) out[i] = row[columns[i]];  // the columns past the last group
}

Placement FitPicture(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return {};
  long long width = screenWidth;
  long long height = width * pictureHeight / pictureWidth;
  if (height > screenHeight) {
    height = screenHeight;
    width = height * pictureWidth / pictureHeight;
  }
  return {static_cast<int>((screenWidth - width) / 2), static_cast<int>((screenHeight - height) / 2),
          static_cast<int>(width), static_cast<int>(height)};
}

bool CanCopyTo(const ScreenBuffer& screen) {
  const int b = screen.bytesPerPixel;
  if (b < 2 || b > 4) return false;
  const std::uint64_t bits = (std::uint64_t{1} << (8 * b)) - 1;
  const std::uint32_t r = screen.redMask, g = screen.greenMask, bl = screen.blueMask;
  return IsField(r) && IsField(g) && IsField(bl) && ((r & g) | (r & bl) | (g & bl)) == 0 &&
         ((r | g | bl | screen.alphaMask) & ~bits) == 0;
}

bool ScreenCopier::Prepare(const ScreenBuffer& screen, int frameWidth, int frameHeight) {
  const bool sameShape = screen_.pixels && screen.pitch == screen_.pitch && screen.width == screen_.width &&
                         screen.height == screen_.height && screen.bytesPerPixel == screen_.bytesPerPixel &&
                         screen.redMask == screen_.redMask && screen.greenMask == screen_.greenMask &&
                         screen.blueMask == screen_.blueMask && screen.alphaMask == screen_.alphaMask &&
                         frameWidth == frameWidth_ && frameHeight == frameHeight_;
  if (sameShape && screen.pixels) {
    screen_.pixels = screen.pixels;
    return true;
  }
  if (!CanCopyTo(screen) || !screen.pixels || frameWidth <= 0 || frameHeight <= 0 ||
      screen.pitch < static_cast<long>(screen.width) * screen.bytesPerPixel) {
    return false;
  }
  screen_ = screen;
  frameWidth_ = frameWidth;
  frameHeight_ = frameHeight;
  placement_ = FitPicture(frameWidth, frameHeight, screen.width, screen.height);
  as565_ = screen.bytesPerPixel == 2 && screen.redMask == kRed565 && screen.greenMask == kGreen565 &&
           screen.blueMask == kBlue565;
  asXrgb_ = screen.bytesPerPixel == 4 && screen.redMask == 0xFF0000 && screen.greenMask == 0x00FF00 &&
            screen.blueMask == 0x0000FF;
  for (std::uint32_t v = 0; v < 64; ++v) {
    if (v < 32) red_[v] = InField(v, 5, screen.redMask) | screen.alphaMask;
    green_[v] = InField(v, 6, screen.greenMask);
    if (v < 32) blue_[v] = InField(v, 5, screen.blueMask);
  }
  sourceColumn_.resize(placement_.width);
  for (int x = 0; x < placement_.width; ++x) sourceColumn_[x] = SourceIndex(x, placement_.width, frameWidth);
  sourceRow_.resize(placement_.height);
  for (int y = 0; y < placement_.height; ++y) sourceRow_[y] = SourceIndex(y, placement_.height, frameHeight);
  row_.resize(frameWidth + kPickSpare);
  last_.assign(static_cast<std::size_t>(frameWidth) * frameHeight, 0);
  frames_ = 0;
  changes_.clear();
  held_.clear();
  return true;
}

// The frame's rows are compared with the last frame's, and those that differ taken into it.
PixelRect ScreenCopier::NoteChanges(const std::uint8_t* frame, long pitch) {
  const PixelRect whole{0, 0, frameWidth_, frameHeight_};
  int left = frameWidth_, right = 0, top = frameHeight_, bottom = 0;
  for (int y = 0; y < frameHeight_; ++y) {
    const auto* in = reinterpret_cast<const std::uint16_t*>(frame + y * pitch);
    std::uint16_t* kept = last_.data() + static_cast<std::size_t>(y) * frameWidth_;
    const std::size_t bytes = static_cast<std::size_t>(frameWidth_) * 2;
    if (frames_ > 0 && std::memcmp(in, kept, bytes) == 0) continue;
    const int first = static_cast<int>(std::mismatch(in, in + frameWidth_, kept).first - in);
    int last = frameWidth_;
    while (last > first + 1 && in[last - 1] == kept[last - 1]) --last;
    left = std::min(left, frames_ > 0 ? first : 0);
    right = std::max(right, frames_ > 0 ? last : frameWidth_);
    top = std::min(top, y);
    bottom = y + 1;
    std::memcpy(kept, in, bytes);
  }
  if (frames_ == 0) return whole;
  if (top >= bottom) return {};
  return {left, top, right - left, bottom - top};
}

namespace {

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

// The placed rows (or columns) that show source rows [from, to): those whose source is
// among them, one run since the sources grow with the place.
std::pair<int, int> Shown(const std::vector<int>& sources, int from, int to) {
  const auto begin = std::lower_bound(sources.begin(), sources.end(), from);
  const auto end = std::lower_bound(begin, sources.end(), to);
  return {static_cast<int>(begin - sources.begin()), static_cast<int>(end - sources.begin())};
}

}  // namespace

// A part of the frame as the placed picture shows it, in the screen's own pixels.
PixelRect ScreenCopier::OnScreen(const PixelRect& inFrame) const {
  if (inFrame.Empty()) return {};
  const auto [left, right] = Shown(sourceColumn_, inFrame.x, inFrame.x + inFrame.width);
  const auto [top, bottom] = Shown(sourceRow_, inFrame.y, inFrame.y + inFrame.height);
  if (left >= right || top >= bottom) return {};
  return {placement_.x + left, placement_.y + top, right - left, bottom - top};
}

PixelRect ScreenCopier::Copy(const std::uint8_t* frame, long pitch) {
  const PixelRect changed = NoteChanges(frame, pitch);
  ++frames_;
  changes_.push_back(changed);
  if (changes_.size() > kChangesKept) changes_.erase(changes_.begin());
  // What this buffer lacks: the changes of every frame since the one it holds, or all of it.
  auto held =
      std::find_if(held_.begin(), held_.end(), [this](const Held& h) { return h.pixels == screen_.pixels; });
  const bool known = held != held_.end();
  PixelRect lacking{0, 0, frameWidth_, frameHeight_};
  if (known && frames_ - held->frame <= changes_.size()) {
    lacking = {};
    for (std::size_t i = changes_.size() - (frames_ - held->frame); i < changes_.size(); ++i)
      lacking = Union(lacking, changes_[i]);
  }
  if (screen_.bytesPerPixel == 4) {
    CopyAs<std::uint32_t>(frame, pitch, OnScreen(lacking), !known);
  } else if (screen_.bytesPerPixel == 3) {
    CopyAs<Pixel24>(frame, pitch, OnScreen(lacking), !known);
  } else if (screen_.bytesPerPixel == 2) {
    CopyAs<std::uint16_t>(frame, pitch, OnScreen(lacking), !known);
  }
  if (known) {
    held->frame = frames_;
  } else {
    held_.push_back({screen_.pixels, frames_});
  }
  // The first frame shows the bars too.
  return frames_ == 1 ? PixelRect{0, 0, screen_.width, screen_.height} : OnScreen(changed);
}

template <typename Pixel>
void ScreenCopier::CopyAs(const std::uint8_t* frame, long pitch, const PixelRect& part, bool paintBars) {
  const Placement& p = placement_;
  const Pixel black = static_cast<Pixel>(screen_.alphaMask);
  auto screenRow = [this](int y) { return reinterpret_cast<Pixel*>(screen_.pixels + y * screen_.pitch); };
  if (paintBars) {
    for (int y = 0; y < screen_.height; ++y) {
      Pixel* out = screenRow(y);
      const bool inPicture = y >= p.y && y < p.y + p.height;
      std::fill(out, out + (inPicture ? p.x : screen_.width), black);
      if (inPicture) std::fill(out + p.x + p.width, out + screen_.width, black);
    }
  }
  if (part.Empty()) return;
  // Puts `count` frame pixels into `out` in the screen's layout; a 5-6-5 screen takes them
  // as they are.
  auto convert = [this](const std::uint16_t* in, int count, Pixel* out) {
    int i = 0;
    if constexpr (sizeof(Pixel) == 2) {
      if (as565_) {
        std::memcpy(out, in, static_cast<std::size_t>(count) * 2);
        return;
      }
    } else if constexpr (sizeof(Pixel) == 4) {
      if (asXrgb_) i = WidenToXrgb(in, count, out, screen_.alphaMask);
    }
    for (; i < count; ++i) {
      const std::uint32_t p = in[i];
      out[i] = Pixel(red_[p >> 11] | green_[(p >> 5) & 0x3F] | blue_[p & 0x1F]);
    }
  };
  // The part's columns within the placed picture, and the frame columns they show.
  const int left = part.x - p.x, right = left + part.width;
  const int firstSource = sourceColumn_[left], endSource = sourceColumn_[right - 1] + 1;
  const Pixel* previous = nullptr;
  int previousSource = -1;
  for (int y = part.y - p.y; y < part.y - p.y + part.height; ++y) {
    Pixel* out = screenRow(p.y + y) + p.x;
    const int source = sourceRow_[y];
    if (source == previousSource) {
      std::memcpy(out + left, previous + left, static_cast<std::size_t>(part.width) * sizeof(Pixel));
      continue;
    }
    const auto* in = reinterpret_cast<const std::uint16_t*>(frame + source * pitch);
    if (p.width == frameWidth_) {
      convert(in + left, part.width, out + left);
    } else {
      auto* row = reinterpret_cast<Pixel*>(row_.data());
      convert(in + firstSource, endSource - firstSource, row + firstSource);
      if constexpr (sizeof(Pixel) == 4) {
        PickPixels(row, sourceColumn_.data() + left, part.width, out + left, pick_);
      } else {
        for (int x = left; x < right; ++x) out[x] = row[sourceColumn_[x]];
      }
    }
    previous = out;
    previousSource = source;
  }
}

}  // namespace platform
