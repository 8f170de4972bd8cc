#include "tools/bmp_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::uint32_t Read32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// An odd width needs row padding, and two rows show the bottom-up order.
TEST(BmpWriter, EncodesThreeByTwoExactly) {
  bmp::Image image(3, 2);
  image.at(0, 0) = 0x112233;
  image.at(1, 0) = 0x445566;
  image.at(2, 0) = 0x778899;
  image.at(0, 1) = 0xAABBCC;
  image.at(1, 1) = 0xDDEEFF;
  image.at(2, 1) = 0x010203;

  const std::vector<std::uint8_t> expected = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,              // file header: size 54 + 2 rows of 12
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,                         // info header size, width, height
      1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,                        // planes, bits, uncompressed, data size
      0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 72 dpi, no palette
      // The bottom row first, blue green red, padded to 12 bytes.
      0xCC, 0xBB, 0xAA, 0xFF, 0xEE, 0xDD, 0x03, 0x02, 0x01, 0, 0, 0,   // bottom row
      0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0, 0};  // top row
  EXPECT_EQ(bmp::Encode24(image), expected);
}

TEST(BmpWriter, PadsEveryRowToFourBytes) {
  struct Case {
    int width;
    std::uint32_t rowBytes;
  };
  for (const Case c : {Case{1, 4}, Case{2, 8}, Case{4, 12}, Case{5, 16}, Case{320, 960}}) {
    bmp::Image image(c.width, 3, 0x808080);
    image.at(c.width - 1, 0) = 0x0000FF;  // the last pixel of the top row, just before the last padding
    const std::vector<std::uint8_t> bytes = bmp::Encode24(image);
    ASSERT_EQ(bytes.size(), 54 + 3 * c.rowBytes) << "width " << c.width;
    EXPECT_EQ(Read32(bytes, 2), bytes.size()) << "width " << c.width;
    EXPECT_EQ(Read32(bytes, 34), 3 * c.rowBytes) << "width " << c.width;
    const std::size_t lastRow = 54 + 2 * c.rowBytes;
    EXPECT_EQ(bytes[lastRow + 3 * (c.width - 1)], 0xFF) << "width " << c.width;
    for (std::size_t i = 3 * c.width; i < c.rowBytes; ++i) {
      EXPECT_EQ(bytes[lastRow + i], 0) << "width " << c.width << " padding byte " << i;
    }
  }
}

TEST(BmpWriter, WritesTheEncodedBytesAndReportsFailure) {
  const bmp::Image image(5, 3, 0x123456);
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "bmp_writer_test.bmp";
  ASSERT_TRUE(bmp::WriteFile24(path.string(), image));
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(written, bmp::Encode24(image));
  std::filesystem::remove(path);

  errno = 0;
  EXPECT_FALSE(bmp::WriteFile24("no-such-folder/picture.bmp", image));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
