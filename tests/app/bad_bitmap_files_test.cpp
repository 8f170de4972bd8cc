// Bitmap files the program must refuse at start-up: each ends the program with the
// bitmap step's message, exit code 0 and nothing alive, without a huge allocation, and
// standard error names the file, the folder it was looked for in and the reason; the same
// line comes when a reload after a surface loss meets such a file.
// Run-length and top-down files are pictures like any other. With no file descriptor to
// spare, start-up and a reload say so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/api/gdi.h"
#include "platform/api/kernel.h"
#include "platform/api/window.h"
#include "platform/pixels/pixels.h"
#include "platform/standin/bitmap_file.h"
#include "platform/standin/diagnostics.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/pixel_formats.h"
#include "tests/support/program_fixture.h"
#include "tools/bmp_layout.h"
#include "tools/bmp_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::ProgramTest;
using testing_support::TestBackground;
using testing_support::TestLogo;

constexpr const char* kLogo = "qz_logo.bmp";
constexpr const char* kBackground = "qz_bkgrnd.bmp";

void Put(Bytes& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes Logo() {
  return bmp::Encode24(TestLogo());
}
Bytes Background() {
  return bmp::Encode24(TestBackground());
}
Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}
// The bytes with a header field of `size` bytes at `at` set to value.
Bytes With(Bytes bytes, std::size_t at, std::uint32_t value, int size = 4) {
  Put(bytes, at, value, size);
  return bytes;
}

struct BadFile {
  const char* name;
  const char* file;  // the file made bad; the other one is a good picture
  void (*make)(const char* path);
  const char* reason;  // what standard error says about it
};

void PrintTo(const BadFile& c, std::ostream* out) {
  *out << c.name;
}

void Write(const char* path, const Bytes& bytes) {
  ASSERT_TRUE(bmp::WriteBytes(path, bytes)) << path;
}

// Offsets in the headers: 18 width, 22 height, 28 bit count, 30 compression (the 40-byte
// info header).
constexpr const char* kNotABmp = "it is not a BMP file this program can read";
constexpr const char* kCutShort = "the file ends before the picture its headers describe";
constexpr const char* kTooLarge = "its picture is larger than 4096 pixels a side";
constexpr const char* kUnreadable = "it cannot be read (not a regular file, or a read error)";
constexpr const char* kNotPermitted = "reading it is not permitted";

const BadFile kBadFiles[] = {
    {"Missing", kBackground, [](const char*) {}, "there is no such file"},
    {"LogoTooNarrow", kLogo, [](const char* path) { Write(path, bmp::Encode24(TestLogo(319, 240))); },
     "its picture is 319 x 240, smaller than the 320 x 240 the program needs"},
    {"BackgroundTooShort", kBackground,
     [](const char* path) { Write(path, bmp::Encode24(TestBackground(640, 479))); },
     "its picture is 640 x 479, smaller than the 640 x 480 the program needs"},
    {"Empty", kBackground, [](const char* path) { Write(path, {}); }, kNotABmp},
    {"CutInFileHeader", kLogo, [](const char* path) { Write(path, Cut(Logo(), 10)); }, kCutShort},
    {"CutInInfoHeader", kBackground, [](const char* path) { Write(path, Cut(Background(), 30)); }, kCutShort},
    {"LastPixelByteMissing", kBackground,
     [](const char* path) {
       const Bytes whole = Background();
       Write(path, Cut(whole, whole.size() - 1));
     },
     kCutShort},
    {"WidthZero", kLogo, [](const char* path) { Write(path, With(Logo(), 18, 0)); }, kNotABmp},
    {"HeightZero", kBackground, [](const char* path) { Write(path, With(Background(), 22, 0)); }, kNotABmp},
    {"WidthNegative", kBackground,
     [](const char* path) { Write(path, With(Background(), 18, static_cast<std::uint32_t>(-640))); },
     kNotABmp},
    {"HeightLowestNegative", kLogo, [](const char* path) { Write(path, With(Logo(), 22, 0x80000000u)); },
     kTooLarge},
    {"HugeSidesInFiftyFourBytes", kBackground,
     [](const char* path) { Write(path, With(With(Cut(Background(), 54), 18, 0x7FFFFFFF), 22, 0x7FFFFFFF)); },
     kTooLarge},
    {"RunLengthWiderThanTheCap", kBackground,
     [](const char* path) { Write(path, bmp::EncodeBlankRunLength(platform::kMaxBitmapSide + 1, 480, 0)); },
     kTooLarge},
    {"RunLengthHigherThanTheCap", kLogo,
     [](const char* path) { Write(path, bmp::EncodeBlankRunLength(320, platform::kMaxBitmapSide + 1, 0)); },
     kTooLarge},
    {"BitCount2", kBackground, [](const char* path) { Write(path, With(Background(), 28, 2, 2)); }, kNotABmp},
    {"BitCount64", kLogo, [](const char* path) { Write(path, With(Logo(), 28, 64, 2)); }, kNotABmp},
    // 16-bit bit fields behind a 40-byte header: the three masks (5-6-5) take bytes 54 to
    // 65, so pixels said to start at 54 would begin with the masks.
    {"BitFieldsPixelsOverTheMasks", kBackground,
     [](const char* path) {
       Write(path, With(With(With(With(With(Background(), 28, 16, 2), 30, 3), 54, 0xF800), 58, 0x07E0), 62,
                        0x001F));
     },
     kNotABmp},
    {"Directory", kBackground, [](const char* path) { ASSERT_TRUE(std::filesystem::create_directory(path)); },
     kUnreadable},
    {"NoReadPermission", kLogo,
     [](const char* path) {
       Write(path, Logo());
       std::filesystem::permissions(path, std::filesystem::perms::none);
     },
     kNotPermitted},
};

class BadBitmapFileTest : public ProgramTest, public ::testing::WithParamInterface<BadFile> {
 protected:
  // Expects check, which says what is wrong or nothing, to find nothing wrong. The file
  // that may not be read is checked as nobody when the tests run as root, who reads it
  // whatever its permissions say; nobody may enter the test's folder but not read it.
  void ExpectNothingWrong(const std::function<std::string()>& check) {
    if (std::string(GetParam().name) != "NoReadPermission") {
      EXPECT_EQ(check(), "");
      return;
    }
    std::filesystem::permissions(folder_, std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const int code = testing_support::RunAsOrdinaryUser([&] {
      const std::string wrong = check();
      std::fputs(wrong.c_str(), stdout);
      return wrong.empty() ? 0 : 1;
    });
    if (code < 0)
      GTEST_SKIP() << "running as root, and the user nobody cannot be become: permissions do not apply";
    EXPECT_EQ(code, 0);
  }
};

TEST_P(BadBitmapFileTest, StartupRefusesItWithTheBitmapMessage) {
  const BadFile& c = GetParam();
  if (c.file != kLogo) Write(kLogo, Logo());
  if (c.file != kBackground) Write(kBackground, Background());
  c.make(c.file);

  // Runs the program; says what differs from the refusal, or nothing.
  auto refusal = [&]() -> std::string {
    // A program that starts after all is ended, so that the test fails rather than hangs.
    host().script = [](unsigned call) {
      if (call == 10) platform::DeliverKeyDown(VK_ESCAPE);
    };
    ::testing::internal::CaptureStderr();
    const int code = WinMain(GetModuleHandle(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    std::string wrong;
    if (code != 0) wrong += "exit code " + std::to_string(code) + "\n";
    // The hosts also write the box's text to standard error.
    const std::string expected = "cannot use " + std::string(c.file) + " in " +
                                 std::filesystem::current_path().string() + ": " + c.reason +
                                 "\nAlpha Blending: DDLoadBitmap FAILED\n";
    if (errors != expected) wrong += "standard error:\n" + errors + "instead of:\n" + expected;
    if (host().messageBoxes() != std::vector<std::string>{"Alpha Blending: DDLoadBitmap FAILED"})
      wrong += std::to_string(host().messageBoxes().size()) + " message boxes, not the one\n";
    if (host().presentCount() != 0) wrong += "frames were presented\n";
    const platform::LiveObjects live = platform::CountLiveObjects();
    if (live.directDraws + live.surfaces + live.deviceContexts + live.gdiObjects != 0)
      wrong += "objects are still alive\n";
    return wrong;
  };
  ExpectNothingWrong(refusal);
}

INSTANTIATE_TEST_SUITE_P(Files, BadBitmapFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile>& info) {
                           return std::string(info.param.name);
                         });

// The files no reload can load: all but those holding a picture smaller than start-up
// takes, which a reload stretches over its surface.
std::vector<BadFile> UnloadableFiles() {
  std::vector<BadFile> files;
  for (const BadFile& c : kBadFiles)
    if (!std::strstr(c.reason, "smaller than")) files.push_back(c);
  return files;
}

class BadBitmapReloadTest : public BadBitmapFileTest {};

// A file that went bad after start-up, met when the surfaces were lost: beside the
// reload's debugger line, standard error names the file, its folder and the reason in
// start-up's words.
TEST_P(BadBitmapReloadTest, ReloadAfterALossNamesItBesideTheDebuggerLine) {
  const BadFile& c = GetParam();
  StartProgram();
  UpdateFrame();
  std::filesystem::remove_all(c.file);
  c.make(c.file);

  // Says what differs from the expected lines, or nothing.
  auto reload = [&]() -> std::string {
    platform::InjectFault(platform::DDOperation::BltFast,
                          platform::CallCount(platform::DDOperation::BltFast) + 1, DDERR_SURFACELOST);
    ::testing::internal::CaptureStderr();
    UpdateFrame();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string expected = "handle is null\ncannot use " + std::string(c.file) + " in " +
                                 std::filesystem::current_path().string() + ": " + c.reason + "\n";
    std::string wrong;
    if (errors != expected) wrong += "standard error:\n" + errors + "instead of:\n" + expected;
    if (!host().messageBoxes().empty()) wrong += "a message box was shown\n";
    return wrong;
  };
  ExpectNothingWrong(reload);
}

INSTANTIATE_TEST_SUITE_P(Files, BadBitmapReloadTest, ::testing::ValuesIn(UnloadableFiles()),
                         [](const ::testing::TestParamInfo<BadFile>& info) {
                           return std::string(info.param.name);
                         });

// While one lives, the process can open no file: its soft limit on descriptors is lowered
// to the highest one it has open, and every free one below it is taken.
class NoFileToSpare {
 public:
  NoFileToSpare() {
    getrlimit(RLIMIT_NOFILE, &before_);
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    rlimit lowered = before_;
    lowered.rlim_cur = static_cast<rlim_t>(highest) + 1;
    setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
  }
  ~NoFileToSpare() {
    for (int fd : taken_) close(fd);
    setrlimit(RLIMIT_NOFILE, &before_);
  }
  NoFileToSpare(const NoFileToSpare&) = delete;
  NoFileToSpare& operator=(const NoFileToSpare&) = delete;

 private:
  rlimit before_ = {};
  std::vector<int> taken_;
};

constexpr const char* kTooManyFiles = "it cannot be opened: there are too many open files";

// Start-up refuses the logo for what it is, not as a file that cannot be read. (Standard
// error's capture opens files of its own, so it begins before the descriptors run out and
// is read after.)
TEST_F(ProgramTest, WithNoFileToSpareStartupSaysTooManyOpenFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP()
      << "the sanitizers' checks of the objects made before the pictures need descriptors of their own";
#endif
  WriteBitmaps(TestLogo(), TestBackground());
  ::testing::internal::CaptureStderr();
  int code;
  {
    const NoFileToSpare none;
    code = WinMain(GetModuleHandle(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "cannot use qz_logo.bmp in " + std::filesystem::current_path().string() + ": " + kTooManyFiles +
                "\nAlpha Blending: DDLoadBitmap FAILED\n");
}

// So does a reload after a loss, for both pictures; the frame is given up.
TEST_F(ProgramTest, WithNoFileToSpareAReloadSaysTooManyOpenFiles) {
  StartProgram();
  UpdateFrame();
  platform::InjectFault(platform::DDOperation::BltFast,
                        platform::CallCount(platform::DDOperation::BltFast) + 1, DDERR_SURFACELOST);
  ::testing::internal::CaptureStderr();
  {
    const NoFileToSpare none;
    UpdateFrame();
  }
  const std::string folder = std::filesystem::current_path().string();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "handle is null\ncannot use qz_logo.bmp in " + folder + ": " + kTooManyFiles +
                "\nhandle is null\ncannot use qz_bkgrnd.bmp in " + folder + ": " + kTooManyFiles + "\n");
}

// A logo in 8-bit run-length data (white edges around three bands of colour) and a
// background with its rows top-down: both load with every pixel in its place.
TEST_F(ProgramTest, RunLengthLogoAndTopDownBackgroundAreLoaded) {
  const std::vector<std::uint32_t> palette = {0xFFFFFF, 0xC02000, 0x10A040, 0x2040E0};
  auto logoColour = [&](int x, int y) { return x < 40 || x >= 280 ? palette[0] : palette[1 + y / 80]; };
  Bytes runs;
  for (int row = 0; row < 240; ++row) {  // bottom row first
    const std::uint8_t band = static_cast<std::uint8_t>(1 + (239 - row) / 80);
    runs.insert(runs.end(), {40, 0, 240, band, 40, 0, 0, 0});
  }
  runs.back() = 1;  // the last line's end is the end of the picture
  bmp::Layout logo;
  logo.width = 320;
  logo.height = 240;
  logo.bits = 8;
  logo.compression = 1;
  logo.palette = palette;
  logo.pixels = runs;
  Write(kLogo, bmp::Encode(logo));

  const bmp::Image picture = TestBackground();
  bmp::Layout background;
  background.width = 640;
  background.height = -480;
  background.pixels = bmp::PackRows(640, 480, 24, [&](int x, int row) { return picture.at(x, row); });
  Write(kBackground, bmp::Encode(background));

  ASSERT_EQ(InitApplication(GetModuleHandle(nullptr), SW_SHOWNORMAL), 0);
  auto pixel565 = [&](std::uint32_t rgb) {
    return static_cast<std::uint16_t>(
        platform::ColorToPixel(RGB(rgb >> 16, rgb >> 8, rgb), testing_support::kFormat565));
  };
  for (int y = 0; y < 240; y += 7) {
    for (int x = 0; x < 320; x += 3) {
      ASSERT_EQ(SurfacePixel(logoSurface, x, y), pixel565(logoColour(x, y))) << "logo at " << x << "," << y;
    }
  }
  for (int y = 0; y < 480; y += 5) {
    for (int x = 0; x < 640; x += 3) {
      ASSERT_EQ(SurfacePixel(backgroundSurface, x, y), pixel565(picture.at(x, y)))
          << "background at " << x << "," << y;
    }
  }
}

}  // namespace
