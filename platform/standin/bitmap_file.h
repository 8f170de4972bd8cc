// Reading bitmap files: our own check of the headers, then our own decoding of bit-field
// pixels or SDL2's decoder for the rest, which trusts whatever sizes a header claims and
// so must only see files that passed the check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/api/gdi.h"

namespace platform {

// A decoded picture in 0x00RRGGBB pixels, top row first, rows packed.
struct DecodedBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Why a bitmap file could not be used.
enum class BitmapError {
  None,
  Missing,        // no file of that name
  FolderMissing,  // no folder of the name the path's folder has
  NotAFolder,     // the path's folder names something other than a folder
  AccessDenied,   // reading it is not permitted
  TooManyFiles,   // the process or the system has as many files open as it may
  Unreadable,     // not a regular file, or reading it failed
  NotABitmap,     // headers or data this decoder does not accept
  CutShort,       // the file ends before the picture its headers describe, or while it is read
  TooLarge,       // a side above kMaxBitmapSide
  OutOfMemory,
};

// None when the bytes hold headers we accept: signature "BM"; a known info header
// (12, 40, 52, 56, 108 or 124 bytes); width and height 1 to kMaxBitmapSide (height
// negative for top-down rows); one plane; 1, 4, 8, 16, 24 or 32 bits per pixel; no
// compression, RLE8 at 8 bits, RLE4 at 4 bits or bit fields at 16 and 32 bits; at most
// 2^bits palette entries; a palette and masks that fit before the pixel data; pixel data
// that starts inside the file and, uncompressed, holds every padded row. Bit fields: the
// red, green and blue masks (after a 40-byte info header, inside a larger one) are each
// empty or one run of 1 to 32 set bits inside the pixel, no two share a bit, and not all
// three are empty; an alpha mask is not looked at.
BitmapError CheckBitmapHeaders(std::span<const std::uint8_t> bytes);

// Decodes the bytes of a bitmap file; nothing, and the reason in *error when given, when
// the check refuses them, the decoder fails or memory runs out. A bit field becomes an
// 8-bit channel as value * 255 / (2^width - 1) rounded to the nearest; a channel with an
// empty mask is 0; alpha is dropped.
std::optional<DecodedBitmap> DecodeBitmap(std::span<const std::uint8_t> bytes, BitmapError* error = nullptr);

// Reads and decodes a regular file. Only the headers and then as much as they say the
// picture needs are read, however long the file is.
std::optional<DecodedBitmap> ReadBitmapFile(const char* path, BitmapError* error = nullptr);

}  // namespace platform
