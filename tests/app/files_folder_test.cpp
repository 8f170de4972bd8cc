// The folder the pictures are read from when the process entry names one: the pictures
// there are used, not those of the current folder; a picture missing there is read from
// the installed pictures' folder, which standard error names; a folder or a file that is
// in neither ends start-up with the bitmap step's message, standard error naming the
// folder, the reason and then, where the entry gave one, the hint where the demo's own
// pictures are.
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
  const char* folder;     // the folder named, below the test's folder ("": none named)
  const char* pictures;   // where the two pictures are written, below the test's folder
  const char* hint;       // the hint set, or null
  const char* installed;  // the installed pictures' folder set, below the test's folder, or null
  // What standard error says about the logo, after "cannot use qz_logo.bmp in <folder>: ";
  // null when start-up succeeds.
  const char* reason;
  bool hinted;  // the hint follows the reason
};

void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

const FolderCase kCases[] = {
    {"NamedFolderIsRead", "pictures", "pictures", kHint, nullptr, nullptr, false},
    {"CurrentFolderUnlessNamed", "", ".", kHint, nullptr, nullptr, false},
    {"NamedFolderMissing", "missing", ".", kHint, nullptr, "there is no such folder", true},
    {"NamedFolderIsAFile", "qz_bkgrnd.bmp", ".", kHint, nullptr, "that is not a folder", false},
    {"PicturesNotInTheNamedFolder", "empty", ".", kHint, nullptr, "there is no such file", true},
    {"NotFoundWithoutAHint", "missing", ".", nullptr, nullptr, "there is no such folder", false},
    {"UnusableFileGetsNoHint", "bad", ".", kHint, nullptr,
     "the file ends before the picture its headers describe", false},
    {"InstalledPicturesWhereTheFolderLacksThem", "empty", "pictures", kHint, "pictures", nullptr, false},
    {"InstalledPicturesWhereTheFolderIsMissing", "missing", "pictures", kHint, "pictures", nullptr, false},
    {"NotInTheInstalledFolderEither", "empty", "pictures", kHint, "empty", "there is no such file", true},
    {"AnUnusableFileIsNotLookedForElsewhere", "bad", "pictures", kHint, "pictures",
     "the file ends before the picture its headers describe", false},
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
  const std::string installed = c.installed ? (folder_ / c.installed).string() : "";
  platform::SetInstalledFilesFolder(installed);

  // A program that starts is ended by Escape after a few frames.
  host().script = [](unsigned call) {
    if (call == 10) platform::DeliverKeyDown(VK_ESCAPE);
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(GetModuleHandle(nullptr), nullptr, nullptr, SW_SHOWNORMAL), 0);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  const std::string shownFolder = *c.folder ? named : folder_.string();
  if (!c.reason) {
    std::string read;
    if (c.installed) {
      for (const char* name : {"qz_logo.bmp", "qz_bkgrnd.bmp"})
        read += std::string(name) + " is not in " + shownFolder + ": read the installed one in " + installed +
                "\n";
    }
    EXPECT_EQ(errors, read);
    EXPECT_TRUE(host().messageBoxes().empty());
    EXPECT_GT(host().presentCount(), 0u);
    return;
  }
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
