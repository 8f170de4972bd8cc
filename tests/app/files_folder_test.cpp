// The folder the pictures are read from when the process entry names one: the pictures
// there are used, not those of the current folder; a folder or a file that is not there
// ends start-up with the bitmap step's message, standard error naming the folder, the
// reason and then, where the entry gave one, the hint where the demo's own pictures are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/api/kernel.h"
#include "platform/api/window.h"
#include "platform/host/host.h"
#include "tests/support/program_fixture.h"

namespace {

using testing_support::ProgramTest;
using testing_support::TestBackground;
using testing_support::TestLogo;

constexpr const char* kHint = "the demo's own pictures are in /somewhere: alphablend --pictures /somewhere";

struct FolderCase {
  const char* name;
  const char* folder;    // the folder named, below the test's folder ("": none named)
  const char* pictures;  // where the two pictures are written, below the test's folder
  const char* hint;      // the hint set, or null
  // What standard error says about the logo, after "cannot use qz_logo.bmp in <folder>: ";
  // null when start-up succeeds.
  const char* reason;
  bool hinted;  // the hint follows the reason
};

void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

const FolderCase kCases[] = {
    {"NamedFolderIsRead", "pictures", "pictures", kHint, nullptr, false},
    {"CurrentFolderUnlessNamed", "", ".", kHint, nullptr, false},
    {"NamedFolderMissing", "missing", ".", kHint, "there is no such folder", true},
    {"NamedFolderIsAFile", "qz_bkgrnd.bmp", ".", kHint, "there is no such folder", true},
    {"PicturesNotInTheNamedFolder", "empty", ".", kHint, "there is no such file", true},
    {"NotFoundWithoutAHint", "missing", ".", nullptr, "there is no such folder", false},
    {"UnusableFileGetsNoHint", "bad", ".", kHint, "the file ends before the picture its headers describe",
     false},
};

class FilesFolderTest : public ProgramTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FilesFolderTest, PicturesComeFromTheNamedFolder) {
  const FolderCase& c = GetParam();
  std::filesystem::create_directories(folder_ / c.pictures);
  std::filesystem::create_directories(folder_ / "empty");
  std::filesystem::create_directories(folder_ / "bad");
  ASSERT_TRUE(bmp::WriteFile24((folder_ / c.pictures / "qz_logo.bmp").string(), TestLogo()));
  ASSERT_TRUE(bmp::WriteFile24((folder_ / c.pictures / "qz_bkgrnd.bmp").string(), TestBackground()));
  ASSERT_TRUE(bmp::WriteBytes((folder_ / "bad" / "qz_logo.bmp").string(), {'B', 'M', 0}));
  const std::string named = *c.folder ? (folder_ / c.folder).string() : "";
  platform::SetFilesFolder(named);
  if (c.hint) platform::SetMissingFileHint(c.hint);

  // A program that starts is ended by Escape after a few frames.
  host().script = [](unsigned call) {
    if (call == 10) platform::DeliverKeyDown(VK_ESCAPE);
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(GetModuleHandle(nullptr), nullptr, nullptr, SW_SHOWNORMAL), 0);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  if (!c.reason) {
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(host().messageBoxes().empty());
    EXPECT_GT(host().presentCount(), 0u);
    return;
  }
  const std::string shownFolder = *c.folder ? named : folder_.string();
  const std::string expected = "cannot use qz_logo.bmp in " + shownFolder + ": " + c.reason + "\n" +
                               (c.hinted ? std::string(kHint) + "\n" : "") +
                               "Alpha Blending: DDLoadBitmap FAILED\n";
  EXPECT_EQ(errors, expected);
  EXPECT_EQ(host().messageBoxes(), std::vector<std::string>{"Alpha Blending: DDLoadBitmap FAILED"});
  EXPECT_EQ(host().presentCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Folders, FilesFolderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FolderCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
