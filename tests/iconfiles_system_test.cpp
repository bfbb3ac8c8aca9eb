// The lookup of a list's files on Windows (iconfiles.h): the paths as they
// are written, through the system's own drives, a path with no drive from
// the current folder.

#include "iconfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <process.h>

#include "platform.h"

namespace fs = std::filesystem;

namespace {

// Where lookfile puts the path as Ami Pro looks for it.
char lookshown[lookpathmost];

const std::string bmp = std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x0c\0\0\0", 18) +
                        std::string(12, '\0');

class System : public testing::Test {
 protected:
  fs::path dir, before;
  std::string current;  // the current folder, as the system names it

  void SetUp() override {
    // As a run starts: on Windows NT, names in UTF-8 through the wide calls.
    static bool started;
    if (!started) {
      static char name[] = "unit_tests";
      static char *args[] = {name, nullptr};
      int argc = 1;
      char **argv = args;
      platform_start(&argc, &argv);
      started = true;
    }
    dir = fs::temp_directory_path() / ("tarvix-system-" + std::to_string(_getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Icons");
    fs::create_directories(dir / "macros");
    std::ofstream(dir / "Icons" / "Test.BMP", std::ios::binary) << bmp;
    std::ofstream(dir / "Icons" / "a long name.bmp", std::ios::binary) << bmp;
    std::ofstream(dir / "Icons" / "notes.bmp", std::ios::binary) << "text";
    std::ofstream(dir / "Icons" / fs::u8path("caf\xc3\xa9.bmp"), std::ios::binary) << bmp;
    std::ofstream(dir / "macros" / "my.smm", std::ios::binary) << "";
    before = fs::current_path();
    fs::current_path(dir);
    char path[pathmost];
    ASSERT_EQ(platform_fullpath("", path, sizeof path), 0);
    current = path;
  }
  void TearDown() override {
    fs::current_path(before);
    fs::remove_all(dir);
  }
  lookfound look(const std::string &field, bool bitmap = true) {
    return lookfile(field.c_str(), static_cast<int>(field.size()), bitmap, lookshown);
  }
};

TEST_F(System, LooksThroughTheSystemsDrives) {
  ASSERT_EQ(lookstart(""), look_system);
  EXPECT_EQ(look("icons\\test.bmp"), found);
  EXPECT_EQ(std::string(looked), current + "icons\\test.bmp");
  EXPECT_EQ(std::string(lookshown), current + "icons\\test.bmp");
  EXPECT_EQ(look("Icons\\A LONG NAME.BMP"), found);  // Windows' long names
  EXPECT_EQ(look("icons\\caf\xe9.bmp"), found);       // Windows-1252
  EXPECT_EQ(look("icons\\notes.bmp"), found_notbmp);
  EXPECT_EQ(look("icons\\notes.bmp", false), found);
  EXPECT_EQ(look("macros\\my.smm!do(\"Hi!\")", false), found);
  EXPECT_EQ(std::string(lookshown), current + "macros\\my.smm");
  EXPECT_EQ(look("icons\\gone.bmp"), found_missing);
  EXPECT_EQ(std::string(looked), "");
  EXPECT_EQ(look("gone\\test.bmp"), found_missing);
  EXPECT_EQ(look("icons"), found_missing);  // a folder
  // A path with a drive, and one with a root alone behind the current
  // folder's drive.
  std::string whole = current + "Icons\\Test.BMP";
  EXPECT_EQ(look(whole), found);
  EXPECT_EQ(std::string(lookshown), whole);
  EXPECT_EQ(look(whole.substr(2)), found);
  EXPECT_EQ(std::string(lookshown), whole);
  EXPECT_EQ(platform_listpaths(), listpaths_own);
  EXPECT_EQ(platform_namecodepage(), 65001);  // Wine is Windows NT
}

}  // namespace
