// The lookup of a list's files (iconfiles.h): what a BMP is, DOS's short
// names, names in any case as Wine matches them; and the system's calls
// that the lookup makes (platform.h), on every system's build.

#include "iconfiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform.h"

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// The start of a BMP file whose header after the file's is of header
// bytes, as its first field says.
std::string bmpstart(unsigned header) {
  std::string b = "BM"s + "\x46\x00\x00\x00"s + "\0\0\0\0"s + "\x36\x00\x00\x00"s;
  for (int i = 0; i < 4; i++)
    b += static_cast<char>(header >> (8 * i) & 0xff);
  return b + std::string(header - 4, '\0');
}

bool bmp(const std::string &bytes) {
  return isbmp(reinterpret_cast<const unsigned char *>(bytes.data()),
               static_cast<int>(bytes.size()));
}

TEST(BmpCheck, TakesTheHeadersThatAmiProReads) {
  EXPECT_TRUE(bmp(bmpstart(40)));                // BITMAPINFOHEADER
  EXPECT_TRUE(bmp(bmpstart(12)));                // BITMAPCOREHEADER, OS/2 1.x
  EXPECT_TRUE(bmp(bmpstart(40).substr(0, 18)));  // as much as the check reads
  EXPECT_FALSE(bmp(bmpstart(124)));              // BITMAPV5HEADER: Windows 98's, not 3.1's
  EXPECT_FALSE(bmp(bmpstart(108)));              // BITMAPV4HEADER
  EXPECT_FALSE(bmp(bmpstart(64)));               // OS/2 2.x
  EXPECT_FALSE(bmp(bmpstart(40).substr(0, 17)));  // cut inside the header's size
  EXPECT_FALSE(bmp("bm" + bmpstart(40).substr(2)));  // the mark is in capitals
  EXPECT_FALSE(bmp("BA" + bmpstart(40).substr(2)));  // an OS/2 bitmap array
  EXPECT_FALSE(bmp("This is a text file named test.bmp.\r\n"));
  EXPECT_FALSE(bmp("\x89PNG\r\n\x1a\n"s + std::string(16, '\0')));  // a PNG renamed
  EXPECT_FALSE(bmp(""));
}

TEST(ShortNames, AreEightAndThreeCharacters) {
  const struct {
    const char *name;
    bool isshort;
  } cases[] = {
      {"TEST.BMP", true},      {"ICONS", true},         {"ABCDEFGH.IJK", true},
      {"A", true},             {"A.B", true},           {"NOEXT.", true},
      {".", true},             {"..", true},            {"", true},
      {"ABCDEFGHI.BMP", false},  // nine before the dot
      {"TEST.BMPX", false},      // four after it
      {"A.B.C", false},          // two dots
      {"LONGFOLDERNAME", false},
      {"my icon.bmp", true},  // a blank is no length: DOS finds no such file
  };
  for (const auto &c : cases)
    EXPECT_EQ(isshortname(c.name, static_cast<int>(std::strlen(c.name))), c.isshort)
        << c.name;
  // Judged on its size alone, not up to a zero.
  EXPECT_TRUE(isshortname("ICONS\\TEST.BMP", 5));
}

TEST(FoldedNames, MatchAsWineMatchesThem) {
  const struct {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"icons", "ICONS", true},
      {"Test.Bmp", "tEST.bMP", true},
      {"test.bmp", "test.bm", false},
      {"test.bmp", "test.bmpx", false},
      {"", "", true},
      {"a", "", false},
      {"Caf\xc3\xa9.bmp", "CAF\xc3\x89.BMP", true},   // e acute, E acute
      {"\xc5\x93uvre", "\xc5\x92UVRE", true},         // oe, OE
      {"\xc3\xbf", "\xc5\xb8", true},                 // y diaeresis, its capital
      {"\xc5\xa1", "\xc5\xa0", true},                 // s caron, S caron
      {"\xc5\xbe", "\xc5\xbd", true},                 // z caron, Z caron
      {"\xc4\xba", "\xc4\xb9", true},                 // l acute, L acute: odd capital
      {"\xc4\x81", "\xc4\x80", true},                 // a macron, A macron: even capital
      {"\xc3\x97", "\xc3\xb7", false},                // multiplication, division sign
      {"\xc3\x9f", "SS", false},                      // sharp s is one letter
      {"\xc3\xa9", "e", false},
      {"\xe9", "\xc9", false},    // no UTF-8: each byte matches itself alone
      {"\xe9", "\xe9", true},
      {"a\xff", "A\xff", true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(samefoldedname(c.a, c.b), c.same) << c.a << " and " << c.b;
    EXPECT_EQ(samefoldedname(c.b, c.a), c.same) << c.b << " and " << c.a;
  }
}

// A scratch folder of the test's own, removed after it, its path ending in
// the system's separator as the calls take folders.
class Scratch : public testing::Test {
 protected:
  fs::path dir;
  std::string folder;

  void SetUp() override {
    static int made;
    dir = fs::temp_directory_path() /
          ("tarvix-files-" + std::to_string(getpid()) + "-" + std::to_string(++made));
    fs::remove_all(dir);
    ASSERT_TRUE(fs::create_directory(dir));
    folder = dir.string() + static_cast<char>(fs::path::preferred_separator);
  }
  void TearDown() override { fs::remove_all(dir); }

  void write(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

// What platform_listfolder gave, by name, and how it is to answer.
std::map<std::string, entrykind> listed;
int stopafter = -1;  // answer false after so many names; -1 never

bool note(const char *name, entrykind kind) {
  listed[name] = kind;
  return --stopafter != 0;
}

TEST_F(Scratch, ListsEveryEntryOfAFolderWithItsKind) {
  write(dir / "Test.BMP", "BM");
  write(dir / "b.smm", "");
  fs::create_directory(dir / "Icons");
  listed.clear();
  stopafter = -1;
  ASSERT_EQ(platform_listfolder(folder.c_str(), note), 0);
  const std::map<std::string, entrykind> expected = {
      {"Test.BMP", entry_file}, {"b.smm", entry_file}, {"Icons", entry_folder}};
  EXPECT_EQ(listed, expected);  // no "." or ".."
  // And stops where it is told to.
  listed.clear();
  stopafter = 2;
  ASSERT_EQ(platform_listfolder(folder.c_str(), note), 0);
  EXPECT_EQ(listed.size(), 2u);
  stopafter = -1;
  // A folder that is not there cannot be read.
  listed.clear();
  std::string none = (dir / "none").string() + static_cast<char>(fs::path::preferred_separator);
  EXPECT_EQ(platform_listfolder(none.c_str(), note), -1);
  EXPECT_TRUE(listed.empty());
}

TEST_F(Scratch, TellsWhatAPathIs) {
  write(dir / "file.bmp", "x");
  fs::create_directory(dir / "sub");
  unsigned char id[identitysize];
  EXPECT_EQ(platform_entrykind((dir / "file.bmp").string().c_str(), nullptr), entry_file);
  EXPECT_EQ(platform_entrykind((dir / "sub").string().c_str(), id), entry_folder);
  EXPECT_EQ(platform_entrykind(folder.c_str(), nullptr), entry_folder);
  EXPECT_EQ(platform_entrykind((dir / "none").string().c_str(), id), entry_none);
  EXPECT_EQ(platform_entrykind((dir / "none" / "deeper").string().c_str(), id), entry_none);
}

TEST_F(Scratch, ReadsTheStartOfAFile) {
  write(dir / "a.bmp", bmpstart(40));
  write(dir / "short.bmp", "BM");
  write(dir / "empty.smm", "");
  fs::create_directory(dir / "folder.bmp");
  unsigned char head[bmphead] = {};
  ASSERT_EQ(platform_readhead(folder.c_str(), "a.bmp", head, bmphead), bmphead);
  EXPECT_TRUE(isbmp(head, bmphead));
  EXPECT_EQ(platform_readhead(folder.c_str(), "short.bmp", head, bmphead), 2);
  EXPECT_EQ(platform_readhead(folder.c_str(), "empty.smm", head, 0), 0);
  EXPECT_EQ(platform_readhead(folder.c_str(), "empty.smm", head, bmphead), 0);
  errno = 0;
  EXPECT_EQ(platform_readhead(folder.c_str(), "none.bmp", head, bmphead), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(platform_readhead(folder.c_str(), "folder.bmp", head, bmphead), -1);
  EXPECT_EQ(errno, EISDIR);
  // A folder on the way that is not there, or is a file.
  std::string none = (dir / "none").string() + static_cast<char>(fs::path::preferred_separator);
  errno = 0;
  EXPECT_EQ(platform_readhead(none.c_str(), "a.bmp", head, bmphead), -1);
  EXPECT_EQ(errno, ENOENT);
  std::string file = (dir / "a.bmp").string() + static_cast<char>(fs::path::preferred_separator);
  errno = 0;
  EXPECT_EQ(platform_readhead(file.c_str(), "a.bmp", head, bmphead), -1);
  EXPECT_EQ(errno, ENOENT);
  // The whole path in place of the name, from no folder.
  EXPECT_EQ(platform_readhead("", (dir / "a.bmp").string().c_str(), head, bmphead), bmphead);
  // A second folder after the first, and the first again.
  write(dir / "sub.bmp", "");
  fs::create_directory(dir / "sub");
  write(dir / "sub" / "a.bmp", "BMP");
  std::string sub = (dir / "sub").string() + static_cast<char>(fs::path::preferred_separator);
  EXPECT_EQ(platform_readhead(sub.c_str(), "a.bmp", head, bmphead), 3);
  EXPECT_EQ(platform_readhead(folder.c_str(), "a.bmp", head, bmphead), bmphead);
}

TEST_F(Scratch, MakesFullPathsFromTheCurrentFolder) {
  fs::path before = fs::current_path();
  fs::current_path(dir);
  char here[pathmost], file[pathmost], whole[pathmost], small[3];
  int done = platform_fullpath("", here, sizeof here);
  int relative = platform_fullpath("icons", file, sizeof file);
  int absolute = platform_fullpath(here, whole, sizeof whole);
  errno = 0;
  int toosmall = platform_fullpath("", small, sizeof small);
  int reason = errno;
  fs::current_path(before);
  ASSERT_EQ(done, 0);
  EXPECT_EQ(fs::path(here), fs::path(folder));
  EXPECT_EQ(here[std::strlen(here) - 1], static_cast<char>(fs::path::preferred_separator));
  ASSERT_EQ(relative, 0);
  EXPECT_EQ(std::string(file), folder + "icons");  // opening nothing: it is not there
  ASSERT_EQ(absolute, 0);
  EXPECT_EQ(std::string(whole), folder);
  EXPECT_EQ(toosmall, -1);
  EXPECT_EQ(reason, ERANGE);
}

}  // namespace
