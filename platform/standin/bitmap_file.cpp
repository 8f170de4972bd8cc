// Bitmap files: the header check that stands between a file and the decoders, and the
// decoding itself, from memory or streamed from a file, straight into the pixels the
// caller keeps. Bit-field pictures are decoded here, whatever their masks; everything
// else by SDL2's BMP decoder.
#include "platform/standin/bitmap_file.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/testing/faults.h"

namespace platform {
namespace {

constexpr std::uint64_t kMaxSide = kMaxBitmapSide;
constexpr std::uint64_t kFileHeaderBytes = 14;
// The file header and the largest info header: every field the check reads.
constexpr std::size_t kHeadBytes = kFileHeaderBytes + 124;

// Compression values of the info header.
constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8);
}

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return Le16(b, at) | (Le16(b, at + 2) << 16);
}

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
  std::array<std::uint32_t, 3> masks;  // red, green, blue of bit fields
};

Header ReadHeader(std::span<const std::uint8_t> b) {
  Header h{};
  h.pixelOffset = Le32(b, 10);
  h.infoSize = Le32(b, 14);
  if (h.infoSize == 12) {  // the old core header: unsigned 16-bit sides, no compression
    h.width = Le16(b, 18);
    h.height = Le16(b, 20);
    h.planes = Le16(b, 22);
    h.bits = Le16(b, 24);
    return h;
  }
  h.width = static_cast<std::int32_t>(Le32(b, 18));
  h.height = static_cast<std::int32_t>(Le32(b, 22));
  h.planes = Le16(b, 26);
  h.bits = Le16(b, 28);
  h.compression = Le32(b, 30);
  h.colorsUsed = Le32(b, 46);
  return h;
}

// The masks of bit fields: right after a 40-byte info header, inside a larger one.
std::array<std::uint32_t, 3> ReadMasks(std::span<const std::uint8_t> b) {
  constexpr std::size_t at = kFileHeaderBytes + 40;
  return {Le32(b, at), Le32(b, at + 4), Le32(b, at + 8)};
}

// Whether bit-field masks describe pixels of `bits` bits: each mask empty or one run of
// set bits inside the pixel, no two sharing a bit, not all empty.
bool UsableMasks(const std::array<std::uint32_t, 3>& masks, std::uint32_t bits) {
  std::uint32_t taken = 0;
  for (const std::uint32_t mask : masks) {
    const std::uint32_t lowest = mask & (~mask + 1);
    // Adding the lowest bit clears a run of set bits; any bit left over lies past a hole.
    if ((bits < 32 && (mask >> bits) != 0) || ((mask + lowest) & mask) != 0 || (mask & taken) != 0)
      return false;
    taken |= mask;
  }
  return taken != 0;
}

// The check's answer: the reason for refusing, or the bytes from the file's start that
// the decoder may read and the headers that describe them.
struct Verdict {
  BitmapError error;
  std::uint64_t bytesNeeded;
  Header header;
};

Verdict Refuse(BitmapError error) {
  return Verdict{error, 0, {}};
}

// Judges a file of fileSize bytes from its first min(fileSize, kHeadBytes) bytes.
Verdict Judge(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  if (head.size() < 2 || head[0] != 'B' || head[1] != 'M') return Refuse(BitmapError::NotABitmap);
  if (fileSize < kFileHeaderBytes + 4) return Refuse(BitmapError::CutShort);
  const std::uint32_t infoSize = Le32(head, 14);
  if (!KnownInfoHeaderSize(infoSize)) return Refuse(BitmapError::NotABitmap);
  if (fileSize < kFileHeaderBytes + infoSize) return Refuse(BitmapError::CutShort);
  Header h = ReadHeader(head);

  const std::int64_t rows = h.height < 0 ? -h.height : h.height;
  if (h.width < 1 || rows < 1) return Refuse(BitmapError::NotABitmap);
  if (static_cast<std::uint64_t>(h.width) > kMaxSide || static_cast<std::uint64_t>(rows) > kMaxSide)
    return Refuse(BitmapError::TooLarge);
  if (h.planes != 1 || !KnownBitCount(h.bits) || !CompressionFitsBitCount(h.compression, h.bits))
    return Refuse(BitmapError::NotABitmap);
  if (infoSize == 12 && h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24)
    return Refuse(BitmapError::NotABitmap);

  // What lies between the info header and the pixels: the three masks of bit fields when
  // the header is too short to hold them, and the palette of 8 bits or fewer.
  std::uint64_t headersEnd = kFileHeaderBytes + infoSize;
  if (h.compression == kBitFields && infoSize == 40) headersEnd += 12;
  if (h.bits <= 8) {
    const std::uint64_t fullPalette = std::uint64_t{1} << h.bits;
    if (h.colorsUsed > fullPalette) return Refuse(BitmapError::NotABitmap);
    const std::uint64_t colors = h.colorsUsed != 0 ? h.colorsUsed : fullPalette;
    headersEnd += colors * (infoSize == 12 ? 3 : 4);
  }
  if (h.pixelOffset < headersEnd) return Refuse(BitmapError::NotABitmap);
  if (h.pixelOffset >= fileSize) return Refuse(BitmapError::CutShort);
  // The pixels start past the masks, so the file holds them.
  if (h.compression == kBitFields) {
    h.masks = ReadMasks(head);
    if (!UsableMasks(h.masks, h.bits)) return Refuse(BitmapError::NotABitmap);
  }

  const std::uint64_t width = static_cast<std::uint64_t>(h.width);
  const std::uint64_t height = static_cast<std::uint64_t>(rows);
  if (h.compression == kUncompressed || h.compression == kBitFields) {
    const std::uint64_t rowBytes = (width * h.bits + 31) / 32 * 4;
    if (rowBytes * height > fileSize - h.pixelOffset) return Refuse(BitmapError::CutShort);
    return Verdict{BitmapError::None, h.pixelOffset + rowBytes * height, h};
  }
  // Run-length data ends with its own marker. No sensible encoding spends more than a
  // skip (4 bytes) per pixel and a line end per row, so nothing past that is read.
  const std::uint64_t mostRunBytes = height * (4 * width + 4) + 2;
  return Verdict{BitmapError::None, std::min(fileSize, h.pixelOffset + mostRunBytes), h};
}

Verdict JudgeBytes(std::span<const std::uint8_t> bytes) {
  return Judge(bytes.first(std::min(bytes.size(), kHeadBytes)), bytes.size());
}

// Nothing decoded, and why in *error when given.
std::nullopt_t Fail(BitmapError* error, BitmapError why) {
  if (error != nullptr) *error = why;
  return std::nullopt;
}

// One channel of bit-field pixels: its mask, the position of the mask's lowest bit, and
// the channel's largest value, 2^width - 1 (0 for an empty mask).
struct Field {
  std::uint32_t mask;
  int shift;
  std::uint64_t top;
};

Field FieldOf(std::uint32_t mask) {
  const int shift = std::countr_zero(mask);  // 32 for an empty mask
  return Field{mask, shift, std::uint64_t{mask} >> shift};
}

// The channel of a pixel widened or narrowed to 8 bits, rounded to the nearest:
// value * 255 / top in 64 bits, which hold it for a 32-bit field too.
std::uint32_t Channel(std::uint32_t pixel, const Field& field) {
  if (field.top == 0) return 0;
  const std::uint64_t value = (std::uint64_t{pixel} & field.mask) >> field.shift;
  return static_cast<std::uint32_t>((value * 510 + field.top) / (2 * field.top));
}

// Fills its span with the next row of pixels in the file; false when it could not.
using RowReader = std::function<bool(std::span<std::uint8_t>)>;

// Decodes the bit-field pixels of headers the check accepted, row by row as they come
// in the file, bottom or top row first as the height says, each row padded to 4 bytes.
std::optional<DecodedBitmap> DecodeBitFields(const Header& h, const RowReader& readRow, BitmapError* error) {
  const bool topDown = h.height < 0;
  DecodedBitmap bitmap;
  bitmap.width = static_cast<int>(h.width);
  bitmap.height = static_cast<int>(topDown ? -h.height : h.height);
  const auto width = static_cast<std::size_t>(bitmap.width);
  if (!TryAssign(bitmap.pixels, width * static_cast<std::size_t>(bitmap.height), std::uint32_t{0}))
    return Fail(error, BitmapError::OutOfMemory);
  const Field red = FieldOf(h.masks[0]);
  const Field green = FieldOf(h.masks[1]);
  const Field blue = FieldOf(h.masks[2]);
  std::array<std::uint8_t, kMaxBitmapSide * 4> buffer;  // the longest row: 32 bits a pixel
  const std::span<std::uint8_t> row = std::span(buffer).first((width * h.bits + 31) / 32 * 4);
  for (int fileRow = 0; fileRow < bitmap.height; ++fileRow) {
    if (!readRow(row)) return Fail(error, BitmapError::CutShort);
    const int y = topDown ? fileRow : bitmap.height - 1 - fileRow;
    std::uint32_t* out = &bitmap.pixels[static_cast<std::size_t>(y) * width];
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t pixel = h.bits == 16 ? Le16(row, 2 * x) : Le32(row, 4 * x);
      out[x] = Channel(pixel, red) << 16 | Channel(pixel, green) << 8 | Channel(pixel, blue);
    }
  }
  if (error != nullptr) *error = BitmapError::None;
  return bitmap;
}

// A file read through stdio's buffer (SDL reads run-length data a byte at a time) that
// ends, as far as SDL can tell, after `limit` bytes.
struct BoundedFile {
  std::FILE* file;
  Sint64 limit;
  bool limitIsFileEnd;
  Sint64 position;
  bool ended;  // the decoder asked for bytes past the file's end
};

BoundedFile* FileOf(SDL_RWops* stream) {
  return static_cast<BoundedFile*>(stream->hidden.unknown.data1);
}

Sint64 SDLCALL BoundedSize(SDL_RWops* stream) {
  return FileOf(stream)->limit;
}

Sint64 SDLCALL BoundedSeek(SDL_RWops* stream, Sint64 offset, int whence) {
  BoundedFile* f = FileOf(stream);
  const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? f->position : f->limit;
  if (offset < -base || offset > f->limit - base) return SDL_SetError("seek outside the bitmap");
  const Sint64 target = base + offset;
  // Asking where the stream is (as SDL does) must not throw stdio's buffer away.
  if (target != f->position && fseeko(f->file, static_cast<off_t>(target), SEEK_SET) != 0)
    return SDL_SetError("seek failed");
  f->position = target;
  return target;
}

size_t SDLCALL BoundedRead(SDL_RWops* stream, void* into, size_t size, size_t count) {
  BoundedFile* f = FileOf(stream);
  if (size == 0) return 0;
  const std::uint64_t left = static_cast<std::uint64_t>(f->limit - f->position);
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left / size, count)) * size;
  const std::size_t got = std::fread(into, 1, wanted, f->file);
  f->position += static_cast<Sint64>(got);
  if (got < wanted || (wanted < size * count && f->limitIsFileEnd)) f->ended = true;
  return got / size;
}

size_t SDLCALL NoWrite(SDL_RWops*, const void*, size_t, size_t) {
  return 0;
}

// Leaves the file to its owner.
int SDLCALL ForgetStream(SDL_RWops* stream) {
  SDL_FreeRW(stream);
  return 0;
}

// SDL's decoder over the stream; its picture is converted straight into the vector that
// becomes the bitmap, so no second copy in our layout is made. The stream is closed.
std::optional<DecodedBitmap> Decode(SDL_RWops* stream, BitmapError* error) {
  if (stream == nullptr) return Fail(error, BitmapError::OutOfMemory);
  SDL_ClearError();
  SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
  if (loaded == nullptr) {
    // SDL reports a failed allocation with its own words; anything else is the data.
    const bool noMemory = std::strcmp(SDL_GetError(), "Out of memory") == 0;
    return Fail(error, noMemory ? BitmapError::OutOfMemory : BitmapError::NotABitmap);
  }
  std::optional<DecodedBitmap> result;
  BitmapError why = BitmapError::NotABitmap;
  DecodedBitmap bitmap;
  bitmap.width = loaded->w;
  bitmap.height = loaded->h;
  if (loaded->w >= 1 && loaded->h >= 1 && loaded->w <= kMaxBitmapSide && loaded->h <= kMaxBitmapSide) {
    why = BitmapError::OutOfMemory;
    const std::size_t count = static_cast<std::size_t>(loaded->w) * static_cast<std::size_t>(loaded->h);
    SDL_Surface* target = nullptr;
    if (TryAssign(bitmap.pixels, count, std::uint32_t{0})) {
      target = SDL_CreateRGBSurfaceWithFormatFrom(bitmap.pixels.data(), loaded->w, loaded->h, 32,
                                                  loaded->w * 4, SDL_PIXELFORMAT_RGB888);
    }
    // Every source pixel replaces its target pixel: no blending, no colour key.
    if (target != nullptr && SDL_SetSurfaceBlendMode(loaded, SDL_BLENDMODE_NONE) == 0 &&
        SDL_SetColorKey(loaded, SDL_FALSE, 0) == 0 &&
        SDL_BlitSurface(loaded, nullptr, target, nullptr) == 0) {
      for (std::uint32_t& pixel : bitmap.pixels) pixel &= 0x00FFFFFFu;
      result = std::move(bitmap);
    }
    SDL_FreeSurface(target);
  }
  SDL_FreeSurface(loaded);
  if (!result) return Fail(error, why);
  if (error != nullptr) *error = BitmapError::None;
  return result;
}

BitmapError OpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return BitmapError::Missing;
    case EACCES:
    case EPERM:
      return BitmapError::AccessDenied;
    case EMFILE:
    case ENFILE:
      return BitmapError::TooManyFiles;
    case ENOMEM:
      return BitmapError::OutOfMemory;
    default:
      return BitmapError::Unreadable;
  }
}

}  // namespace

BitmapError CheckBitmapHeaders(std::span<const std::uint8_t> bytes) {
  return JudgeBytes(bytes).error;
}

std::optional<DecodedBitmap> DecodeBitmap(std::span<const std::uint8_t> bytes, BitmapError* error) {
  const Verdict verdict = JudgeBytes(bytes);
  // The decoder sees only what the headers say the picture needs.
  const BitmapError refusal = verdict.bytesNeeded > INT_MAX ? BitmapError::TooLarge : verdict.error;
  if (refusal != BitmapError::None) return Fail(error, refusal);
  if (verdict.header.compression == kBitFields) {
    std::size_t at = verdict.header.pixelOffset;
    return DecodeBitFields(
        verdict.header,
        [&](std::span<std::uint8_t> row) {
          std::memcpy(row.data(), bytes.data() + at, row.size());
          at += row.size();
          return true;
        },
        error);
  }
  return Decode(SDL_RWFromConstMem(bytes.data(), static_cast<int>(verdict.bytesNeeded)), error);
}

std::optional<DecodedBitmap> ReadBitmapFile(const char* path, BitmapError* error) {
  if (path == nullptr) return Fail(error, BitmapError::Missing);
  // Non-blocking, so that opening a FIFO does not wait for a writer; it is refused below.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    BitmapError why = OpenError(errno);
    std::error_code unknown;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (why == BitmapError::Missing && !folder.empty() && !std::filesystem::is_directory(folder, unknown))
      why = std::filesystem::exists(folder, unknown) ? BitmapError::NotAFolder : BitmapError::FolderMissing;
    return Fail(error, why);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    close(fd);
    return Fail(error, BitmapError::Unreadable);
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
    return Fail(error, BitmapError::OutOfMemory);
  }
  std::uint8_t head[kHeadBytes];
  const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
  const std::size_t headSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kHeadBytes));
  std::optional<DecodedBitmap> result;
  if (std::fread(head, 1, headSize, file) != headSize || std::fseek(file, 0, SEEK_SET) != 0) {
    Fail(error, BitmapError::Unreadable);
  } else if (const Verdict verdict = Judge(std::span(head, headSize), fileSize);
             verdict.error != BitmapError::None) {
    Fail(error, verdict.error);
  } else if (verdict.header.compression == kBitFields) {
    if (fseeko(file, static_cast<off_t>(verdict.header.pixelOffset), SEEK_SET) != 0) {
      Fail(error, BitmapError::Unreadable);
    } else {
      result = DecodeBitFields(
          verdict.header,
          [file](std::span<std::uint8_t> row) {
            return std::fread(row.data(), 1, row.size(), file) == row.size();
          },
          error);
    }
  } else {
    BoundedFile bounded{file, static_cast<Sint64>(verdict.bytesNeeded), verdict.bytesNeeded == fileSize, 0,
                        false};
    SDL_RWops* stream = SDL_AllocRW();
    if (stream != nullptr) {
      stream->type = SDL_RWOPS_UNKNOWN;
      stream->size = BoundedSize;
      stream->seek = BoundedSeek;
      stream->read = BoundedRead;
      stream->write = NoWrite;
      stream->close = ForgetStream;
      stream->hidden.unknown.data1 = &bounded;
    }
    result = Decode(stream, error);
    // The decoder's data ran out: the file ends early (or shrank while it was read).
    if (!result && bounded.ended && !std::ferror(file)) Fail(error, BitmapError::CutShort);
  }
  // A read that failed looks like data cut short to the decoders; say what it was.
  if (!result && std::ferror(file)) Fail(error, BitmapError::Unreadable);
  std::fclose(file);
  return result;
}

}  // namespace platform
