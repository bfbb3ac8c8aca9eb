// Runs the built tarvix in a scratch folder on made-up tables and lists,
// and checks its output, its exit status and every byte of the table.

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "testfile.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

const std::string banner = "Tarvix v1.0 by Velderan\n\n";
const std::string unchanged = "AMIICONS.TBL was not changed.\n";

const std::string usage =
    "Add ready-made smarticons to Ami Pro without using the built-in editor.\n"
    "\n"
    "Syntax:\n"
    "TARVIX filename\n"
    "\n"
    "The filename you specify is a list of all smarticons to be added. It should be\n"
    "a simple text file. The first line will contain the number of icons. After\n"
    "that you need three lines per icon:\n"
    "\n"
    "1. Icon bitmap file and path (i.e. \"c:\\amipro\\icons\\test.bmp\")\n"
    "2. Icon macro and path (i.e. \"c:\\amipro\\icons\\test.smm\")\n"
    "3. Icon description (i.e. \"Test icon\")\n"
    "\n"
    "Tarvix must be run from the main Ami Pro directory (usually c:\\amipro) to work\n"
    "properly.\n"
    "\n";

const std::string listhelp =
    "A list file is a text file and should look something like this:\n"
    "\n"
    "2  <- number of icons\n"
    "c:\\amipro\\icons\\test.bmp  <- bitmap file for first icon\n"
    "c:\\amipro\\macros\\test.smm  <- macro filename for first icon\n"
    "Test icon  <- description of first icon\n"
    "c:\\amipro\\icons\\myicon.bmp  <- bitmap file for second icon\n"
    "c:\\amipro\\macros\\myicon.smm!do(\"Hi.\")  <- macro for second icon\n"
    "My icon that says \"hi\" <- description of second icon\n"
    "\n"
    "You should not use blank lines to separate the icon information.\n";

const std::string notable =
    "Could not find AMIICONS.TBL.\n"
    "Make sure you are in the Ami Pro directory when you run this program.\n";

struct Result {
  int status = -1;  // the exit status, or -1 if it did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

#if defined(_WIN32)

// A tarvix started in the background.
struct Child {
  HANDLE process = nullptr;
  HANDLE out = nullptr;
  HANDLE err = nullptr;
};

std::string drain(HANDLE pipe) {
  std::string all;
  char chunk[4096];
  DWORD n;
  while (ReadFile(pipe, chunk, sizeof chunk, &n, nullptr) && n > 0)
    all.append(chunk, n);
  CloseHandle(pipe);
  return all;
}

// The program's path as Windows sees it; under Wine the host's files are
// on drive Z:.
std::string programpath() {
  std::string path = TARVIX;
  if (!path.empty() && path[0] == '/')
    path = "Z:" + path;
  for (char &c : path)
    if (c == '/')
      c = '\\';
  return path;
}

// Text-mode output ends its lines in CR LF; gives them back as LF, and
// marks a line that ended in LF alone so that no comparison matches.
std::string fromtextmode(const std::string &text) {
  std::string lines;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
      lines += "<LF without CR>";
    lines += text[i];
  }
  return lines;
}

Child starttarvix(const fs::path &dir, const std::vector<std::string> &args,
                  unsigned long long fsizelimit = 0) {
  Child c;
  if (fsizelimit != 0)
    return c;  // not to be had on Windows
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE outw, errw;
  if (!CreatePipe(&c.out, &outw, &inherit, 0) ||
      !CreatePipe(&c.err, &errw, &inherit, 0))
    return c;
  SetHandleInformation(c.out, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(c.err, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nul;
  start.hStdOutput = outw;
  start.hStdError = errw;
  std::string command = "\"" + programpath() + "\"";
  for (const std::string &a : args)
    command += " \"" + a + "\"";
  PROCESS_INFORMATION started;
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                     nullptr, dir.string().c_str(), &start, &started)) {
    c.process = started.hProcess;
    CloseHandle(started.hThread);
  }
  CloseHandle(outw);
  CloseHandle(errw);
  CloseHandle(nul);
  return c;
}

// Waits for a started tarvix to end and collects what it printed.
Result collect(const Child &c) {
  Result r;
  if (c.out != nullptr)
    r.out = fromtextmode(drain(c.out));
  if (c.err != nullptr)
    r.err = drain(c.err);
  if (c.process == nullptr)
    return r;
  DWORD status;
  WaitForSingleObject(c.process, INFINITE);
  if (GetExitCodeProcess(c.process, &status))
    r.status = static_cast<int>(status);
  CloseHandle(c.process);
  return r;
}

// Takes the table's lock as a run of tarvix does: one byte far beyond the
// end of the file. Returns the handle that holds it, or nolock.
const HANDLE nolock = nullptr;
HANDLE locktable(const fs::path &path) {
  HANDLE file = CreateFileA(path.string().c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return nullptr;
  OVERLAPPED where = {};
  where.OffsetHigh = 0x40000000;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where)) {
    CloseHandle(file);
    return nullptr;
  }
  return file;
}

void unlocktable(HANDLE lock) { CloseHandle(lock); }

fs::path makescratch() {
  static int made;
  fs::path dir = fs::temp_directory_path() /
                 ("tarvix-" + std::to_string(GetCurrentProcessId()) + "-" +
                  std::to_string(++made));
  fs::create_directory(dir);
  return dir;
}

#else

// A tarvix started in the background.
struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

std::string drain(int fd) {
  std::string all;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
    all.append(chunk, static_cast<size_t>(n));
  close(fd);
  return all;
}

// Starts tarvix with args in dir. A non-zero fsizelimit caps the size of
// the files it may write, with SIGXFSZ ignored, so that writes past the cap
// fail with EFBIG as on a full disk.
Child starttarvix(const fs::path &dir, const std::vector<std::string> &args,
                  unsigned long long fsizelimit = 0) {
  Child c;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0)
    return c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]), close(out[1]), close(err[0]), close(err[1]);
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    if (fsizelimit != 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit = {fsizelimit, fsizelimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(127);
    }
    std::vector<char *> argv = {const_cast<char *>(TARVIX)};
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(TARVIX, argv.data());
    _exit(127);
  }
  close(out[1]), close(err[1]);
  c.out = out[0];
  c.err = err[0];
  return c;
}

// Waits for a started tarvix to end and collects what it printed.
Result collect(const Child &c) {
  Result r;
  if (c.pid < 0)
    return r;
  r.out = drain(c.out);
  r.err = drain(c.err);
  int status = 0;
  waitpid(c.pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return r;
}

// Takes the table's lock as a run of tarvix does. Returns the descriptor
// that holds it, or nolock.
const int nolock = -1;
int locktable(const fs::path &path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);  // not for the runs
  if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void unlocktable(int lock) { close(lock); }

fs::path makescratch() {
  std::string name = (fs::temp_directory_path() / "tarvix-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr)
    return {};
  return name;
}

#endif

Result runtarvix(const fs::path &dir, const std::vector<std::string> &args,
                 unsigned long long fsizelimit = 0) {
  return collect(starttarvix(dir, args, fsizelimit));
}

std::string readfile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writefile(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A made-up table: a six-byte header, the count, and that many records of
// recognisable bytes.
std::string maketable(int count, int records) {
  std::string t = "DEMO\x01\x00"s;
  t += static_cast<char>(count & 0xff);
  t += static_cast<char>(count >> 8 & 0xff);
  for (int i = 0; i < records * 285; i++)
    t += static_cast<char>(i * 7 + 1);
  return t;
}

// The record that a list's three lines make, given the record before it:
// each text overwrites its field's start and is followed by a zero.
std::string makerecord(const std::string &bitmap, const std::string &macro,
                       const std::string &desc,
                       std::string before = std::string(285, '\0')) {
  before.replace(0, bitmap.size() + 1, bitmap + '\0');
  before.replace(82, macro.size() + 1, macro + '\0');
  before.replace(164, desc.size() + 1, desc + '\0');
  return before;
}

class Tarvix : public testing::Test {
 protected:
  fs::path dir;
  fs::path table;

  void SetUp() override {
    dir = makescratch();
    ASSERT_FALSE(dir.empty());
    table = dir / "AMIICONS.TBL";
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs tarvix on list in dir and expects nothing on the error stream.
  Result run(const std::vector<std::string> &args, unsigned long long fsizelimit = 0) {
    Result r = runtarvix(dir, args, fsizelimit);
    EXPECT_EQ(r.err, "");
    return r;
  }
  Result runlist(const std::string &list, unsigned long long fsizelimit = 0) {
    writefile(dir / "icons.lst", list);
    return run({"icons.lst"}, fsizelimit);
  }
};

TEST_F(Tarvix, ShowsUsageUnlessGivenExactlyOneArgument) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, {"a.lst", "b.lst"}}) {
    // No table in the folder: the argument check comes first.
    Result r = run(args);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.substr(0, banner.size() + usage.size()), banner + usage);
    // The closing paragraph points to the README.
    EXPECT_NE(r.out.find("README"), std::string::npos);
    EXPECT_EQ(r.out.back(), '\n');
  }
}

TEST_F(Tarvix, SaysWhenThereIsNoTable) {
  writefile(dir / "icons.lst", "1\r\na\r\nb\r\nc\r\n");
  writefile(dir / "AMIICONS.BAK", maketable(1, 1));
  // The table is looked for before the list file.
  for (const char *list : {"icons.lst", "missing.lst"}) {
    Result r = run({list});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + notable);
  }
}

TEST_F(Tarvix, SaysWhenThereIsNoListFile) {
  const std::string old = maketable(3, 3);
  writefile(table, old);
  Result r = run({"No Such.lst"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "Could not find No Such.lst.\n" + listhelp);
  EXPECT_EQ(readfile(table), old);
}

TEST_F(Tarvix, EndsSilentlyWithoutAPositiveCount) {
  const std::string old = maketable(3, 3);
  for (const char *list : {"0\r\na\r\nb\r\nc\r\n", "-1\r\n", "abc 2\r\n", "",
                           "\r\n1\r\na\r\nb\r\nc\r\n", "-99999999999999\r\n"}) {
    writefile(table, old);
    Result r = runlist(list);
    EXPECT_EQ(r.status, 0) << list;
    EXPECT_EQ(r.out, banner) << list;
    EXPECT_EQ(readfile(table), old) << list;
  }
}

TEST_F(Tarvix, AppendsOneRecordPerIconAndRaisesTheCount) {
  const std::string old = maketable(10, 10);
  writefile(table, old);
  Result r = runlist(
      "3  <- number of icons\r\n"
      "c:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\n"
      "Test icon\r\n"
      "c:\\amipro\\icons\\longer.bmp\r\nc:\\m.smm!do(\"Hi.\")\r\n"
      "A much longer description\r\n"
      "b.bmp\r\nm.smm\r\nShort\r\n"
      "lines after the last icon are never read\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "3 icons added.\n");

  std::string first = makerecord("c:\\amipro\\icons\\test.bmp",
                                 "c:\\amipro\\macros\\test.smm", "Test icon");
  std::string second = makerecord("c:\\amipro\\icons\\longer.bmp",
                                  "c:\\m.smm!do(\"Hi.\")",
                                  "A much longer description", first);
  // The third record keeps the tails of the second's longer texts.
  std::string third = makerecord("b.bmp", "m.smm", "Short", second);
  ASSERT_EQ(third.substr(164, 26), "Short\0 longer description\0"s);
  std::string want = old + first + second + third;
  want[6] = 13;
  EXPECT_EQ(readfile(table), want);
}

TEST_F(Tarvix, ReportsOneIconInTheSingular) {
  writefile(table, maketable(0, 0));
  EXPECT_EQ(runlist("1\r\na\r\nb\r\nc\r\n").out, banner + "1 icon added.\n");
  EXPECT_EQ(runlist("2\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\n").out,
            banner + "2 icons added.\n");
}

TEST_F(Tarvix, ReadsEveryKindOfListTheSameWay) {
  const std::string old = maketable(1, 1);
  const std::string want = [&] {
    std::string t = old + makerecord("a.bmp", "a.smm", "First") +
                    makerecord("b.bmp", "", "Second", makerecord("a.bmp", "a.smm", "First"));
    t[6] = 3;
    return t;
  }();
  const struct {
    const char *what;
    std::string list;
  } cases[] = {
      {"cr lf", "2\r\na.bmp\r\na.smm\r\nFirst\r\nb.bmp\r\n\r\nSecond\r\n"},
      {"lf only", "2\na.bmp\na.smm\nFirst\nb.bmp\n\nSecond\n"},
      {"cr only", "2\ra.bmp\ra.smm\rFirst\rb.bmp\r\rSecond\r"},
      {"mixed, no end on the last line", "2\na.bmp\r\na.smm\rFirst\nb.bmp\r\rSecond"},
  };
  for (const auto &c : cases) {
    writefile(table, old);
    Result r = runlist(c.list);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(readfile(table), want) << c.what;
  }
}

TEST_F(Tarvix, StoresFullLengthFieldsAndEveryByteUnchanged) {
  const std::string old = maketable(0, 0);
  writefile(table, old);
  const std::string bitmap(80, 'b'), macro(80, 'm'), desc(120, 'd');
  const std::string odd = "\0\x1a\xe9\xff\t\x7f"s;
  runlist("2\r\n" + bitmap + "\r\n" + macro + "\r\n" + desc + "\r\n" + odd +
          "\r\n" + odd + "\r\n" + odd + "\r\n");
  std::string first = makerecord(bitmap, macro, desc);
  std::string want = old + first + makerecord(odd, odd, odd, first);
  want[6] = 2;
  std::string got = readfile(table);
  EXPECT_EQ(got, want);
  ASSERT_EQ(got.size(), 8u + 2 * 285);
  // The bytes behind each full-length text stay zero.
  for (size_t at : {8 + 80, 8 + 81, 8 + 162, 8 + 163, 8 + 284})
    EXPECT_EQ(got[at], '\0') << at;
}

TEST_F(Tarvix, FindsTheTableInAnyCase) {
  const std::string old = maketable(1, 1);
  writefile(dir / "AmiIcons.Tbl", old);
  Result r = runlist("1\r\na\r\nb\r\nc\r\n");
  EXPECT_EQ(r.out, banner + "1 icon added.\n");
  EXPECT_EQ(readfile(dir / "AmiIcons.Tbl").size(), old.size() + 285);
}

#if !defined(_WIN32)  // Windows lists a folder without regard to case
TEST_F(Tarvix, RefusesTwoTablesThatDifferOnlyInCase) {
  const std::string old = maketable(1, 1);
  writefile(dir / "amiicons.tbl", old);
  writefile(dir / "AMIICONS.TBL", old);
  Result r = runlist("1\r\na\r\nb\r\nc\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.out == banner + "Found both amiicons.tbl and AMIICONS.TBL; cannot tell which one Ami Pro uses.\n" + unchanged ||
      r.out == banner + "Found both AMIICONS.TBL and amiicons.tbl; cannot tell which one Ami Pro uses.\n" + unchanged)
      << r.out;
  EXPECT_EQ(readfile(dir / "amiicons.tbl"), old);
  EXPECT_EQ(readfile(dir / "AMIICONS.TBL"), old);
}
#endif

TEST_F(Tarvix, RefusesBadInputAndLeavesTheTableAsItWas) {
  const std::string two = "2\r\na\r\nb\r\nc\r\n";  // only one icon follows
  const struct {
    const char *what;
    std::string table;
    std::string list;
    std::string message;
  } cases[] = {
      {"count line too long", maketable(1, 1), std::string(81, '1') + "\r\n",
       "Line 1 of the list file is longer than 80 characters."},
      {"bitmap line too long in the second icon", maketable(1, 1),
       "2\r\na\r\nb\r\nc\r\n" + std::string(81, 'x') + "\r\nm\r\nd\r\n",
       "Line 5 of the list file is longer than 80 characters."},
      {"description too long", maketable(1, 1),
       "1\r\na\r\nb\r\n" + std::string(121, 'x') + "\r\n",
       "Line 4 of the list file is longer than 120 characters."},
      {"list ends before an icon", maketable(1, 1), two,
       "The list file ends before icon 2 of 2 is complete."},
      {"list ends inside an icon", maketable(1, 1), "1\r\na\r\nb\r\n",
       "The list file ends before icon 1 of 1 is complete."},
      {"count above 32767", maketable(1, 1), "32768\r\n",
       "The list file asks for more than 32767 icons."},
      {"count far above 32767", maketable(1, 1), "99999999999999999999999\r\n",
       "The list file asks for more than 32767 icons."},
      {"table of 7 bytes", "DEMO\x01\x00\x01"s, "1\r\na\r\nb\r\nc\r\n",
       "AMIICONS.TBL is too short to be an icon table."},
      {"empty table", "", "1\r\na\r\nb\r\nc\r\n",
       "AMIICONS.TBL is too short to be an icon table."},
      {"negative count field", maketable(-2, 1), "1\r\na\r\nb\r\nc\r\n",
       "AMIICONS.TBL holds an invalid icon count (-2)."},
      {"sum past the limit", maketable(32766, 0), two,
       "AMIICONS.TBL holds 32766 icons; adding 2 would pass the limit of 32767."},
      // Marked lists: what is not valid, or not Windows-1252, is refused.
      {"utf-8, invalid bytes", maketable(1, 1),
       utf8mark + "1\r\na.bmp\r\nCaf\xe9.smm\r\nc\r\n",
       "Line 3 of the list file is not valid UTF-8."},
      {"utf-8, a character outside Windows-1252", maketable(1, 1),
       utf8mark + "2\r\na\r\nb\r\nc\r\nd\r\ne\r\n\xc5\x81\xc3\xb3" "d\xc5\xba\r\n",
       "Line 7 of the list file holds a character that Ami Pro cannot store (U+0141)."},
      {"utf-16 le, an unpaired surrogate", maketable(1, 1),
       le(u"1\r\na\r\nb\r\nc\xd83d\r\n"),
       "Line 4 of the list file is not valid UTF-16."},
      {"utf-16 be, an astral character", maketable(1, 1),
       be(u"1 \u2192 one icon\r\n\U0001F600.bmp\r\nb\r\nc\r\n"),
       "Line 2 of the list file holds a character that Ami Pro cannot store (U+1F600)."},
      {"utf-16, an odd byte at the end", maketable(1, 1), le(u"1\r\na\r\nb\r\nc") + "d",
       "Line 4 of the list file is not valid UTF-16."},
      {"utf-8, one two-byte character over", maketable(1, 1),
       utf8mark + "1\r\na\r\nb\r\n" + std::string(120, 'x') + "\xc3\xa9\r\n",
       "Line 4 of the list file is longer than 120 characters."},
      {"utf-16, count line too long", maketable(1, 1), le(u"1" + std::u16string(80, u'\u00e9')),
       "Line 1 of the list file is longer than 80 characters."},
  };
  for (const auto &c : cases) {
    writefile(table, c.table);
    Result r = runlist(c.list);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, banner + c.message + "\n" + unchanged) << c.what;
    EXPECT_EQ(readfile(table), c.table) << c.what;
  }
}

TEST_F(Tarvix, StoresEveryEncodingAsWindows1252) {
  const std::string old = maketable(1, 1);
  const std::string bitmap(80, '\xe9'), desc(120, '\xe9');
  const std::string cafe8 = "Caf\xc3\xa9 \xe2\x82\xac" "5 \xe2\x84\xa2";
  const std::u16string cafe16 = u"Caf\u00e9 \u20ac" u"5 \u2122";
  const std::string cafe1252 = "Caf\xe9 \x80" "5 \x99";
  const std::string e8 = "\xc3\xa9", full8 = [&] {
    std::string all;
    for (int i = 0; i < 120; i++)
      all += e8;
    return all;
  }();
  const struct {
    const char *what;
    std::string list;
    std::string bitmap, macro, desc;  // as stored
  } cases[] = {
      {"utf-8 mark", utf8mark + "1 \xe2\x86\x92 icons\r\nc:\\" + e8 + ".bmp\r\nm.smm\r\n" + cafe8 + "\r\n",
       "c:\\\xe9.bmp", "m.smm", cafe1252},
      {"utf-16 le mark", le(u"1 \u2192 icons\r\nc:\\\u00e9.bmp\r\nm.smm\r\n" + cafe16 + u"\r\n"),
       "c:\\\xe9.bmp", "m.smm", cafe1252},
      {"utf-16 be mark", be(u"1 \u2192 icons\r\nc:\\\u00e9.bmp\r\nm.smm\r\n" + cafe16 + u"\r\n"),
       "c:\\\xe9.bmp", "m.smm", cafe1252},
      {"no mark, utf-8", "1 \xe2\x86\x92 icons\r\nc:\\" + e8 + ".bmp\r\nm.smm\r\n" + cafe8 + "\r\n",
       "c:\\\xe9.bmp", "m.smm", cafe1252},
      // Unmarked lines that are not UTF-8 Windows-1252 can store stay as read.
      {"no mark, windows-1252", "1\r\nc:\\\xe9.bmp\r\nm.smm\r\n" + cafe1252 + "\r\n",
       "c:\\\xe9.bmp", "m.smm", cafe1252},
      {"no mark, utf-8 outside windows-1252", "1\r\na.bmp\r\nm.smm\r\n\xc5\x81\xc3\xb3" "d\xc5\xba\r\n",
       "a.bmp", "m.smm", "\xc5\x81\xc3\xb3" "d\xc5\xba"},
      // Full-length fields of two-byte characters fit.
      {"utf-8 mark, full fields", utf8mark + "1\r\n" + full8.substr(0, 160) + "\r\n" + full8.substr(0, 160) + "\r\n" + full8 + "\r\n",
       bitmap, bitmap, desc},
      {"utf-16 mark, full fields", le(u"1\r\n" + std::u16string(80, u'\u00e9') + u"\r\n" + std::u16string(80, u'\u00e9') + u"\r\n" + std::u16string(120, u'\u00e9')),
       bitmap, bitmap, desc},
      // Lines after the last icon are never judged.
      {"utf-8 mark, invalid after the last icon", utf8mark + "1\r\na\r\nb\r\nc\r\n\xff\xfe\r\n", "a", "b", "c"},
      {"utf-16 mark, odd byte after the last icon", be(u"1\r\na\r\nb\r\nc\r\n") + "x", "a", "b", "c"},
  };
  for (const auto &c : cases) {
    writefile(table, old);
    Result r = runlist(c.list);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, banner + "1 icon added.\n") << c.what;
    std::string want = old + makerecord(c.bitmap, c.macro, c.desc);
    want[6] = 2;
    EXPECT_EQ(readfile(table), want) << c.what;
  }
}

TEST_F(Tarvix, FillsTheCountFieldToItsLimit) {
  writefile(table, maketable(32766, 0));
  Result r = runlist("1\r\na\r\nb\r\nc\r\n");
  EXPECT_EQ(r.status, 0);
  std::string got = readfile(table);
  EXPECT_EQ(got.substr(6, 2), "\xff\x7f"s);
}

#if !defined(_WIN32)  // a folder opens as a file on POSIX only
TEST_F(Tarvix, ReportsAListThatCannotBeRead) {
  const std::string old = maketable(1, 1);
  writefile(table, old);
  fs::create_directory(dir / "icons");
  Result r = run({"icons"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "Could not read icons: Is a directory.\n" + unchanged);
  EXPECT_EQ(readfile(table), old);
}
#endif

#if !defined(_WIN32)  // file-size limits are POSIX only
TEST_F(Tarvix, PutsTheTableBackWhenTheDiskIsFull) {
  const std::string old = maketable(4, 4);
  std::string list = "40\r\n";
  for (int i = 0; i < 40; i++)
    list += "c:\\amipro\\icons\\i" + std::to_string(i) + ".bmp\r\nm.smm\r\nIcon\r\n";
  // Room for no record, for a few, and for all but the last.
  for (rlim_t room : {0, 3 * 285, 39 * 285}) {
    writefile(table, old);
    Result r = runlist(list, old.size() + room);
    EXPECT_EQ(r.status, 1) << room;
    EXPECT_EQ(r.out, banner + "Could not update AMIICONS.TBL: File too large.\n" + unchanged)
        << room;
    EXPECT_EQ(readfile(table), old) << room;
  }
  // With room for all of it the same run succeeds.
  writefile(table, old);
  EXPECT_EQ(runlist(list, old.size() + 40 * 285).status, 0);
  EXPECT_EQ(readfile(table).size(), old.size() + 40 * 285);
}
#endif

TEST_F(Tarvix, ParallelRunsWaitForEachOther) {
  const int runs = 24;
  const std::string old = maketable(5, 5);
  writefile(table, old);
  // Hold the table while the runs start, so that they all wait for it and
  // then go at it at once.
  auto lock = locktable(table);
  ASSERT_NE(lock, nolock);
  std::vector<Child> children;
  for (int run = 0; run < runs; run++) {
    std::string name = "list" + std::to_string(run) + ".lst";
    std::string list = "3\r\n";
    for (int icon = 0; icon < 3; icon++)
      list += "run" + std::to_string(run) + "\r\nicon" + std::to_string(icon) +
              "\r\nd\r\n";
    writefile(dir / name, list);
    children.push_back(starttarvix(dir, {name}));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(readfile(table), old) << "a run did not wait for the lock";
  unlocktable(lock);
  for (const Child &c : children) {
    Result r = collect(c);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "3 icons added.\n");
  }
  std::string got = readfile(table);
  ASSERT_EQ(got.size(), old.size() + runs * 3 * 285);
  EXPECT_EQ(got.substr(0, 6), old.substr(0, 6));
  EXPECT_EQ(got.substr(6, 2), "\x4d\x00"s);  // 5 + 72
  EXPECT_EQ(got.substr(8, old.size() - 8), old.substr(8));
  // Each run's three records stand together, complete and in order.
  std::vector<bool> seen(runs);
  for (int group = 0; group < runs; group++) {
    size_t at = old.size() + group * 3 * 285;
    std::string bitmap = got.c_str() + at;
    ASSERT_EQ(bitmap.substr(0, 3), "run");
    int run = std::stoi(bitmap.substr(3));
    EXPECT_FALSE(seen[run]) << run;
    seen[run] = true;
    std::string want;
    for (int icon = 0; icon < 3; icon++)
      want += makerecord("run" + std::to_string(run),
                         "icon" + std::to_string(icon), "d",
                         want.empty() ? std::string(285, '\0') : want.substr(want.size() - 285));
    EXPECT_EQ(got.substr(at, 3 * 285), want) << run;
  }
}

#if !defined(_WIN32)  // FIFOs and these signals are POSIX only
TEST_F(Tarvix, InterruptsLeaveTheTableAsItWas) {
  const std::string old = maketable(2, 2);
  // The list is read a block at a time. With two icons in the pipe the run
  // still waits for its first block and has written nothing; with 4000
  // (over 100 KB) it has taken a whole block and already written records
  // out when it waits for the next.
  for (int icons : {2, 4000}) {
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::to_string(icons) + " icons, signal " + std::to_string(signo));
      writefile(table, old);
      fs::path fifo = dir / "icons.lst";
      fs::remove(fifo);
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      Child c = starttarvix(dir, {"icons.lst"});
      // Opening blocks until tarvix opens its end.
      int list = open(fifo.c_str(), O_WRONLY);
      ASSERT_GE(list, 0);
      std::string lines = "9999\r\n";
      for (int i = 0; i < icons; i++)
        lines += "icon.bmp\r\nicon.smm\r\nAn icon\r\n";
      ASSERT_EQ(write(list, lines.data(), lines.size()),
                static_cast<ssize_t>(lines.size()));
      // Let tarvix take the lines in and wait in its read of the next ones.
      usleep(200 * 1000);
      if (icons > 2) {
        EXPECT_GT(fs::file_size(table), old.size()) << "no records written yet";
      }
      kill(c.pid, signo);
      Result r = collect(c);
      close(list);
      EXPECT_EQ(r.signal, signo);
      EXPECT_EQ(r.out, banner + "Could not update AMIICONS.TBL: Interrupted.\n" + unchanged);
      EXPECT_EQ(readfile(table), old);
    }
  }
}
#endif
}  // namespace
