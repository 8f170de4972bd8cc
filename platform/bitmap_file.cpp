// Bitmap files: the header check that stands between a file and SDL2's BMP decoder,
// the decoding itself, and reading a file into memory.
#include "platform/bitmap_file.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {
namespace {

constexpr std::uint64_t kMaxSide = kMaxBitmapSide;
constexpr std::uint64_t kFileHeaderBytes = 14;

// Compression values of the info header.
constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

// Builds the value byte by byte, so host byte order and alignment do not matter: bytes 34 12 (hex)
// give 0x1234. There is no bounds check; the caller must know that at + 1 lies inside b.
std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8);
}

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return Le16(b, at) | (Le16(b, at + 2) << 16);
}

// Every size accepted besides 12 is at least 40, and ReadHeader relies on that to read its fields
// at fixed offsets.
bool KnownInfoHeaderSize(std::uint32_t size) {
  switch (size) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 108:
    case 124:
      return true;
    default:
      return false;
  }
}

bool KnownBitCount(std::uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Run-length data is tied to its own pixel depth, while uncompressed passes for any depth because
// KnownBitCount has already limited it.
bool CompressionFitsBitCount(std::uint32_t compression, std::uint32_t bits) {
  switch (compression) {
    case kUncompressed:
      return true;
    case kRle8:
      return bits == 8;
    case kRle4:
      return bits == 4;
    case kBitFields:
      return bits == 16 || bits == 32;
    default:
      return false;
  }
}

// The header fields the check needs, in one form for both header kinds.
struct Header {
  std::uint64_t pixelOffset;
  std::uint32_t infoSize;
  std::int64_t width;
  std::int64_t height;  // negative: rows top-down
  std::uint32_t planes;
  std::uint32_t bits;
  std::uint32_t compression;
  std::uint32_t colorsUsed;
};

// Needs the 14 file header bytes plus the whole info header to be present. With a 40-byte header
// that is 54 bytes, and the last one read is byte 49.
Header ReadHeader(std::span<const std::uint8_t> b) {
  Header h{};
  h.pixelOffset = Le32(b, 10);
  h.infoSize = Le32(b, 14);
  if (h.infoSize == 12) {  // the old core header: unsigned 16-bit sides, no compression
    h.width = Le16(b, 18);
    h.height = Le16(b, 20);
    h.planes = Le16(b, 22);
    h.bits = Le16(b, 24);
    // Compression and colorsUsed stay 0 from the initialiser, meaning uncompressed with a full
    // palette.
    return h;
  }
  // The cast to a signed 32-bit value must come before widening, or a negative height would turn
  // into a huge positive one.
  h.width = static_cast<std::int32_t>(Le32(b, 18));
  h.height = static_cast<std::int32_t>(Le32(b, 22));
  h.planes = Le16(b, 26);
  h.bits = Le16(b, 28);
  h.compression = Le32(b, 30);
  h.colorsUsed = Le32(b, 46);
  return h;
}

}  // namespace

bool CheckBitmapHeaders(std::span<const std::uint8_t> bytes) {
  const std::uint64_t size = bytes.size();
  // 18 bytes are the least that lets the info header's size be read at offsets 14 to 17.
  if (size < kFileHeaderBytes + 4 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const std::uint32_t infoSize = Le32(bytes, 14);
  if (!KnownInfoHeaderSize(infoSize) || size < kFileHeaderBytes + infoSize) return false;
  const Header h = ReadHeader(bytes);

  // Negation is done in 64 bits, so a height of -2147483648 becomes 2147483648 without overflow
  // and is then refused by the side limit.
  const std::int64_t rows = h.height < 0 ? -h.height : h.height;
  if (h.width < 1 || static_cast<std::uint64_t>(h.width) > kMaxSide || rows < 1 ||
      static_cast<std::uint64_t>(rows) > kMaxSide) {
    return false;
  }
  if (h.planes != 1 || !KnownBitCount(h.bits) || !CompressionFitsBitCount(h.compression, h.bits))
    return false;
  if (infoSize == 12 && h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24) return false;

  // What lies between the info header and the pixels: the three masks of bit fields when
  // the header is too short to hold them, and the palette of 8 bits or fewer.
  std::uint64_t headersEnd = kFileHeaderBytes + infoSize;
  if (h.compression == kBitFields && infoSize == 40) headersEnd += 12;
  if (h.bits <= 8) {
    // Zero colours used means a full palette. At 8 bits with a 40-byte header that is 256 entries
    // of 4 bytes, so pixels may start no earlier than 14 + 40 + 1024 = 1078.
    const std::uint64_t fullPalette = std::uint64_t{1} << h.bits;
    if (h.colorsUsed > fullPalette) return false;
    const std::uint64_t colors = h.colorsUsed != 0 ? h.colorsUsed : fullPalette;
    headersEnd += colors * (infoSize == 12 ? 3 : 4);
  }
  // Refusing an offset at or past the end also keeps size - h.pixelOffset below from wrapping.
  if (h.pixelOffset < headersEnd || h.pixelOffset >= size) return false;

  if (h.compression == kUncompressed || h.compression == kBitFields) {
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, 12
    // bytes. Run-length rows have no fixed size, so they skip this test.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(h.width) * h.bits + 31) / 32 * 4;
    if (rowBytes * static_cast<std::uint64_t>(rows) > size - h.pixelOffset) return false;
  }
  return true;
}

std::optional<DecodedBitmap> DecodeBitmap(std::span<const std::uint8_t> bytes) {
  // SDL takes the length as an int, so larger input is refused before the cast.
  if (bytes.size() > INT_MAX || !CheckBitmapHeaders(bytes)) return std::nullopt;
  SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (stream == nullptr) return std::nullopt;
  // The 1 makes SDL close the stream on success and failure alike.
  SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
  if (loaded == nullptr) return std::nullopt;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  if (converted == nullptr) return std::nullopt;

  std::optional<DecodedBitmap> result;
  if (converted->pixels != nullptr && converted->w > 0 && converted->h > 0 &&
      static_cast<std::uint64_t>(converted->w) <= kMaxSide &&
      static_cast<std::uint64_t>(converted->h) <= kMaxSide && converted->pitch >= converted->w * 4) {
    DecodedBitmap bitmap;
    bitmap.width = converted->w;
    bitmap.height = converted->h;
    const std::size_t width = static_cast<std::size_t>(bitmap.width);
    bitmap.pixels.resize(width * static_cast<std::size_t>(bitmap.height));
    const auto* source = static_cast<const std::uint8_t*>(converted->pixels);
    // Copied row by row because SDL's pitch may be wider than the packed rows of the result.
    for (std::size_t y = 0; y < static_cast<std::size_t>(bitmap.height); ++y) {
      std::memcpy(&bitmap.pixels[y * width], source + y * static_cast<std::size_t>(converted->pitch),
                  width * 4);
    }
    // The format leaves the top byte unused, so it is cleared to give plain 0x00RRGGBB values.
    for (std::uint32_t& pixel : bitmap.pixels) pixel &= 0x00FFFFFFu;
    result = std::move(bitmap);
  }
  SDL_FreeSurface(converted);
  return result;
}

std::optional<DecodedBitmap> ReadBitmapFile(const char* path) {
  if (path == nullptr) return std::nullopt;
  // Non-blocking, so that opening a FIFO does not wait for a writer; it is refused below.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  // Asks the open descriptor, not the path, so the answer concerns the very file being read; the
  // size limit is applied before any memory is allocated.
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
            static_cast<std::uint64_t>(info.st_size) <= kMaxBitmapFileBytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        // End of file here means fewer bytes than fstat reported, which is a failure; an
        // interrupted read is simply tried again.
        ok = n == 0 ? false : errno == EINTR;
      }
    }
  }
  close(fd);
  if (!ok) return std::nullopt;
  // An empty file gets this far and is refused by the header check's minimum size.
  return DecodeBitmap(bytes);
}

}  // namespace platform
