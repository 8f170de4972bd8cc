// The frame onto the screen's memory: one pass per distinct frame row, in vector code
// for the common layout, and a row copy wherever a scaled row repeats.
#include "platform/host/screen_copy.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

constexpr std::uint32_t kRed565 = 0xF800, kGreen565 = 0x07E0, kBlue565 = 0x001F;

bool IsByteField(std::uint32_t mask) {
  return mask != 0 && std::popcount(mask) == 8 && (mask >> std::countr_zero(mask)) == 0xFF;
}

// One row of 5-6-5 pixels in a layout of 8-bit fields: each field widened by repeating
// its top bits, as the display shows a 16-bit pixel.
void Widen(const std::uint16_t* in, int count, std::uint32_t* out, int redShift, int greenShift,
           int blueShift, std::uint32_t fill) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t p = in[i];
    const std::uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    out[i] = ((r << 3 | r >> 2) << redShift) | ((g << 2 | g >> 4) << greenShift) |
             ((b << 3 | b >> 2) << blueShift) | fill;
  }
}

// The same for the most common layout, red, green and blue from bit 16 down, worked in
// the 16-bit halves of the result with red alone in the high one. Widening a field by
// repeating its top bits is one multiplication: with the field at the top of a 16-bit
// lane, the high half of lane x 264 is (f << 3 | f >> 2) for 5 bits; green, six bits at
// bit 4, times 65 puts (g << 2 | g >> 4) in the high byte.
void WidenToXrgb(const std::uint16_t* in, int count, std::uint32_t* out, std::uint32_t fill) {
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
  Widen(in + i, count - i, out + i, 16, 8, 0, fill);  // the pixels past the last group
}

// Which of `from` rows or columns shows in each of `to`: the one under its centre.
int SourceIndex(int i, int to, int from) {
  return to == from ? i : static_cast<int>((2 * static_cast<long long>(i) + 1) * from / (2 * to));
}

}  // namespace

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

bool HasFastCopy(const ScreenBuffer& screen) {
  if (screen.bytesPerPixel == 2) {
    return screen.redMask == kRed565 && screen.greenMask == kGreen565 && screen.blueMask == kBlue565;
  }
  return screen.bytesPerPixel == 4 && IsByteField(screen.redMask) && IsByteField(screen.greenMask) &&
         IsByteField(screen.blueMask);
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
  if (!HasFastCopy(screen) || !screen.pixels || frameWidth <= 0 || frameHeight <= 0 ||
      screen.pitch < static_cast<long>(screen.width) * screen.bytesPerPixel) {
    return false;
  }
  screen_ = screen;
  frameWidth_ = frameWidth;
  frameHeight_ = frameHeight;
  placement_ = FitPicture(frameWidth, frameHeight, screen.width, screen.height);
  barsPainted_.clear();
  redShift_ = std::countr_zero(screen.redMask);
  greenShift_ = std::countr_zero(screen.greenMask);
  blueShift_ = std::countr_zero(screen.blueMask);
  sourceColumn_.resize(placement_.width);
  for (int x = 0; x < placement_.width; ++x) sourceColumn_[x] = SourceIndex(x, placement_.width, frameWidth);
  row_.resize(frameWidth);
  return true;
}

void ScreenCopier::Copy(const std::uint8_t* frame, long pitch) {
  if (screen_.bytesPerPixel == 4) {
    CopyAs<std::uint32_t>(frame, pitch);
  } else if (screen_.bytesPerPixel == 2) {
    CopyAs<std::uint16_t>(frame, pitch);
  }
}

template <typename Pixel>
void ScreenCopier::CopyAs(const std::uint8_t* frame, long pitch) {
  const Placement& p = placement_;
  const Pixel black = static_cast<Pixel>(screen_.alphaMask);
  auto screenRow = [this](int y) { return reinterpret_cast<Pixel*>(screen_.pixels + y * screen_.pitch); };
  if (std::find(barsPainted_.begin(), barsPainted_.end(), screen_.pixels) == barsPainted_.end()) {
    for (int y = 0; y < screen_.height; ++y) {
      Pixel* out = screenRow(y);
      const bool inPicture = y >= p.y && y < p.y + p.height;
      std::fill(out, out + (inPicture ? p.x : screen_.width), black);
      if (inPicture) std::fill(out + p.x + p.width, out + screen_.width, black);
    }
    barsPainted_.push_back(screen_.pixels);
  }
  // Widens one frame row into `out`; a 5-6-5 screen takes the row as it is.
  auto convert = [this](const std::uint16_t* in, Pixel* out) {
    if constexpr (sizeof(Pixel) == 2) {
      std::memcpy(out, in, static_cast<std::size_t>(frameWidth_) * 2);
    } else {
      if (redShift_ == 16 && greenShift_ == 8 && blueShift_ == 0) {
        WidenToXrgb(in, frameWidth_, out, screen_.alphaMask);
      } else {
        Widen(in, frameWidth_, out, redShift_, greenShift_, blueShift_, screen_.alphaMask);
      }
    }
  };
  const Pixel* previous = nullptr;
  int previousSource = -1;
  for (int y = 0; y < p.height; ++y) {
    Pixel* out = screenRow(p.y + y) + p.x;
    const int source = SourceIndex(y, p.height, frameHeight_);
    if (source == previousSource) {
      std::memcpy(out, previous, static_cast<std::size_t>(p.width) * sizeof(Pixel));
      continue;
    }
    const auto* in = reinterpret_cast<const std::uint16_t*>(frame + source * pitch);
    if (p.width == frameWidth_) {
      convert(in, out);
    } else {
      auto* row = reinterpret_cast<Pixel*>(row_.data());
      convert(in, row);
      for (int x = 0; x < p.width; ++x) out[x] = row[sourceColumn_[x]];
    }
    previous = out;
    previousSource = source;
  }
}

}  // namespace platform
