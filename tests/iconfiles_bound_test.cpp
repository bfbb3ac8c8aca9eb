// The lookup's listings past their bound (iconfiles.h): built with room
// for 16 names (TARVIX_LOOKNAMES), so that a folder of a few dozen files
// does not fit, and two small ones do not fit side by side. Every file is
// still found as it is; only the folders are read more often.

#include "iconfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Where lookfile puts the path as Ami Pro looks for it.
char lookshown[lookpathmost];

static_assert(looknames == 16, "this test is built with room for 16 names");

const std::string bmp = std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18);

class Bound : public testing::Test {
 protected:
  fs::path scratch, amipro;

  void SetUp() override {
    scratch = fs::temp_directory_path() / ("tarvix-bound-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    amipro = scratch / "drive_c" / "amipro";
    fs::create_directories(scratch / "dosdevices");
    fs::create_directories(amipro);
    fs::create_directory_symlink("../drive_c", scratch / "dosdevices" / "c:");
  }
  void TearDown() override { fs::remove_all(scratch); }

  void files(const fs::path &folder, int count, const std::string &bytes) {
    fs::create_directories(folder);
    for (int i = 0; i < count; i++)
      std::ofstream(folder / ("ICON" + std::to_string(i) + ".BMP"), std::ios::binary) << bytes;
  }
  lookfound look(const std::string &path) {
    return lookfile(path.c_str(), static_cast<int>(path.size()), true, lookshown);
  }
};

TEST_F(Bound, FindsEveryFileOfAFolderTooBigForTheListings) {
  files(amipro / "Icons", 40, bmp);
  std::ofstream(amipro / "Icons" / "icon7.bmp", std::ios::binary) << "no bitmap";
  ASSERT_EQ(lookstart((amipro.string() + "/").c_str()), look_prefix);
  for (int i = 0; i < 40; i++) {
    std::string name = "icon" + std::to_string(i) + ".bmp";
    // The name in another case; for icon 7, as written.
    EXPECT_EQ(look("c:\\amipro\\icons\\" + name), i == 7 ? found_notbmp : found) << name;
    EXPECT_EQ(std::string(looked), (scratch / "dosdevices/c:/amipro/Icons").string() + "/" +
                                       (i == 7 ? name : "ICON" + std::to_string(i) + ".BMP"));
  }
  // Of two spellings, each the one written; neither, the first listed.
  EXPECT_EQ(look("c:\\amipro\\icons\\ICON7.BMP"), found);
  EXPECT_EQ(look("c:\\amipro\\icons\\icon7.bmp"), found_notbmp);
  EXPECT_NE(look("c:\\amipro\\icons\\Icon7.Bmp"), found_missing);
  EXPECT_EQ(look("c:\\amipro\\icons\\icon40.bmp"), found_missing);
  // Read again for each name; the folders on its way fit.
  EXPECT_GE(foldersread, 41);
}

TEST_F(Bound, ForgetsTheListingsWhereTwoFoldersDoNotFitSideBySide) {
  files(amipro / "a", 10, bmp);
  files(amipro / "b", 10, "not one");
  ASSERT_EQ(lookstart((amipro.string() + "/").c_str()), look_prefix);
  for (int i = 0; i < 10; i++) {
    std::string name = "\\icon" + std::to_string(i) + ".bmp";
    ASSERT_EQ(look("c:\\amipro\\a" + name), found) << name;
    ASSERT_EQ(look("c:\\amipro\\b" + name), found_notbmp) << name;
    ASSERT_EQ(look("c:\\amipro\\a\\none.bmp"), found_missing);
  }
  // The folders of a path read again once the other's put them out: at
  // most each of the three once for a path.
  EXPECT_GT(foldersread, 4);
  EXPECT_LE(foldersread, 3 * 30);
}

}  // namespace
