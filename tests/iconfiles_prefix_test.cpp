// The native lookup of a list's files in a Wine prefix (iconfiles.h): a
// Windows path through the prefix's drives, each name in any case; the
// folders' listings read once; and the POSIX calls that it makes beyond
// every system's (links, FIFOs, identities).

#include "iconfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Where lookfile puts the path as Ami Pro looks for it.
char lookshown[lookpathmost];

const std::string bmp = "BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s + std::string(52, '\0');

void write(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A Wine prefix of the test's own, as wineboot makes one: dosdevices with
// c: for drive_c and z: for the root, and an Ami Pro folder in drive_c
// whose files' names are in other cases than the lists write them.
class Prefix : public testing::Test {
 protected:
  fs::path scratch, prefix, amipro;

  void SetUp() override {
    static int made;
    scratch = fs::temp_directory_path() /
              ("tarvix-prefix-" + std::to_string(getpid()) + "-" + std::to_string(++made));
    fs::remove_all(scratch);
    prefix = scratch / "wine";
    amipro = prefix / "drive_c" / "AmiPro";
    fs::create_directories(prefix / "dosdevices");
    fs::create_directories(amipro / "Icons");
    fs::create_directories(amipro / "MACROS");
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
    write(amipro / "AMIICONS.TBL", "");
    write(amipro / "Icons" / "Test.BMP", bmp);
    write(amipro / "Icons" / "notes.bmp", "This is a text file named notes.bmp.\r\n");
    write(amipro / "Icons" / "Caf\xc3\x89.bmp", bmp);
    write(amipro / "MACROS" / "MY.SMM", "");
  }
  void TearDown() override { fs::remove_all(scratch); }

  // The table's folder, as platform_realfile gives it.
  std::string tablefolder() const { return amipro.string() + "/"; }
};

struct Look {
  const char *field;
  bool bitmap;
  lookfound found;
  std::string looked;  // from the prefix, or "" where nothing was found
  std::string shown;
};

TEST_F(Prefix, LooksWhereAmiProLooks) {
  ASSERT_EQ(lookstart(tablefolder().c_str()), look_prefix);
  const std::string c = "dosdevices/c:/AmiPro/";
  const Look cases[] = {
      {"c:\\amipro\\icons\\test.bmp", true, found, c + "Icons/Test.BMP",
       "c:\\amipro\\icons\\test.bmp"},
      {"C:/AMIPRO/ICONS/TEST.BMP", true, found, c + "Icons/Test.BMP", "C:/AMIPRO/ICONS/TEST.BMP"},
      // A path with no drive from the Ami Pro folder, as its drive shows it.
      {"icons\\TEST.bmp", true, found, "drive_c/AmiPro/Icons/Test.BMP",
       "C:\\AmiPro\\icons\\TEST.bmp"},
      {"\\amipro\\icons\\test.bmp", true, found, c + "Icons/Test.BMP",
       "C:\\amipro\\icons\\test.bmp"},
      {"c:icons\\test.bmp", true, found, "drive_c/AmiPro/Icons/Test.BMP", "c:icons\\test.bmp"},
      // A text file named .bmp; a macro's file before its call's '!'.
      {"c:\\amipro\\icons\\notes.bmp", true, found_notbmp, c + "Icons/notes.bmp",
       "c:\\amipro\\icons\\notes.bmp"},
      {"c:\\amipro\\macros\\my.smm!do(\"Hi!\")", false, found, c + "MACROS/MY.SMM",
       "c:\\amipro\\macros\\my.smm"},
      {"c:\\amipro\\macros\\my.smm", false, found, c + "MACROS/MY.SMM",
       "c:\\amipro\\macros\\my.smm"},
      // A macro's file is not judged as a bitmap.
      {"c:\\amipro\\icons\\notes.bmp", false, found, c + "Icons/notes.bmp",
       "c:\\amipro\\icons\\notes.bmp"},
      // What is not there.
      {"c:\\amipro\\icons\\gone.bmp", true, found_missing, "", "c:\\amipro\\icons\\gone.bmp"},
      {"c:\\amipro\\gone\\test.bmp", true, found_missing, "", "c:\\amipro\\gone\\test.bmp"},
      {"c:\\amipro\\icons", true, found_missing, "", "c:\\amipro\\icons"},  // a folder
      {"c:\\amipro\\icons\\test.bmp\\x.bmp", true, found_missing, "",
       "c:\\amipro\\icons\\test.bmp\\x.bmp"},
      {"c:\\amipro\\icons\\", true, found_missing, "", "c:\\amipro\\icons\\"},
      {"q:\\amipro\\icons\\test.bmp", true, found_missing, "", "q:\\amipro\\icons\\test.bmp"},
      {"c:\\amipro\\macros\\gone.smm!do()", false, found_missing, "",
       "c:\\amipro\\macros\\gone.smm"},
      // "." and "..", which lead no higher than the drive's root.
      {"c:\\amipro\\icons\\..\\icons\\.\\test.bmp", true, found, c + "Icons/Test.BMP",
       "c:\\amipro\\icons\\..\\icons\\.\\test.bmp"},
      {"c:\\..\\..\\amipro\\icons\\test.bmp", true, found, c + "Icons/Test.BMP",
       "c:\\..\\..\\amipro\\icons\\test.bmp"},
      {"..\\..\\..\\AmiPro\\Icons\\Test.BMP", true, found, "drive_c/AmiPro/Icons/Test.BMP",
       "C:\\AmiPro\\..\\..\\..\\AmiPro\\Icons\\Test.BMP"},
      {"c:\\amipro\\\\icons\\test.bmp", true, found, c + "Icons/Test.BMP",
       "c:\\amipro\\\\icons\\test.bmp"},
      // Windows-1252, in UTF-8 on the disk, in any case.
      {"c:\\amipro\\icons\\caf\xe9.bmp", true, found, c + "Icons/Caf\xc3\x89.bmp",
       "c:\\amipro\\icons\\caf\xc3\xa9.bmp"},
      // A server's share is no drive of the prefix.
      {"\\\\server\\share\\test.bmp", true, found_unlooked, "", "\\\\server\\share\\test.bmp"},
  };
  for (const Look &l : cases) {
    SCOPED_TRACE(l.field);
    EXPECT_EQ(lookfile(l.field, static_cast<int>(std::strlen(l.field)), l.bitmap, lookshown), l.found);
    EXPECT_EQ(looked, l.looked.empty() ? "" : prefix.string() + "/" + l.looked);
    EXPECT_EQ(std::string(lookshown), l.shown);
  }
  // The field's size bounds it, not a zero.
  EXPECT_EQ(lookfile("c:\\amipro\\icons\\test.bmpXYZ", 24, true, lookshown), found);
}

TEST_F(Prefix, TakesTheNameAsWrittenBeforeAnotherCase) {
  write(amipro / "Icons" / "test.bmp", "not a bitmap, in the list's own case");
  ASSERT_EQ(lookstart(tablefolder().c_str()), look_prefix);
  EXPECT_EQ(lookfile("c:\\amipro\\icons\\test.bmp", 24, true, lookshown), found_notbmp);
  EXPECT_EQ(looked, prefix.string() + "/dosdevices/c:/AmiPro/Icons/test.bmp");
  EXPECT_EQ(lookfile("c:\\amipro\\icons\\Test.BMP", 24, true, lookshown), found);
  EXPECT_EQ(looked, prefix.string() + "/dosdevices/c:/AmiPro/Icons/Test.BMP");
  // Neither: the first of them in the folder's order.
  EXPECT_NE(lookfile("c:\\amipro\\icons\\TEST.bmp", 24, true, lookshown), found_missing);
}

TEST_F(Prefix, FindsTheTablesDriveThroughAnyLink) {
  // The table reached through another drive's letter for the same folder,
  // and through z:, the root.
  fs::create_directory_symlink("../drive_c/AmiPro", prefix / "dosdevices" / "d:");
  ASSERT_EQ(lookstart(tablefolder().c_str()), look_prefix);
  EXPECT_EQ(lookfile("\\icons\\test.bmp", 15, true, lookshown), found);  // d:'s root
  EXPECT_EQ(std::string(lookshown), "D:\\icons\\test.bmp");
  EXPECT_EQ(lookfile("test.bmp", 8, true, lookshown), found_missing);
  EXPECT_EQ(std::string(lookshown), "D:\\test.bmp");
  fs::remove(prefix / "dosdevices" / "d:");
  fs::remove(prefix / "dosdevices" / "c:");
  ASSERT_EQ(lookstart(tablefolder().c_str()), look_prefix);
  EXPECT_EQ(lookfile("icons\\test.bmp", 14, true, lookshown), found);
  std::string windows = amipro.string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  EXPECT_EQ(std::string(lookshown), "Z:" + windows + "\\icons\\test.bmp");
  EXPECT_EQ(lookfile("c:\\amipro\\icons\\test.bmp", 24, true, lookshown), found_missing);  // no c:
  // No drive leads to the table's folder: a path with a root and no drive
  // has none to be looked for on; one without a root is the folder's.
  fs::remove(prefix / "dosdevices" / "z:");
  ASSERT_EQ(lookstart(tablefolder().c_str()), look_prefix);
  EXPECT_EQ(lookfile("\\amipro\\icons\\test.bmp", 23, true, lookshown), found_unlooked);
  EXPECT_EQ(lookfile("icons\\test.bmp", 14, true, lookshown), found);
  EXPECT_EQ(std::string(lookshown), "icons\\test.bmp");
}

TEST_F(Prefix, FindsThePrefixFromAFolderDeepInIt) {
  fs::create_directories(amipro / "a" / "b");
  ASSERT_EQ(lookstart((amipro / "a" / "b").string().append("/").c_str()), look_prefix);
  EXPECT_EQ(lookfile("c:\\amipro\\icons\\test.bmp", 24, true, lookshown), found);
  EXPECT_EQ(lookfile("..\\..\\icons\\test.bmp", 20, true, lookshown), found);
  // The current folder, where the table's is.
  fs::path before = fs::current_path();
  fs::current_path(amipro);
  lookplace place = lookstart("");
  lookfound got = lookfile("icons\\test.bmp", 14, true, lookshown);
  std::string where = looked;
  fs::current_path(before);
  EXPECT_EQ(place, look_prefix);
  EXPECT_EQ(got, found);
  EXPECT_EQ(where, fs::canonical(amipro).string() + "/Icons/Test.BMP");
}

TEST_F(Prefix, LooksNowhereOutsideAPrefix) {
  fs::create_directories(scratch / "plain" / "icons");
  write(scratch / "plain" / "icons" / "test.bmp", bmp);
  ASSERT_EQ(lookstart((scratch / "plain").string().append("/").c_str()), look_nowhere);
  EXPECT_EQ(lookfile("icons\\test.bmp", 14, true, lookshown), found_unlooked);
  EXPECT_EQ(std::string(lookshown), "");
  EXPECT_EQ(std::string(looked), "");
  EXPECT_EQ(foldersread, 0);
  // A file named dosdevices makes no prefix.
  write(scratch / "dosdevices", "");
  EXPECT_EQ(lookstart((scratch / "plain").string().append("/").c_str()), look_nowhere);
}

TEST_F(Prefix, ReadsEachFolderOnce) {
  for (int i = 0; i < 300; i++) {
    write(amipro / "Icons" / ("ICON" + std::to_string(i) + ".BMP"), bmp);
    write(amipro / "MACROS" / ("icon" + std::to_string(i) + ".smm"), "");
  }
  ASSERT_EQ(lookstart(tablefolder().c_str()), look_prefix);
  long before = foldersread;  // the prefix's dosdevices are not read again
  for (int i = 0; i < 300; i++) {
    std::string b = "c:\\amipro\\icons\\icon" + std::to_string(i) + ".bmp";
    std::string m = "C:\\AmiPro\\Macros\\ICON" + std::to_string(i) + ".SMM!run()";
    ASSERT_EQ(lookfile(b.c_str(), static_cast<int>(b.size()), true, lookshown), found) << b;
    ASSERT_EQ(lookfile(m.c_str(), static_cast<int>(m.size()), false, lookshown), found) << m;
    // A relative path to the same folders, and one that is not there.
    std::string r = "icons\\icon" + std::to_string(i) + ".bmp";
    ASSERT_EQ(lookfile(r.c_str(), static_cast<int>(r.size()), true, lookshown), found) << r;
    std::string g = "c:\\amipro\\icons\\gone" + std::to_string(i) + ".bmp";
    ASSERT_EQ(lookfile(g.c_str(), static_cast<int>(g.size()), true, lookshown), found_missing) << g;
  }
  // c:'s root, AmiPro through c:, its Icons and MACROS; AmiPro as the
  // table's folder and its Icons.
  EXPECT_EQ(foldersread - before, 6);
  // lookstart forgets them.
  ASSERT_EQ(lookstart(tablefolder().c_str()), look_prefix);
  EXPECT_EQ(foldersread, 0);
  EXPECT_EQ(lookfile("c:\\amipro\\icons\\icon7.bmp", 25, true, lookshown), found);
  EXPECT_EQ(foldersread, 3);
}

// The first bytes of headsmost bitmaps a list, and no more: a list of
// thousands of icons costs no file's opening each.
TEST_F(Prefix, JudgesTheFirstBitmapsOfAListByTheirBytes) {
  for (int i = 0; i <= headsmost; i++)
    write(amipro / "Icons" / ("T" + std::to_string(i) + ".BMP"), "a text file");
  for (int pass = 0; pass < 2; pass++) {  // lookstart begins the count again
    ASSERT_EQ(lookstart(tablefolder().c_str()), look_prefix);
    for (int i = 0; i <= headsmost; i++) {
      std::string b = "c:\\amipro\\icons\\t" + std::to_string(i) + ".bmp";
      EXPECT_EQ(lookfile(b.c_str(), static_cast<int>(b.size()), true, lookshown),
                i < headsmost ? found_notbmp : found)
          << b;
    }
  }
}

TEST_F(Prefix, SeesTheFolderAsItIsWhenTheListStarts) {
  ASSERT_EQ(lookstart(tablefolder().c_str()), look_prefix);
  EXPECT_EQ(lookfile("c:\\amipro\\icons\\new.bmp", 23, true, lookshown), found_missing);
  write(amipro / "Icons" / "NEW.BMP", bmp);
  // Kept as it was read, for the rest of the list.
  EXPECT_EQ(lookfile("c:\\amipro\\icons\\new.bmp", 23, true, lookshown), found_missing);
  ASSERT_EQ(lookstart(tablefolder().c_str()), look_prefix);
  EXPECT_EQ(lookfile("c:\\amipro\\icons\\new.bmp", 23, true, lookshown), found);
}

// What platform_listfolder gave, by name.
std::map<std::string, entrykind> listed;

bool note(const char *name, entrykind kind) {
  listed[name] = kind;
  return true;
}

TEST(PosixCalls, FollowLinksAndTellFifos) {
  fs::path dir = fs::temp_directory_path() / ("tarvix-posixcalls-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  write(dir / "file", "BMfile");
  fs::create_symlink("file", dir / "tofile");
  fs::create_directory_symlink("folder", dir / "tofolder");
  fs::create_symlink("none", dir / "dangling");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  listed.clear();
  std::string folder = dir.string() + "/";
  ASSERT_EQ(platform_listfolder(folder.c_str(), note), 0);
  const std::map<std::string, entrykind> expected = {
      {"folder", entry_folder}, {"file", entry_file},    {"tofile", entry_file},
      {"tofolder", entry_folder}, {"dangling", entry_none}, {"fifo", entry_other}};
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(platform_entrykind((dir / "tofile").c_str(), nullptr), entry_file);
  EXPECT_EQ(platform_entrykind((dir / "dangling").c_str(), nullptr), entry_none);
  EXPECT_EQ(platform_entrykind((dir / "fifo").c_str(), nullptr), entry_other);
  // One folder's identity, through a link or not; another's differs.
  unsigned char a[identitysize], b[identitysize], other[identitysize];
  ASSERT_EQ(platform_entrykind((dir / "folder").c_str(), a), entry_folder);
  ASSERT_EQ(platform_entrykind((dir / "tofolder/").c_str(), b), entry_folder);
  ASSERT_EQ(platform_entrykind(folder.c_str(), other), entry_folder);
  EXPECT_EQ(std::memcmp(a, b, identitysize), 0);
  EXPECT_NE(std::memcmp(a, other, identitysize), 0);
  EXPECT_EQ(a[0], identity_posix);
  // A FIFO is not read, so that nothing waits for a writer.
  unsigned char head[bmphead];
  errno = 0;
  EXPECT_EQ(platform_readhead(folder.c_str(), "fifo", head, bmphead), -1);
  EXPECT_EQ(errno, ENODEV);
  EXPECT_EQ(platform_readhead(folder.c_str(), "tofile", head, bmphead), 6);
  errno = 0;
  EXPECT_EQ(platform_readhead(folder.c_str(), "dangling", head, bmphead), -1);
  EXPECT_EQ(errno, ENOENT);
  // A folder that may be entered but not read, for a user held to the
  // permission bits.
  if (geteuid() != 0) {
    fs::permissions(dir / "folder", fs::perms::owner_exec);
    listed.clear();
    EXPECT_EQ(platform_listfolder((dir / "folder/").c_str(), note), -1);
    fs::permissions(dir / "folder", fs::perms::owner_all);
  }
  fs::remove_all(dir);
  EXPECT_EQ(platform_listpaths(), listpaths_foreign);
  EXPECT_EQ(platform_namecodepage(), 65001);
}

}  // namespace
