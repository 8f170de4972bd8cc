// Bitmap files through LoadImage and the decoder: exact pixels for every supported
// layout, stretched loads, and malformed or unreadable files refused without harm.
#include "platform/standin/bitmap_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/api/gdi.h"
#include "platform/api/kernel.h"
#include "platform/pixels/pixels.h"
#include "platform/standin/diagnostics.h"
#include "platform/standin/gdi_objects.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/pixel_formats.h"
#include "tools/bmp_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits of v, low byte first. The casts drop the higher bits, so Put32 can pass a
// whole value. The two bytes must exist already: indexing does not grow the vector.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Low half first, then the high half two bytes on, so 0x80000000 is stored as 00 00 00 80.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}

// A bitmap file built field by field, for layouts and faults the writer in tools/ does not make.
struct FileRecipe {
  // Also written as the header's own first field. 12 selects the core header in BuildFile, with
  // 16-bit sizes and 3-byte palette entries.
  std::uint32_t infoSize = 40;
  int width = 0;
  int height = 0;  // negative: rows top-down
  int bits = 24;
  // 0 is plain rows, 1 is RLE8 and 3 is bit fields, which need the three masks below.
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  std::vector<std::uint32_t> masks;    // written after a 40-byte header
  // Pixel values top row first: palette indices, raw 16-bit values, or 0x00RRGGBB.
  std::vector<std::uint32_t> values;
  // Any bytes here make BuildFile skip PackRows, so values may then stay empty.
  Bytes encoded;  // used instead of values (compressed data)
};

// Turns values, held top row first, into the file's rows. values must hold width times the row
// count entries, since nothing here checks its length.
Bytes PackRows(const FileRecipe& s) {
  const int rows = s.height < 0 ? -s.height : s.height;
  // Rounds the row up to whole 4-byte units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 is
  // 4, so the row takes 16 bytes, of which 15 are pixels.
  const std::size_t rowBytes = (static_cast<std::size_t>(s.width) * s.bits + 31) / 32 * 4;
  Bytes out;
  for (int fileRow = 0; fileRow < rows; ++fileRow) {
    // A positive height stores the bottom row first: with 3 rows, file row 0 is picture row 2.
    const int y = s.height < 0 ? fileRow : rows - 1 - fileRow;
    // Zeroed first because pixels below 8 bits are OR-ed in, and so that the padding is zero.
    Bytes row(rowBytes, 0);
    for (int x = 0; x < s.width; ++x) {
      const std::uint32_t v = s.values[static_cast<std::size_t>(y) * s.width + x];
      if (s.bits < 8) {
        // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 0 shifts by 4 and
        // x = 1 by 0; at 1 bit, x = 2 shifts by 5. A value wider than the bit count would spill
        // into its neighbour.
        const std::size_t bit = static_cast<std::size_t>(x) * s.bits;
        row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - s.bits - bit % 8));
      } else {
        // Lowest byte first, so 0x00RRGGBB lands as blue, green, red, with the zero top byte as a
        // fourth at 32 bits.
        for (int i = 0; i < s.bits / 8; ++i)
          row[x * (s.bits / 8) + i] = static_cast<std::uint8_t>(v >> (8 * i));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// Lays out the 14-byte file header, the info header, masks, palette and pixels in that order.
// Nothing is validated, so a recipe can also describe a file that must be refused; fields not set
// here stay zero.
Bytes BuildFile(const FileRecipe& s) {
  const std::size_t entry = s.infoSize == 12 ? 3 : 4;
  // Where the pixels start. A 40-byte header with 6 colours gives 14 + 40 + 24 = 78; a core header
  // with 256 colours gives 14 + 12 + 768 = 794.
  const std::size_t offset = 14 + s.infoSize + s.masks.size() * 4 + s.palette.size() * entry;
  const Bytes pixels = s.encoded.empty() ? PackRows(s) : s.encoded;
  Bytes b(offset, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(offset + pixels.size()));
  Put32(b, 10, static_cast<std::uint32_t>(offset));
  Put32(b, 14, s.infoSize);
  // The core header has 16-bit sizes and no place for a compression or a colour count, so those
  // recipe fields are not written for it.
  if (s.infoSize == 12) {
    Put16(b, 18, static_cast<std::uint32_t>(s.width));
    Put16(b, 20, static_cast<std::uint32_t>(s.height));
    Put16(b, 22, 1);
    Put16(b, 24, static_cast<std::uint32_t>(s.bits));
  } else {
    Put32(b, 18, static_cast<std::uint32_t>(s.width));
    Put32(b, 22, static_cast<std::uint32_t>(s.height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<std::uint32_t>(s.bits));
    Put32(b, 30, s.compression);
    // The count of palette entries, 0 when there are none. The tests overwrite this field at
    // offset 46 to make the count disagree with the file.
    Put32(b, 46, static_cast<std::uint32_t>(s.palette.size()));
  }
  std::size_t at = 14 + s.infoSize;
  // Moves the position on first and writes at the old one: from 54 the first mask goes to 54 and
  // leaves 58. After the loop the position is where the palette begins.
  for (std::uint32_t m : s.masks) Put32(b, (at += 4) - 4, m);
  // Blue, green, red. With 4-byte entries the last byte is stepped over and stays zero.
  for (std::uint32_t c : s.palette) {
    b[at] = static_cast<std::uint8_t>(c);
    b[at + 1] = static_cast<std::uint8_t>(c >> 8);
    b[at + 2] = static_cast<std::uint8_t>(c >> 16);
    at += entry;
  }
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Arguments run from what each layout needs to what few do. encoded is not among them: run-length
// tests set it on the result.
FileRecipe Recipe(int width, int height, int bits, std::vector<std::uint32_t> values,
                  std::vector<std::uint32_t> palette = {}, std::uint32_t compression = 0,
                  std::vector<std::uint32_t> masks = {}, std::uint32_t infoSize = 40) {
  FileRecipe s;
  s.infoSize = infoSize;
  s.width = width;
  s.height = height;
  s.bits = bits;
  s.compression = compression;
  s.palette = std::move(palette);
  s.masks = std::move(masks);
  s.values = std::move(values);
  return s;
}

// Gives each test its own temporary folder and checks afterwards that the test left as many GDI
// objects alive as it found, which also catches a failed load that keeps a bitmap.
class BitmapFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A baseline instead of an assumed zero, so objects made before the test do not count against
    // it.
    objects_ = platform::LiveGdiObjectCount();
    std::string pattern = ::testing::TempDir() + "bitmap_file_test_XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the string's own buffer, and folder_
    // can be set only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Gives back the rights RefusesAFileItMayNotRead took away. In other tests the file does not
    // exist, and the error code overload keeps that from throwing.
    std::filesystem::permissions(folder_ / "locked.bmp", std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder_, ignored);
    EXPECT_EQ(platform::LiveGdiObjectCount(), objects_);
  }

  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = (folder_ / name).string();
    EXPECT_TRUE(bmp::WriteBytes(path, bytes));
    return path;
  }

  // The pixels of a loaded bitmap (0x00RRGGBB, top row first); the bitmap is deleted.
  static bmp::Image Pixels(HANDLE loaded) {
    BITMAP info{};
    HBITMAP bitmap = static_cast<HBITMAP>(loaded);
    // GetObject answers with the number of bytes it filled in, so anything but the full size means
    // this is no bitmap.
    EXPECT_EQ(GetObject(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 32);
    // Rows without gaps: the block copy below relies on it.
    EXPECT_EQ(info.bmWidthBytes, info.bmWidth * 4);
    bmp::Image image(info.bmWidth, info.bmHeight);
    const auto* bits = static_cast<const std::uint32_t*>(info.bmBits);
    // Copied before DeleteObject, since bmBits points into memory that belongs to the bitmap.
    image.pixels.assign(bits, bits + image.pixels.size());
    EXPECT_TRUE(DeleteObject(bitmap));
    return image;
  }

  // Width or height 0 asks for the file's own size. The DIB section flag matters to Pixels, which
  // reads the picture through bmBits.
  HANDLE Load(const std::string& path, int width = 0, int height = 0) {
    return LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, width, height,
                     LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  }

  std::size_t objects_ = 0;
  std::filesystem::path folder_;
};

// Distinct colours in every channel, so a swapped channel, row or column shows.
bmp::Image Pattern(int width, int height) {
  bmp::Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // At (4, 2) red is 167, green 103 and blue 52 + 58 + 1 = 111, giving 0xA7676F. Red passes
      // 255 from x = 7 on and spills past its byte, so exact comparisons keep to small pictures;
      // the 320 x 240 one is only loaded, not compared.
      image.at(x, y) =
          static_cast<std::uint32_t>((x * 40 + 7) << 16 | (y * 50 + 3) << 8 | (x * 13 + y * 29 + 1));
    }
  }
  return image;
}

// The whole path on a real file: the writer, LoadImage, then the bitmap's memory. The layout test
// below calls the decoder directly.
TEST_F(BitmapFileTest, Loads24BitFileFromTheWriterExactly) {
  const bmp::Image image = Pattern(5, 3);  // odd width: rows carry padding
  const std::string path = (folder_ / "writer.bmp").string();
  ASSERT_TRUE(bmp::WriteFile24(path, image));
  HANDLE loaded = Load(path);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Pixels(loaded).pixels, image.pixels);
}

// Decoded pixels come out top row first whatever the file's row order, so the top-down and
// bottom-up cases expect the same values.
TEST_F(BitmapFileTest, DecodesEveryLayoutExactly) {
  const std::vector<std::uint32_t> rgb = Pattern(5, 3).pixels;
  const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x123456};
  std::vector<std::uint32_t> fullPalette = palette;  // a core header always has 2^bits entries
  fullPalette.resize(256, 0);
  // Uses all six palette entries, and each value fits in 4 bits, so the same list serves the 4-bit
  // and 8-bit cases.
  const std::vector<std::uint32_t> indices = {0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 1, 5, 5, 0, 3};
  std::vector<std::uint32_t> bits1(15);
  // Gives three zeros, three ones and so on, which breaks into rows 00011, 10001 and 11000. They
  // all differ, so swapped rows or reversed bits show.
  for (std::size_t i = 0; i < bits1.size(); ++i) bits1[i] = (i * 7 / 3) % 2;
  const std::vector<std::uint32_t> twoColours = {0x102030, 0xF0E0D0};
  auto colours = [](const std::vector<std::uint32_t>& idx, const std::vector<std::uint32_t>& pal) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i : idx) out.push_back(pal[i]);
    return out;
  };
  // 16-bit values: how the decoder widens a channel is its own choice, so these compare
  // after narrowing back to the file's layout.
  const std::vector<std::uint32_t> raw555 = {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x0000, 0x1234, 0x4321, 0x7C1F,
                                             0x03FF, 0x0001, 0x0421, 0x5555, 0x2AAA, 0x6B5A, 0x7FFE};
  const std::vector<std::uint32_t> raw565 = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x1234, 0x8421, 0xF81F,
                                             0x07FF, 0x0001, 0x0821, 0x5555, 0xAAAA, 0xD6BA, 0xFFFE};
  struct Case {
    const char* name;
    FileRecipe recipe;
    std::vector<std::uint32_t> expected;
    // Null compares the decoded colours as they are; otherwise they are packed into this layout
    // first.
    const DDPIXELFORMAT* narrowTo = nullptr;
  };
  // 16-bit pixels without masks are 5-5-5 by the format's rule; 5-6-5 has to be spelled out with
  // compression 3 and masks.
  const Case cases[] = {
      {"24-bit top-down", Recipe(5, -3, 24, rgb), rgb},
      {"24-bit core header", Recipe(5, 3, 24, rgb, {}, 0, {}, 12), rgb},
      {"24-bit 124-byte header", Recipe(5, 3, 24, rgb, {}, 0, {}, 124), rgb},
      {"32-bit", Recipe(5, 3, 32, rgb), rgb},
      {"32-bit top-down", Recipe(5, -3, 32, rgb), rgb},
      {"32-bit bit fields", Recipe(5, 3, 32, rgb, {}, 3, {0xFF0000, 0x00FF00, 0x0000FF}), rgb},
      {"8-bit palette", Recipe(5, 3, 8, indices, palette), colours(indices, palette)},
      {"8-bit palette, core header", Recipe(5, 3, 8, indices, fullPalette, 0, {}, 12),
       colours(indices, palette)},
      {"4-bit palette", Recipe(5, 3, 4, indices, palette), colours(indices, palette)},
      {"1-bit palette", Recipe(5, 3, 1, bits1, twoColours), colours(bits1, twoColours)},
      {"16-bit 5-5-5", Recipe(5, 3, 16, raw555), raw555, &testing_support::kFormat555},
      {"16-bit bit fields 5-6-5", Recipe(5, 3, 16, raw565, {}, 3, {0xF800, 0x07E0, 0x001F}), raw565,
       &testing_support::kFormat565},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = platform::DecodeBitmap(BuildFile(c.recipe));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, 5);
    EXPECT_EQ(decoded->height, 3);
    std::vector<std::uint32_t> pixels = decoded->pixels;
    if (c.narrowTo != nullptr) {
      // The decoded colour has red in its high byte, while RGB builds a value with red lowest, so
      // the channels are passed one by one. A 0x7C00 pixel must come back as 0x7C00 however its
      // red was widened.
      for (std::uint32_t& p : pixels) p = platform::ColorToPixel(RGB(p >> 16, p >> 8, p), *c.narrowTo);
    }
    EXPECT_EQ(pixels, c.expected);
  }
}

TEST_F(BitmapFileTest, DecodesRle8) {
  // Bottom row first: four of index 1, end of line; then two of index 2, one of 0, one of 3, end.
  FileRecipe recipe = Recipe(4, 2, 8, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, 1);
  recipe.encoded = {4, 1, 0, 0, 2, 2, 1, 0, 1, 3, 0, 1};
  const auto decoded = platform::DecodeBitmap(BuildFile(recipe));
  ASSERT_TRUE(decoded.has_value());
  // Top row first, so the second encoded line (2, 2, 0, 3) leads and the run of index 1 follows.
  EXPECT_EQ(decoded->pixels, (std::vector<std::uint32_t>{0x00FF00, 0x00FF00, 0x000000, 0x0000FF, 0xFF0000,
                                                         0xFF0000, 0xFF0000, 0xFF0000}));
}

// Run-length data whose file ends before its end marker: the file is said to end early.
TEST_F(BitmapFileTest, RunLengthDataCutShortSaysSo) {
  FileRecipe cut = Recipe(4, 2, 8, {}, {0x000000, 0xFF0000}, 1);
  cut.encoded = {4, 1, 0, 0};  // the bottom row, then nothing
  // Goes through LoadImage, not the decoder, because the reason is read from GetLastError.
  EXPECT_EQ(Load(Write("cut.bmp", BuildFile(cut))), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
}

TEST_F(BitmapFileTest, StretchesToTheRequestedSize) {
  bmp::Image image(2, 2);
  image.pixels = {0x110000, 0x002200, 0x000033, 0x444444};
  const std::string path = Write("small.bmp", bmp::Encode24(image));

  HANDLE loaded = Load(path, 4, 6);
  ASSERT_NE(loaded, nullptr);
  const bmp::Image big = Pixels(loaded);
  ASSERT_EQ(big.width, 4);
  ASSERT_EQ(big.height, 6);
  // Each source pixel must fill a block of 2 by 3 unchanged, so blending neighbours would fail
  // here. (3, 5) comes from (1, 1).
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(big.at(x, y), image.at(x / 2, y / 3)) << x << "," << y;
  }

  loaded = Load(path, 1, 0);  // a 0 keeps the file's own height
  ASSERT_NE(loaded, nullptr);
  const bmp::Image narrow = Pixels(loaded);
  EXPECT_EQ(narrow.width, 1);
  EXPECT_EQ(narrow.height, 2);
}

// A load at the file's own size makes one allocation (the decoded pixels become the
// bitmap's); a stretched load makes a second, for the bitmap. Either one failing loads nothing.
TEST_F(BitmapFileTest, RunningOutOfMemoryLoadsNothing) {
  const std::string path = Write("picture.bmp", bmp::Encode24(Pattern(3, 2)));
  struct Case {
    int width, height;
    unsigned failing;
  };
  for (const Case c : {Case{0, 0, 1}, Case{6, 4, 1}, Case{6, 4, 2}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", allocation " << c.failing);
    // Also restarts the allocation count, so the failing number is counted from this load.
    platform::ClearFaults();
    platform::InjectAllocationFailure(c.failing);
    EXPECT_EQ(Load(path, c.width, c.height), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    // Equal to the failing number: the earlier allocations did happen, and none was tried after
    // the failure.
    EXPECT_EQ(platform::AllocationCount(), c.failing);
  }
  // Without this the last injected failure and the old count would carry into the load that must
  // succeed.
  platform::ClearFaults();
  HANDLE loaded = Load(path, 6, 4);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(platform::AllocationCount(), 2u);
  // The last pixel of the doubled picture comes from the last of the 3 x 2 source: 5 / 2 = 2 and 3
  // / 2 = 1.
  EXPECT_EQ(Pixels(loaded).at(5, 3), Pattern(3, 2).at(2, 1));
}

TEST_F(BitmapFileTest, WithoutLoadFromFileLooksOnlyForResources) {
  const std::string path = Write("present.bmp", bmp::Encode24(Pattern(2, 2)));
  // The file exists, so a null result shows that the name was not tried as a path. The lines below
  // refuse another image type, no name, a negative width and a width one past the cap.
  EXPECT_EQ(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), nullptr);
  EXPECT_EQ(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP + 1, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImage(nullptr, nullptr, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(Load(path, -1, 0), nullptr);
  EXPECT_EQ(Load(path, platform::kMaxBitmapSide + 1, 1), nullptr);
}

TEST_F(BitmapFileTest, AcceptsTheLargestSide) {
  constexpr int kSide = platform::kMaxBitmapSide;
  // One row at 8 bits keeps the file small. Index 0 has a colour other than black, so a last pixel
  // left at zero would be noticed.
  const FileRecipe recipe = Recipe(kSide, 1, 8, std::vector<std::uint32_t>(kSide, 0), {0x010203});
  const auto decoded = platform::DecodeBitmap(BuildFile(recipe));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, kSide);
  EXPECT_EQ(decoded->pixels.back(), 0x010203u);
}

// Each case spoils an otherwise good file and must give the same reason from the header check and
// the decoder, and load nothing through LoadImage.
TEST_F(BitmapFileTest, RefusesMalformedFilesSayingWhy) {
  using platform::BitmapError;
  const Bytes valid = bmp::Encode24(Pattern(4, 4));  // 54 bytes of headers, rows of 12 bytes
  // Applies one change to a copy of the valid file, leaving the original intact for the next case.
  auto with = [&](auto change) {
    Bytes b = valid;
    change(b);
    return b;
  };
  // Two colours, so the pixels start at 14 + 40 + 8 = 62; the palette cases below change only the
  // count.
  const Bytes valid8 = BuildFile(Recipe(4, 4, 8, std::vector<std::uint32_t>(16, 1), {0, 0xFFFFFF}));
  // 17 colours at 4 bits, all of them before the pixels: only the count itself is wrong.
  const Bytes seventeenColours =
      BuildFile(Recipe(4, 4, 4, std::vector<std::uint32_t>(16, 1), std::vector<std::uint32_t>(17, 0x808080)));
  // Rows of 5 pixels at 24 bits take 15 bytes and one of padding; the last one is missing.
  const Bytes padded = BuildFile(Recipe(5, 3, 24, std::vector<std::uint32_t>(15, 0x123456)));
  // Only the masks vary. 0x0FE0 shares bit 0x0800 with red's 0xF800, 0x0015 is 10101 in binary and
  // so has gaps, and 0x1F0000 lies wholly above bit 15.
  auto bitFields16 = [](std::vector<std::uint32_t> masks) {
    return BuildFile(Recipe(4, 4, 16, std::vector<std::uint32_t>(16, 0x1234), {}, 3, std::move(masks)));
  };
  constexpr int kTooLong = platform::kMaxBitmapSide + 1;
  // Enough pixels for the oversized files to be complete, so that only their side is wrong.
  const std::vector<std::uint32_t> zeros(kTooLong, 0);

  struct Case {
    const char* name;
    Bytes bytes;
    BitmapError why;
  };
  // The reason depends on what can still be read: an empty file has no signature, while 10 bytes
  // starting with BM are a bitmap cut short. The lowest height has no positive counterpart in 32
  // bits, so negating it cannot give a usable row count.
  const Case cases[] = {
      {"empty", {}, BitmapError::NotABitmap},
      {"truncated file header", Bytes(valid.begin(), valid.begin() + 10), BitmapError::CutShort},
      {"truncated info header", Bytes(valid.begin(), valid.begin() + 30), BitmapError::CutShort},
      {"truncated pixels", Bytes(valid.begin(), valid.end() - 1), BitmapError::CutShort},
      {"last row's padding missing", Bytes(padded.begin(), padded.end() - 1), BitmapError::CutShort},
      {"bad signature", with([](Bytes& b) { b[1] = 'A'; }), BitmapError::NotABitmap},
      {"unknown header size", with([](Bytes& b) { Put32(b, 14, 64); }), BitmapError::NotABitmap},
      {"width 0", with([](Bytes& b) { Put32(b, 18, 0); }), BitmapError::NotABitmap},
      {"height 0", with([](Bytes& b) { Put32(b, 22, 0); }), BitmapError::NotABitmap},
      {"negative width", with([](Bytes& b) { Put32(b, 18, static_cast<std::uint32_t>(-4)); }),
       BitmapError::NotABitmap},
      {"lowest height", with([](Bytes& b) { Put32(b, 22, 0x80000000u); }), BitmapError::TooLarge},
      {"20000 x 20000 in 54 bytes", with([](Bytes& b) {
         // Only the headers remain, yet the answer must be TooLarge and not CutShort: the size is
         // judged before the missing pixels.
         b.resize(54);
         Put32(b, 18, 20000);
         Put32(b, 22, 20000);
       }),
       BitmapError::TooLarge},
      {"one pixel wider than the cap", BuildFile(Recipe(kTooLong, 1, 8, zeros, {0})), BitmapError::TooLarge},
      {"one pixel higher than the cap", BuildFile(Recipe(1, -kTooLong, 8, zeros, {0})),
       BitmapError::TooLarge},
      {"two planes", with([](Bytes& b) { Put16(b, 26, 2); }), BitmapError::NotABitmap},
      {"bit count 7", with([](Bytes& b) { Put16(b, 28, 7); }), BitmapError::NotABitmap},
      {"unknown compression", with([](Bytes& b) { Put32(b, 30, 4); }), BitmapError::NotABitmap},
      {"RLE8 at 24 bits", with([](Bytes& b) { Put32(b, 30, 1); }), BitmapError::NotABitmap},
      {"bit fields at 24 bits", with([](Bytes& b) { Put32(b, 30, 3); }), BitmapError::NotABitmap},
      {"bit fields, red and green overlapping", bitFields16({0xF800, 0x0FE0, 0x001F}),
       BitmapError::NotABitmap},
      {"bit fields, a hole in blue", bitFields16({0xF800, 0x07E0, 0x0015}), BitmapError::NotABitmap},
      {"bit fields, every mask empty", bitFields16({0, 0, 0}), BitmapError::NotABitmap},
      {"bit fields, red beyond the 16-bit pixel", bitFields16({0x1F0000, 0x07E0, 0x001F}),
       BitmapError::NotABitmap},
      {"offset beyond the file",
       with([](Bytes& b) { Put32(b, 10, static_cast<std::uint32_t>(b.size() + 100)); }),
       BitmapError::CutShort},
      {"offset inside the headers", with([](Bytes& b) { Put32(b, 10, 20); }), BitmapError::NotABitmap},
      {"more colours than 8 bits hold",
       [&] {
         Bytes b = valid8;
         // An 8-bit index reaches 256 colours at most.
         Put32(b, 46, 300);
         return b;
       }(),
       BitmapError::NotABitmap},
      {"more colours than 4 bits hold, all in the file", seventeenColours, BitmapError::NotABitmap},
      {"palette running into the pixels",
       [&] {
         Bytes b = valid8;
         // 200 colours are allowed at 8 bits, but they would end at 54 + 800 = 854, far past the
         // pixels at 62.
         Put32(b, 46, 200);
         return b;
       }(),
       BitmapError::NotABitmap},
  };
  // The unspoiled files pass, so a refusal below comes from the change made to them.
  ASSERT_EQ(platform::CheckBitmapHeaders(valid), BitmapError::None);
  ASSERT_EQ(platform::CheckBitmapHeaders(valid8), BitmapError::None);
  ASSERT_EQ(platform::CheckBitmapHeaders(padded), BitmapError::None);
  ASSERT_EQ(platform::CheckBitmapHeaders(bitFields16({0xF800, 0x07E0, 0x001F})), BitmapError::None);
  ASSERT_TRUE(platform::DecodeBitmap(valid).has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::CheckBitmapHeaders(c.bytes), c.why);
    // No case expects None, so a decoder that failed without setting a reason would be caught.
    BitmapError decodeError = BitmapError::None;
    EXPECT_FALSE(platform::DecodeBitmap(c.bytes, &decodeError).has_value());
    EXPECT_EQ(decodeError, c.why);
    EXPECT_EQ(Load(Write("bad.bmp", c.bytes)), nullptr);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  }
}

// Bytes this process has read from files so far, or nothing where the system does not say.
std::optional<std::uint64_t> BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string field;
  std::uint64_t value = 0;
  // Each line is a name with its colon and a number. If the file cannot be opened the first read
  // fails, and the function returns nothing.
  while (io >> field >> value) {
    if (field == "rchar:") return value;
  }
  return std::nullopt;
}

// However long a file is, only its headers and what they say the picture needs are read:
// a picture followed by 64 MiB of padding loads after reading a few hundred KB, and
// run-length data that never ends stops being read where no sensible encoding would go.
TEST_F(BitmapFileTest, ReadsNoMoreThanItsHeadersDescribe) {
  if (!BytesRead()) GTEST_SKIP() << "the system does not count the bytes a process reads";
  FileRecipe endless = Recipe(16, 16, 8, {}, {0x102030}, 1);
  endless.encoded = {0, 0};  // line ends, and then (in the padding) nothing but line ends
  FileRecipe runs = endless;
  // One run of 16 and then the end marker. The picture loads although 15 of its rows were never
  // written, so only the missing marker separates it from the endless case.
  runs.encoded = {16, 0, 0, 1};
  struct Case {
    const char* name;
    Bytes bytes;
    bool loads;
  };
  const Case cases[] = {
      {"320 x 240 at 24 bits", bmp::Encode24(Pattern(320, 240)), true},
      {"run-length data with its end", BuildFile(runs), true},
      {"run-length data with no end", BuildFile(endless), false},
  };
  constexpr std::uintmax_t kPaddedSize = std::uintmax_t{64} << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("padded.bmp", c.bytes);
    std::filesystem::resize_file(path, kPaddedSize);  // sparse: the padding takes no disk space
    const std::uint64_t before = *BytesRead();
    HANDLE loaded = Load(path);
    // The counter runs for the whole process, so only the difference belongs to the load, plus the
    // little that BytesRead reads itself.
    const std::uint64_t read = *BytesRead() - before;
    EXPECT_EQ(loaded != nullptr, c.loads);
    // 64 KiB of slack over the unpadded file: the 320 x 240 picture has 230,454 bytes, so under
    // 295,990 of the 64 MiB may be read.
    EXPECT_LT(read, c.bytes.size() + (std::uint64_t{64} << 10));
    if (loaded != nullptr) {
      EXPECT_TRUE(DeleteObject(static_cast<HBITMAP>(loaded)));
    }
  }
}

TEST_F(BitmapFileTest, RefusesWhatIsNoRegularFile) {
  std::filesystem::create_directory(folder_ / "folder.bmp");
  ASSERT_EQ(mkfifo((folder_ / "pipe.bmp").c_str(), 0600), 0);  // opening must not wait for a writer
  EXPECT_EQ(Load((folder_ / "folder.bmp").string()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
  EXPECT_EQ(Load((folder_ / "pipe.bmp").string()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
  EXPECT_EQ(Load((folder_ / "missing.bmp").string()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE present = Load(Write("present.bmp", bmp::Encode24(Pattern(2, 2))));
  ASSERT_NE(present, nullptr);
  // A successful load clears the file-not-found error left by the one before.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(DeleteObject(static_cast<HBITMAP>(present)));
}

// Root reads the file whatever its permissions say: then nobody tries, in a child process.
TEST_F(BitmapFileTest, RefusesAFileItMayNotRead) {
  const std::string locked = Write("locked.bmp", bmp::Encode24(Pattern(2, 2)));
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  // The folder belongs to its owner alone. Another user needs to pass through it to reach the
  // file, so that the refusal comes from the file's own permissions.
  std::filesystem::permissions(folder_, std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  const int code = testing_support::RunAsOrdinaryUser([&] {
    // The load's result is stored before GetLastError is asked, and the verdict leaves as a
    // number: 0 for refused with access denied, 1 for anything else.
    const bool refused = Load(locked) == nullptr;
    return refused && GetLastError() == static_cast<DWORD>(ERROR_ACCESS_DENIED) ? 0 : 1;
  });
  if (code < 0)
    GTEST_SKIP() << "running as root, and the user nobody cannot be become: permissions do not apply";
  EXPECT_EQ(code, 0);
}

}  // namespace
