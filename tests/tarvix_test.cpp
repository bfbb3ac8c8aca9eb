// Runs the built tarvix in a scratch folder on made-up tables and lists,
// and checks its output, its exit status and every byte of the table.

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "journal.h"
#include "tables.h"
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
    "\n"
    "Tarvix is free software under the ISC licence and asks for nothing in\n"
    "return. Questions, bug reports and offers of help go to the project's\n"
    "issue tracker; the section \"Contact\" in the README that comes with\n"
    "Tarvix says where to find it.\n";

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

// The help screen: the usage screen with the options before its last
// paragraph.
const std::string help = usage.substr(0, usage.find("Tarvix is free software")) +
    "Options, before the filename:\n"
    "-n, --dry-run  Show the icons as the table would store them, warn of lines\n"
    "               that look wrong, and change nothing.\n"
    "-c NNN, --codepage=NNN\n"
    "               The list's code page (437, 850, 858 or 1252), for lines saved\n"
    "               without a byte-order mark that are not UTF-8, as DOS EDIT\n"
    "               saves them. Without it they are stored as they are.\n"
    "--             What follows is the filename, even if it starts with -.\n"
    "On Windows and DOS, /N and /C:NNN do the same as -n and -c NNN. For example,\n"
    "TARVIX -n LIST.TXT on a list of one icon shows:\n"
    "\n"
    "Icon 1 (lines 2 to 4):\n"
    "  bitmap:      c:\\amipro\\icons\\test.bmp\n"
    "  macro:       c:\\amipro\\macros\\test.smm\n"
    "  description: Test icon\n"
    "AMIICONS.TBL holds 10 icons; with this list it would hold 11.\n"
    "\n" + usage.substr(usage.find("Tarvix is free software"));

// What a run says where the disk did not take the cut that puts a table
// back, as DOSBox's disk images do not.
const std::string cutignored =
    "Could not put AMIICONS.TBL back: the disk did not cut it to its old length.\n"
    "Copy AMIICONS.TBL, TARVIX.JNL and the list to a folder on the host and run\n"
    "Tarvix there: it puts the table back and adds the icons. Then copy the table\n"
    "back.\n";

const std::string notable =
    "Could not find AMIICONS.TBL.\n"
    "Make sure you are in the Ami Pro directory when you run this program.\n";

// The program under test: the build's tarvix, or the one that the
// environment variable TARVIX_UNDER_TEST names (a test build of it).
const char *program() {
  const char *other = std::getenv("TARVIX_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : TARVIX;
}

// The standard streams that the next runs start without, as a cron job or
// a daemon's child may.
std::vector<int> toclose;

struct Result {
  int status = -1;  // the exit status, or -1 if it did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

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

// TARVIX_TARGET_DOS: TARVIX is a wrapper that runs TARVIX.COM under
// DOSBox, in the test's folder, and hands on its output and ERRORLEVEL.
// The cases that test how a POSIX process starts and ends (descriptors,
// signals, pipes, resource limits) or what only a POSIX file system holds
// (names that differ in case, links, permissions, FIFOs) would test the
// wrapper there, not TARVIX.COM, and are left out.
#if defined(TARVIX_TARGET_DOS)
constexpr bool textmode = true;  // DOS ends each line in CR LF
constexpr size_t commandlinemost = 126;  // DOS's command line
#else
constexpr bool textmode = false;
constexpr size_t commandlinemost = 8000;
#endif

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
  std::string path = program();
  if (!path.empty() && path[0] == '/')
    path = "Z:" + path;
  for (char &c : path)
    if (c == '/')
      c = '\\';
  return path;
}

std::wstring widen(const std::string &utf8) {
  std::wstring wide(utf8.size() + 1, L'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                              wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<size_t>(n > 0 ? n : 0));
  return wide;
}

// arg quoted for a command line, so that the C runtime's rules give it back.
std::string quoted(const std::string &arg) {
  std::string q = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      backslashes++;
      continue;
    }
    q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    q += c;
    backslashes = 0;
  }
  return q.append(2 * backslashes, '\\') + "\"";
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
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nul;
  start.hStdOutput = outw;
  start.hStdError = errw;
  for (int fd : toclose)
    (fd == 0 ? start.hStdInput : fd == 1 ? start.hStdOutput : start.hStdError) = nullptr;
  // The wide calls, so that a name is passed as it is written here.
  std::string command = quoted(programpath());
  for (const std::string &a : args)
    command += " " + quoted(a);
  std::wstring wide = widen(command);
  PROCESS_INFORMATION started;
  if (CreateProcessW(nullptr, wide.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     dir.wstring().c_str(), &start, &started)) {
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

// What a test has the child do before it becomes tarvix, to hand it an
// odd start: ignored signals, another user.
void (*childsetup)() = nullptr;

// Starts tarvix with args in dir. A non-zero fsizelimit caps the size of
// the files it may write, as the shell's ulimit -f does, with SIGXFSZ left
// as it is by default.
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
      signal(SIGXFSZ, SIG_DFL);
      rlimit limit = {fsizelimit, fsizelimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(127);
    }
    rlimit nocore = {0, 0};  // a run ended by SIGQUIT leaves no core file
    setrlimit(RLIMIT_CORE, &nocore);
    if (childsetup != nullptr)
      childsetup();
    for (int fd : toclose)
      close(fd);
    std::vector<char *> argv = {const_cast<char *>(program())};
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program(), argv.data());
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
  r.out = textmode ? fromtextmode(drain(c.out)) : drain(c.out);
  r.err = drain(c.err);
  int status = 0;
  waitpid(c.pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return r;
}

#if !defined(TARVIX_TARGET_DOS)  // the parallel runs' only, which DOS has not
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
#endif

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

// The names in dir other than the table's, sorted: what a run left beside
// the table.
std::vector<std::string> othernames(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "AMIICONS.TBL")
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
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

  // Runs tarvix on list in dir and expects nothing on the error stream,
  // and every line of its own to fit an 80-column screen.
  Result run(const std::vector<std::string> &args, unsigned long long fsizelimit = 0) {
    Result r = runtarvix(dir, args, fsizelimit);
    EXPECT_EQ(r.err, "");
    size_t start = 0;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = r.out.substr(start, end - start);
      bool named = line.find(dir.string()) != std::string::npos;
      for (const std::string &arg : args)
        named = named || (!arg.empty() && line.find(arg) != std::string::npos);
      EXPECT_TRUE(line.size() <= 79 || named) << "a line of " << line.size()
                                              << " columns: " << line;
    }
    return r;
  }
  Result runlist(const std::string &list, unsigned long long fsizelimit = 0) {
    writefile(dir / "icons.lst", list);
    return run({"icons.lst"}, fsizelimit);
  }
};

TEST_F(Tarvix, ShowsUsageUnlessGivenExactlyOneList) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, {"a.lst", "b.lst"}, {"-n"}, {"--"}, {"-c", "437"}}) {
    // No table in the folder: the argument check comes first. The run
    // could not do what it was asked.
    Result r = run(args);
    EXPECT_EQ(r.status, 1) << args.size();
    EXPECT_EQ(r.out, banner + usage) << args.size();
  }
}

TEST_F(Tarvix, AnswersItsOptionsAndReachesListsNamedLikeThem) {
  const std::string old = maketable(1, 1);
  writefile(table, old);
  const std::string usagescreen = banner + usage;
  const std::string onelist = "1\r\na\r\nb\r\nc\r\n";
  for (const char *name : {"--help", "-h", "-n", "--"})
    writefile(dir / name, onelist);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    int added;  // icons that the run adds to the table
  } cases[] = {
      // the four ways to ask for help: the usage screen and the options
      {{"/?"}, 0, banner + help, 0},
      {{"-?"}, 0, banner + help, 0},
      {{"-h"}, 0, banner + help, 0},
      {{"--help"}, 0, banner + help, 0},
      // the banner's first line alone
      {{"--version"}, 0, "Tarvix v1.0 by Velderan\n", 0},
      // beside another argument they are lists: two of them
      {{"--version", "x"}, 1, usagescreen, 0},
      {{"--help", "x"}, 1, usagescreen, 0},
      // options are exact: anything else names a list file
      {{"--Version"}, 1, banner + "Could not find --Version.\n" + listhelp, 0},
      {{"-version"}, 1, banner + "Could not find -version.\n" + listhelp, 0},
      {{"/help"}, 1, banner + "Could not find /help.\n" + listhelp, 0},
      // a list named like an option, reached by a path or after --
      {{"./--help"}, 0, banner + "1 icon added.\n", 1},
      {{"./-h"}, 0, banner + "1 icon added.\n", 1},
      {{"--", "-n"}, 0, banner + "1 icon added.\n", 1},
      {{"--", "--"}, 0, banner + "1 icon added.\n", 1},
      {{"-c", "850", "--", "-h"}, 0, banner + "1 icon added.\n", 1},
      // a code page that Tarvix does not know
      {{"-c", "1250", "-h"}, 1,
       banner + "Tarvix knows no code page 1250; it knows 437, 850, 858 and 1252.\n", 0},
      {{"--codepage=x", "-h"}, 1,
       banner + "Tarvix knows no code page x; it knows 437, 850, 858 and 1252.\n", 0},
#if defined(_WIN32) || defined(TARVIX_TARGET_DOS)
      {{".\\-h"}, 0, banner + "1 icon added.\n", 1},
      {{"/c:437", "-h"}, 0, banner + "1 icon added.\n", 1},
      {{"/C:9999", "-h"}, 1,
       banner + "Tarvix knows no code page 9999; it knows 437, 850, 858 and 1252.\n", 0},
#endif
  };
  size_t size = old.size();
  for (const auto &c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    size += static_cast<size_t>(c.added) * 285;
    EXPECT_EQ(readfile(table).size(), size) << c.args[0];
  }
}

TEST_F(Tarvix, SaysWhenThereIsNoTable) {
  writefile(dir / "icons.lst", "1\r\na\r\nb\r\nc\r\n");
  writefile(dir / "AMIICONS.BAK", maketable(1, 1));
  // The table is looked for before the list file.
  for (const char *list : {"icons.lst", "missing.lst"}) {
    Result r = run({list});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + notable);
  }
  // A name that is not a file is no table.
  fs::create_directory(table);
  Result r = run({"icons.lst"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + notable);
}

TEST_F(Tarvix, SaysWhenThereIsNoListFile) {
  const std::string old = maketable(3, 3);
  writefile(table, old);
  // Named whole, however long the name: here one through a hundred folders
  // that are not there, where the command line can hold it.
  std::string deep;
  for (int i = 0; i < 100 && commandlinemost > 1200; i++)
    deep += "folder" + std::to_string(i % 10) + "abc/";
  for (const std::string &name : {std::string("No Such.lst"), deep + "icons.lst"}) {
    Result r = run({name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "Could not find " + name + ".\n" + listhelp);
    EXPECT_EQ(readfile(table), old);
  }
}

TEST_F(Tarvix, TellsACountOfNoIconsFromALineWithoutACount) {
  const std::string old = maketable(3, 3);
  const std::string nocount =
      "The first line of icons.lst must hold the number of icons.\n" + unchanged;
  const struct {
    const char *list;
    int status;
    std::string out;  // after the banner
  } cases[] = {
      // The list asks for none: nothing to do, quietly.
      {"0\r\na\r\nb\r\nc\r\n", 0, ""},
      {"-1\r\n", 0, ""},
      {"-99999999999999\r\n", 0, ""},
      // No number where it should start.
      {"abc 2\r\n", 1, nocount},
      {"x2\r\n", 1, nocount},
      {"  \r\n1\r\n", 1, nocount},
      {"+\r\n", 1, nocount},
      {"- 2\r\n", 1, nocount},
      {"\r\n1\r\na\r\nb\r\nc\r\n", 1, nocount},
      {"", 1, nocount},
  };
  for (const auto &c : cases) {
    writefile(table, old);
    writefile(dir / "TARVIX.JNL", "left by someone");  // no run of these settles it
    Result r = runlist(c.list);
    EXPECT_EQ(r.status, c.status) << c.list;
    EXPECT_EQ(r.out, banner + c.out) << c.list;
    EXPECT_EQ(readfile(table), old) << c.list;
    EXPECT_EQ(readfile(dir / "TARVIX.JNL"), "left by someone") << c.list;
  }
}

TEST_F(Tarvix, AppendsOneRecordPerIconAndRaisesTheCount) {
  const std::string old = maketable(10, 10);
  writefile(table, old);
  // A count line of the longest length, a note behind the number.
  std::string countline = "3  <- number of icons, then a note that is ignored ";
  countline.resize(80, '.');
  Result r = runlist(
      countline + "\r\n"
      "c:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\n"
      "Test icon\r\n"
      "c:\\amipro\\icons\\longer.bmp\r\nc:\\m.smm!do(\"Hi.\")\r\n"
      "A much longer description\r\n"
      "b.bmp\r\nm.smm\r\nShort\r\n" +
      // Never read, or it would be refused as too long.
      std::string(300, 'x') + "\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "3 icons added.\n");
  // No other file is left behind.
  EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});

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
  const std::string odd = "\x01\x1b\xe9\xff\t\x7f"s;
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

TEST_F(Tarvix, CarriesALongListAcrossEveryBufferSize) {
  // A list whose CR LF pairs straddle every power of two from 512 bytes to
  // 64 KiB, the sizes a stream buffer may have, so that each pair is split
  // between two reads; its records pass through the table's buffer as
  // often.
  const int icons = 400;
  std::string list = std::to_string(icons) + "\r\n";
  std::string record(285, '\0');
  std::string records;
  size_t boundary = 512;
  for (int i = 0; i < icons; i++) {
    std::string fields[3];
    for (int f = 0; f < 3; f++) {
      const size_t most = f == 2 ? 120 : 80;
      while (boundary <= list.size())
        boundary *= 2;
      // The length that puts this line's CR just before the boundary.
      const size_t room = boundary - 1 - list.size();
      std::string text = "icon " + std::to_string(i) + " field " + std::to_string(f);
      if (room >= text.size() && room <= most)
        text.resize(room, 'x');
      else if (room > most && room <= most + 62)
        text.resize(room - 62, 'y');  // the next line can reach it
      else
        text.resize(56, 'z');
      list += text + "\r\n";
      fields[f] = text;
    }
    record = makerecord(fields[0], fields[1], fields[2], record);
    records += record;
  }
  for (size_t at = 512; at <= 65536; at *= 2)
    ASSERT_EQ(list.substr(at - 1, 2), "\r\n") << at;
  const std::string old = maketable(7, 7);
  writefile(table, old);
  Result r = runlist(list);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "400 icons added.\n");
  std::string want = old + records;
  want[6] = static_cast<char>((7 + icons) & 0xff);
  want[7] = static_cast<char>((7 + icons) >> 8);
  EXPECT_EQ(readfile(table), want);
}

TEST_F(Tarvix, FindsTheTableInAnyCase) {
  const std::string old = maketable(1, 1);
  writefile(dir / "AmiIcons.Tbl", old);
  Result r = runlist("1\r\na\r\nb\r\nc\r\n");
  EXPECT_EQ(r.out, banner + "1 icon added.\n");
  EXPECT_EQ(readfile(dir / "AmiIcons.Tbl").size(), old.size() + 285);
}

#if defined(_WIN32)
TEST_F(Tarvix, SaysWhyTheTableCannotBeOpened) {
  const std::string old = maketable(2, 2);
  const std::string message =
      "Could not open AMIICONS.TBL: Permission denied.\n"
      "Close Ami Pro and any program that has the table open, and make sure\n"
      "the file is not read-only.\n" + unchanged;
  const std::wstring name = table.wstring();
  // Another program holds it open and lets no one else in, as Ami Pro and
  // backup tools do.
  {
    writefile(table, old);
    HANDLE held = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Result r = runlist("1\r\na\r\nb\r\nc\r\n");
    CloseHandle(held);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + message);
    EXPECT_EQ(readfile(table), old);
  }
  // The file is read-only, as files copied from a CD are; where the
  // system lets this process write it all the same (Wine run by root),
  // there is nothing to test.
  writefile(table, old);
  ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE probe = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::printf("read-only files can be written here: that case is not tried\n");
  } else {
    Result r = runlist("1\r\na\r\nb\r\nc\r\n");
    SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + message);
    EXPECT_EQ(readfile(table), old);
  }
}

TEST_F(Tarvix, FindsNamesAndFoldersAsTyped) {
  const std::string old = maketable(1, 1);
  const struct {
    const char *what;
    const char *folder;  // under the scratch folder, in UTF-8
    const char *list;
  } cases[] = {
      {"a folder outside the ANSI code page", u8"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b/amipro",
       "icons.lst"},
      {"a list name outside it", "amipro", u8"\u0142\u00f3d\u017a.lst"},
      {"both, in another script", u8"\u0141\u00f3d\u017a", u8"\u0414\u043e\u043a.lst"},
      {"a character beyond 16 bits", "amipro", u8"\U0001d11e clef.lst"},
  };
  // What the ANSI code page makes of the list name of the second case.
  const char *lookalikes[] = {"lodz.lst", u8"l\u00f3dz.lst"};
  for (const auto &c : cases) {
    fs::path folder = dir / fs::u8path(c.folder);
    fs::create_directories(folder);
    writefile(folder / "AMIICONS.TBL", old);
    for (const char *lookalike : lookalikes)
      writefile(folder / fs::u8path(lookalike),
                "1\r\nwrong.bmp\r\nwrong.smm\r\nA look-alike\r\n");
    writefile(folder / fs::u8path(c.list), "1\r\nright.bmp\r\nright.smm\r\nTyped\r\n");
    Result r = runtarvix(folder, {c.list});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, banner + "1 icon added.\n") << c.what;
    std::string want = old + makerecord("right.bmp", "right.smm", "Typed");
    want[6] = 2;
    EXPECT_EQ(readfile(folder / "AMIICONS.TBL"), want) << c.what;
  }
}

TEST_F(Tarvix, WritesNamesToAPipeInTheConsoleCodePage) {
  if (GetOEMCP() != 437)
    GTEST_SKIP() << "the expected bytes are those of code page 437";
  writefile(table, maketable(1, 1));
  const struct {
    const char *list;
    std::string shown;
  } cases[] = {
      // in the code page: its byte there, not the ANSI one
      {u8"cafe2\u00e9.lst", "cafe2\x82.lst"},
      // not in it: a question mark, never a look-alike
      {u8"\u0142\u00f3d\u017a.lst", "?\xa2" "d?.lst"},
  };
  for (const auto &c : cases) {
    Result r = run({c.list});
    EXPECT_EQ(r.status, 1) << c.shown;
    EXPECT_EQ(r.out, banner + "Could not find " + c.shown + ".\n" + listhelp);
  }
}
#endif

// Windows and DOS list a folder without regard to case.
#if !defined(_WIN32) && !defined(TARVIX_TARGET_DOS)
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
      {"macro line too long", maketable(1, 1),
       "1\r\na\r\n" + std::string(81, 'm') + "\r\nd\r\n",
       "Line 3 of the list file is longer than 80 characters."},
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
      {"sum past the limit", maketable(32766, 0), two + "d\r\ne\r\nf\r\n",
       "AMIICONS.TBL holds 32766 icons; adding 2 would pass the limit of 32767."},
      // Marked lists: what is not valid, or not Windows-1252, is refused.
      {"utf-8, invalid bytes", maketable(1, 1),
       utf8mark + "1\r\na.bmp\r\nCaf\xe9.smm\r\nc\r\n",
       "Line 3 of the list file is not valid UTF-8."},
      {"utf-8, a character outside Windows-1252", maketable(1, 1),
       utf8mark + "2\r\na\r\nb\r\nc\r\nd\r\ne\r\n\xc5\x81\xc3\xb3" "d\xc5\xba\r\n",
       "Line 7 of the list file holds a character that Ami Pro cannot\nstore (U+0141)."},
      {"utf-16 le, an unpaired surrogate", maketable(1, 1),
       le(u"1\r\na\r\nb\r\nc\xd83d\r\n"),
       "Line 4 of the list file is not valid UTF-16."},
      {"utf-16 be, an astral character", maketable(1, 1),
       be(u"1 \u2192 one icon\r\n\U0001F600.bmp\r\nb\r\nc\r\n"),
       "Line 2 of the list file holds a character that Ami Pro cannot\nstore (U+1F600)."},
      {"utf-16, an odd byte at the end", maketable(1, 1), le(u"1\r\na\r\nb\r\nc") + "d",
       "Line 4 of the list file is not valid UTF-16."},
      {"utf-8, one two-byte character over", maketable(1, 1),
       utf8mark + "1\r\na\r\nb\r\n" + std::string(120, 'x') + "\xc3\xa9\r\n",
       "Line 4 of the list file is longer than 120 characters."},
      {"utf-16, count line too long", maketable(1, 1), le(u"1" + std::u16string(80, u'\u00e9')),
       "Line 1 of the list file is longer than 80 characters."},
      // Ami Pro's strings would end at a NUL.
      {"nul in a description", maketable(1, 1), "1\r\na\r\nb\r\nc\0d\r\n"s,
       "Line 4 of the list file holds a NUL byte."},
      {"utf-16 le without a mark", maketable(1, 1), le(u"1\r\na\r\nb\r\nc\r\n").substr(2),
       "The list file reads as UTF-16 without a byte-order mark;\n"
       "save it as UTF-8 or ANSI and run Tarvix again."},
      // Ctrl-Z ends the list: a field of only the mark is missing.
      {"ctrl-z as the last field", maketable(1, 1), "1\r\na\r\nb\r\n\x1a\r\n",
       "The list file ends before icon 1 of 1 is complete."},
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
      // Ctrl-Z ends the list; nothing behind it is read.
      {"ctrl-z behind the last field", "1\r\na.bmp\r\nm.smm\r\nTest icon\x1a\0\xff\r\n"s,
       "a.bmp", "m.smm", "Test icon"},
      {"utf-16 le mark, ctrl-z", le(u"1\r\na.bmp\r\nm.smm\r\nTest icon\x1a\xd83d"),
       "a.bmp", "m.smm", "Test icon"},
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

// Every file in dir and its bytes: what a run must leave as it was.
std::vector<std::pair<std::string, std::string>> snapshot(const fs::path &dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto &entry : fs::directory_iterator(dir))
    files.emplace_back(entry.path().filename().string(),
                       entry.is_regular_file() ? readfile(entry.path()) : "(not a file)");
  std::sort(files.begin(), files.end());
  return files;
}

// How the console shows an e acute: a pipe from Windows gets the console's
// code page, 437 under Wine, and DOSBox's console has 437 too.
#if defined(_WIN32) || defined(TARVIX_TARGET_DOS)
const std::string eacute = "\x82";
#else
const std::string eacute = "\xc3\xa9";
#endif

TEST_F(Tarvix, ShowsWhatADryRunWouldAddAndChangesNothing) {
  const std::string good =
      "2  <- number of icons\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\n"
      "Test icon\r\nc:\\amipro\\icons\\myicon.bmp\r\nc:\\amipro\\macros\\myicon.smm!do(\"Hi.\")\r\n"
      "Caf\xe9 au lait\r\n";
  const std::string first =
      "Icon 1 (lines 2 to 4):\n"
      "  bitmap:      c:\\amipro\\icons\\test.bmp\n"
      "  macro:       c:\\amipro\\macros\\test.smm\n"
      "  description: Test icon\n";
  const std::string second =
      "Icon 2 (lines 5 to 7):\n"
      "  bitmap:      c:\\amipro\\icons\\myicon.bmp\n"
      "  macro:       c:\\amipro\\macros\\myicon.smm!do(\"Hi.\")\n"
      "  description: Caf" + eacute + " au lait\n";
  const std::string shifted =
      "2\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\nTest icon\r\n\r\n"
      "c:\\amipro\\icons\\myicon.bmp\r\nc:\\amipro\\macros\\myicon.smm\r\nMy icon\r\n";
  const std::string longtext(130, 'x');
  const struct {
    const char *what;
    std::string table;    // "" for none
    std::string journal;  // "" for none
    std::string list;
    int status;
    std::string out;  // after the banner
  } cases[] = {
      {"a good list", maketable(10, 10), "", good, 0,
       first + second + "AMIICONS.TBL holds 10 icons; with this list it would hold 12.\n"},
      {"a shifted list", maketable(1, 1), "", shifted, 0,
       first +
           "Icon 2 (lines 5 to 7):\n"
           "  bitmap:      \n"
           "  macro:       c:\\amipro\\icons\\myicon.bmp\n"
           "  description: c:\\amipro\\macros\\myicon.smm\n"
           "Warning: line 5 is empty; a blank line moves every later line down.\n"
           "Warning: line 6 does not name a .smm file, as a macro does.\n"
           "Warning: lines from 8 on are not read; is the count too small?\n"
           "AMIICONS.TBL holds 1 icon; with this list it would hold 3.\n"},
      {"a short list", maketable(1, 1), "", "2\r\na.bmp\r\nb.smm\r\nc\r\nd.bmp\r\n", 1,
       "Icon 1 (lines 2 to 4):\n"
       "  bitmap:      a.bmp\n"
       "  macro:       b.smm\n"
       "  description: c\n"
       "The list file ends before icon 2 of 2 is complete.\n" + unchanged},
      {"a field too long", maketable(1, 1), "", "1\r\na.bmp\r\nb.smm\r\n" + longtext + "\r\n", 1,
       "Line 4 of the list file is longer than 120 characters.\n" + unchanged},
      {"a full field, wrapped", maketable(1, 1), "", "1\r\na.bmp\r\nb.smm\r\n" + longtext.substr(0, 120) + "\r\n", 0,
       "Icon 1 (lines 2 to 4):\n"
       "  bitmap:      a.bmp\n"
       "  macro:       b.smm\n"
       "  description: " + longtext.substr(0, 64) + "\n"
       "               " + longtext.substr(0, 56) + "\n"
       "AMIICONS.TBL holds 1 icon; with this list it would hold 2.\n"},
      {"a journal there", maketable(1, 1) + "part of a record", makejournalfor(maketable(1, 1), 1),
       "1\r\na.bmp\r\nb.smm\r\nc\r\n", 0,
       "Icon 1 (lines 2 to 4):\n"
       "  bitmap:      a.bmp\n"
       "  macro:       b.smm\n"
       "  description: c\n"
       "TARVIX.JNL is there: an update did not finish. The next run that updates\n"
       "AMIICONS.TBL puts that right first.\n"
       "AMIICONS.TBL holds 1 icon; with this list it would hold 2.\n"},
      {"no table", "", "", good, 1, first + second + notable},
      {"no icons", maketable(1, 1), "", "0\r\n", 0,
       "The list asks for no icons: a run would change nothing.\n"},
      {"a count past the limit", maketable(32767, 0), "", "1\r\na.bmp\r\nb.smm\r\nc\r\n", 1,
       "Icon 1 (lines 2 to 4):\n"
       "  bitmap:      a.bmp\n"
       "  macro:       b.smm\n"
       "  description: c\n"
       "AMIICONS.TBL holds 32767 icons; adding 1 would pass the limit of 32767.\n" +
           unchanged},
  };
  for (const auto &c : cases) {
    fs::remove_all(dir);
    fs::create_directory(dir);
    if (!c.table.empty())
      writefile(table, c.table);
    if (!c.journal.empty())
      writefile(dir / "TARVIX.JNL", c.journal);
    writefile(dir / "icons.lst", c.list);
    const auto before = snapshot(dir);
    for (const char *option : {"-n", "--dry-run"}) {
      Result r = run({option, "icons.lst"});
      EXPECT_EQ(r.status, c.status) << c.what << ", " << option;
      EXPECT_EQ(r.out, banner + c.out) << c.what << ", " << option;
      EXPECT_TRUE(snapshot(dir) == before) << c.what << ", " << option;
    }
  }
}

TEST_F(Tarvix, FillsTheCountFieldToItsLimit) {
  writefile(table, maketable(32766, 0));
  Result r = runlist("1\r\na\r\nb\r\nc\r\n");
  EXPECT_EQ(r.status, 0);
  std::string got = readfile(table);
  EXPECT_EQ(got.substr(6, 2), "\xff\x7f"s);
}

// A journal as a run writes it before it updates a table of oldtable's
// bytes by records records.
std::string journalfor(const std::string &oldtable, int records) {
  return makejournalfor(oldtable, records);
}

TEST_F(Tarvix, SettlesAJournalThatAnEarlierRunLeft) {
  const std::string old = maketable(4, 4);
  const std::string rec = makerecord("x.bmp", "x.smm", "X");
  auto counted = [](std::string t, int count) {
    t[6] = static_cast<char>(count);
    return t;
  };
  const std::string complete = counted(old + rec + rec, 6);
  const std::string stale = counted(old, 9) + rec;
  const std::string putback =
      "AMIICONS.TBL held part of an update that did not finish;\n"
      "it was put back as it was.\n";
  const struct {
    const char *what;
    std::string journal;
    std::string table;
    std::string message;
    std::string base;  // the table that this run's icon is added to
  } cases[] = {
      // Torn while it was written: the table was never touched.
      {"torn", journalfor(old, 2).substr(0, 20), old, "", old},
      // Cut off before its first record.
      {"nothing appended", journalfor(old, 2), old, "", old},
      // Cut off after its count, before it removed the journal.
      {"complete", journalfor(old, 2), complete, "", complete},
      // Cut off among its records: they are taken off again.
      {"partial", journalfor(old, 2), old + rec + rec.substr(0, 100), putback, old},
      // The table was restored from a backup since: it is left alone.
      {"stale", journalfor(old, 2), stale,
       "TARVIX.JNL did not belong to the table as it is now; it was removed.\n", stale},
      // Tarvix 1.0's journal, and its put-back cut off with the old length
      // on the disk and the new count.
      {"1.0, partial", makeoldjournalfor(old, 2), old + rec, putback, old},
      {"1.0, old length with the new count", makeoldjournalfor(old, 2), counted(old, 6),
       putback, old},
  };
  for (const auto &c : cases) {
    writefile(dir / "TARVIX.JNL", c.journal);
    writefile(table, c.table);
    Result r = runlist("1\r\na\r\nb\r\nc\r\n");
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, banner + c.message + "1 icon added.\n") << c.what;
    std::string want = c.base + makerecord("a", "b", "c");
    want[6] = static_cast<char>(c.base[6] + 1);
    EXPECT_EQ(readfile(table), want) << c.what;
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"}) << c.what;
  }
}

TEST_F(Tarvix, LeavesTheFolderAloneUnlessItUpdates) {
  // A journal of a run cut off among its records, which only an update
  // may settle.
  const std::string old = maketable(2, 2);
  const std::string cutoff = old + std::string(100, 'r');
  const std::string journal = journalfor(old, 1);
  for (const char *list : {"0\r\n", "40000\r\n"}) {
    writefile(dir / "TARVIX.JNL", journal);
    writefile(table, cutoff);
    runlist(list);
    EXPECT_EQ(readfile(table), cutoff) << list;
    EXPECT_EQ(readfile(dir / "TARVIX.JNL"), journal) << list;
  }
}

TEST_F(Tarvix, ObeysNoJournalThatIsNotAFileOfItsOwn) {
  const std::string old = maketable(2, 2);
  const std::string cutoff = old + std::string(100, 'r');
  writefile(table, cutoff);
  // A folder in the journal's place: not to be read as a journal, nor
  // removed, nor written over.
  fs::create_directory(dir / "TARVIX.JNL");
  Result r = runlist("1\r\na\r\nb\r\nc\r\n");
  EXPECT_EQ(r.status, 1);
#if defined(_WIN32) || defined(TARVIX_TARGET_DOS)  // a folder does not open
  const std::string prefix = banner + "Could not read TARVIX.JNL: ";
  EXPECT_EQ(r.out.substr(0, prefix.size()), prefix) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - unchanged.size()), unchanged) << r.out;
#else
  EXPECT_EQ(r.out, banner + "TARVIX.JNL is not a regular file; Tarvix did not obey it.\n" +
                       unchanged);
#endif
  EXPECT_EQ(readfile(table), cutoff);
  EXPECT_TRUE(fs::is_directory(dir / "TARVIX.JNL"));
}

#if !defined(_WIN32) && !defined(TARVIX_TARGET_DOS)  // a folder opens as a file on POSIX only
TEST_F(Tarvix, ReportsAListThatCannotBeRead) {
  const std::string old = maketable(1, 1);
  writefile(table, old);
  // A folder, named whole however deep it lies, with the reason.
  std::string deep = "icons";
  while (deep.size() < 3000)
    deep += "/" + std::string(99, 'e');
  fs::create_directories(dir / deep);
  for (const std::string &name : {std::string("icons"), deep}) {
    Result r = run({name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "Could not read " + name + ": Is a directory.\n" + unchanged);
    EXPECT_EQ(readfile(table), old);
  }
}
#endif

#if !defined(_WIN32) && !defined(TARVIX_TARGET_DOS)  // file-size limits are POSIX only
TEST_F(Tarvix, PutsTheTableBackWhenTheDiskIsFull) {
  const std::string old = maketable(4, 4);
  std::string list = "40\r\n";
  for (int i = 0; i < 40; i++)
    list += "c:\\amipro\\icons\\i" + std::to_string(i) + ".bmp\r\nm.smm\r\nIcon\r\n";
  // Room for no journal (it keeps the table's bytes), for a few records,
  // and for all but the last.
  const struct {
    rlim_t room;
    const char *what;
  } cases[] = {
      {0, "write TARVIX.JNL"},
      {3 * 285, "update AMIICONS.TBL"},
      {39 * 285, "update AMIICONS.TBL"},
  };
  for (const auto &c : cases) {
    writefile(table, old);
    Result r = runlist(list, old.size() + c.room);
    EXPECT_EQ(r.status, 1) << c.room;
    EXPECT_EQ(r.out, banner + "Could not " + c.what + ": File too large.\n" + unchanged)
        << c.room;
    EXPECT_EQ(readfile(table), old) << c.room;
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"}) << c.room;
  }
  // With room for all of it the same run succeeds.
  writefile(table, old);
  EXPECT_EQ(runlist(list, old.size() + 40 * 285).status, 0);
  EXPECT_EQ(readfile(table).size(), old.size() + 40 * 285);
}
#endif

// DOSBox runs one program at a time and has no SHARE to lock with.
#if !defined(TARVIX_TARGET_DOS)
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
#endif

#if !defined(TARVIX_TARGET_DOS)  // DOS hands every program its console
TEST_F(Tarvix, WorksTheSameWithStandardStreamsClosed) {
  const std::string old = maketable(3, 3);
  const std::string good = "1\r\na\r\nb\r\nc\r\n";
  std::string updated = old + makerecord("a", "b", "c");
  updated[6] = 4;
  const struct {
    std::vector<int> closed;
    const char *list;  // the argument; icons.lst holds good
    int status;
    std::string after;
  } cases[] = {
      {{0}, "icons.lst", 0, updated},
      {{1}, "icons.lst", 0, updated},
      {{2}, "icons.lst", 0, updated},
      {{0, 1, 2}, "icons.lst", 0, updated},
      // Lines printed while the table is open go to no file either.
      {{1}, "missing.lst", 1, old},
      {{0, 1, 2}, "missing.lst", 1, old},
  };
  writefile(dir / "icons.lst", good);
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.closed.size()) + " closed, first " +
                 std::to_string(c.closed[0]) + ", " + c.list);
    toclose = c.closed;
    writefile(table, old);
    Result r = run({c.list});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(readfile(table), c.after);
  }
  toclose.clear();
}

#endif

// FIFOs, signals, descriptors, links and permissions are POSIX only.
#if !defined(_WIN32) && !defined(TARVIX_TARGET_DOS)
TEST_F(Tarvix, InterruptsLeaveTheTableAsItWas) {
  const std::string old = maketable(2, 2);
  // The list is read a block at a time. With two icons in the pipe the run
  // still waits for its first block and has written nothing; with 4000
  // (over 100 KB) it has taken a whole block and already written records
  // out when it waits for the next.
  for (int icons : {2, 4000}) {
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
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
      EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});
    }
  }
}

TEST_F(Tarvix, StatusTellsWhatBecameOfTheTableWhenNobodyReadsTheOutput) {
  // Standard output is a pipe whose reader has gone, as in tarvix | head.
  childsetup = [] {
    int gone[2];
    if (pipe(gone) != 0)
      _exit(127);
    close(gone[0]);
    dup2(gone[1], 1);
    close(gone[1]);
  };
  const std::string old = maketable(1, 1);
  std::string updated = old + makerecord("a", "b", "c");
  updated[6] = 2;
  writefile(table, old);
  Result r = runlist("1\r\na\r\nb\r\nc\r\n");
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readfile(table), updated);
  writefile(table, old);
  r = runlist("2\r\na\r\nb\r\nc\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(readfile(table), old);
  childsetup = nullptr;
}

TEST_F(Tarvix, SignalsIgnoredByTheParentStayIgnored) {
  // As nohup and a script's background jobs start a program.
  childsetup = [] {
    signal(SIGHUP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
  };
  const std::string old = maketable(2, 2);
  writefile(table, old);
  fs::path fifo = dir / "icons.lst";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Child c = starttarvix(dir, {"icons.lst"});
  childsetup = nullptr;
  // A run that ends early must fail this test, not kill it.
  signal(SIGPIPE, SIG_IGN);
  int list = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(list, 0);
  const std::string first = "2\r\na\r\nb\r\nc\r\n", rest = "d\r\ne\r\nf\r\n";
  ASSERT_EQ(write(list, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  usleep(200 * 1000);
  kill(c.pid, SIGHUP);
  kill(c.pid, SIGINT);
  usleep(100 * 1000);
  ASSERT_EQ(write(list, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  close(list);
  Result r = collect(c);
  signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "2 icons added.\n");
  std::string want = old + makerecord("a", "b", "c") +
                     makerecord("d", "e", "f", makerecord("a", "b", "c"));
  want[6] = 4;
  EXPECT_EQ(readfile(table), want);
}

TEST_F(Tarvix, PassesOverNamesThatCannotBeTheTable) {
  const std::string old = maketable(1, 1);
  writefile(table, old);
  fs::create_directory(dir / "amiicons.tbl");
  fs::create_symlink("nowhere", dir / "AmiIcons.tbl");
  Result r = runlist("1\r\na\r\nb\r\nc\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "1 icon added.\n");
  EXPECT_EQ(readfile(table).size(), old.size() + 285);
}

// The user that tests of permissions run tarvix as, since root passes
// every permission: nobody when the tests run as root, else the tests' own
// user. Set by unprivileged for childsetup.
uid_t runasuid;
gid_t runasgid;

// Makes the next runs those of an unprivileged user who owns dir and its
// files. Returns false where no such user can be had.
bool unprivileged(const fs::path &dir) {
  runasuid = geteuid();
  runasgid = getegid();
  if (runasuid == 0) {
    const passwd *nobody = getpwnam("nobody");
    if (nobody == nullptr)
      return false;
    runasuid = nobody->pw_uid;
    runasgid = nobody->pw_gid;
  }
  if (chown(dir.c_str(), runasuid, runasgid) != 0)
    return false;
  for (const auto &entry : fs::directory_iterator(dir))
    if (chown(entry.path().c_str(), runasuid, runasgid) != 0)
      return false;
  childsetup = [] {
    if (getuid() == runasuid)
      return;
    if (setgroups(0, nullptr) != 0 || setgid(runasgid) != 0 || setuid(runasuid) != 0)
      _exit(126);
  };
  return true;
}

TEST_F(Tarvix, MeetsFolderAndTablePermissions) {
  const std::string old = maketable(1, 1);
  std::string updated = old + makerecord("a", "b", "c");
  updated[6] = 2;
  const std::string unwritable =
      "Could not open AMIICONS.TBL: Permission denied.\n"
      "Close Ami Pro and any program that has the table open, and make sure\n"
      "the file is not read-only.\n";
  const struct {
    const char *what;
    fs::perms folder;
    fs::perms file;
    int status;
    std::string out;
    std::string after;
  } cases[] = {
      // May be entered and written but not listed: found all the same.
      {"execute-only folder", fs::perms(0311), fs::perms(0644), 0, "1 icon added.\n", updated},
      // No journal can be made where nothing may be created.
      {"read-only folder", fs::perms(0555), fs::perms(0644), 1,
       "Could not write TARVIX.JNL: Permission denied.\n" + unchanged, old},
      // Found, but not to be opened for update.
      {"read-only table", fs::perms(0755), fs::perms(0444), 1, unwritable + unchanged, old},
  };
  // A copy of the program that the other user may run: the build's own
  // folder may be closed to others.
  const fs::path bin = dir.string() + "-bin";
  fs::create_directory(bin);
  fs::permissions(bin, fs::perms(0755));
  fs::copy_file(program(), bin / "tarvix");
  fs::permissions(bin / "tarvix", fs::perms(0755));
  setenv("TARVIX_UNDER_TEST", (bin / "tarvix").c_str(), 1);
  for (const auto &c : cases) {
    writefile(table, old);
    writefile(dir / "icons.lst", "1\r\na\r\nb\r\nc\r\n");
    if (!unprivileged(dir)) {
      unsetenv("TARVIX_UNDER_TEST");
      fs::remove_all(bin);
      GTEST_SKIP() << "no unprivileged user to run as";
    }
    fs::permissions(table, c.file);
    fs::permissions(dir, c.folder);
    Result r = run({"icons.lst"});
    fs::permissions(dir, fs::perms(0700));
    fs::permissions(table, fs::perms(0644));
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, banner + c.out) << c.what;
    EXPECT_EQ(readfile(table), c.after) << c.what;
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"}) << c.what;
  }
  childsetup = nullptr;
  unsetenv("TARVIX_UNDER_TEST");
  fs::remove_all(bin);
}

TEST_F(Tarvix, SaysWhyAListThatIsThereCannotBeOpened) {
  const std::string old = maketable(1, 1);
  writefile(table, old);
  writefile(dir / "icons.lst", "1\r\na\r\nb\r\nc\r\n");
  fs::permissions(dir / "icons.lst", fs::perms(0));
  const fs::path bin = dir.string() + "-bin";
  if (!unprivileged(dir))
    GTEST_SKIP() << "no unprivileged user to run as";
  if (geteuid() != 0 && access((dir / "icons.lst").c_str(), R_OK) == 0)
    GTEST_SKIP() << "this user reads files of mode 0";
  fs::create_directory(bin);
  fs::permissions(bin, fs::perms(0755));
  fs::copy_file(program(), bin / "tarvix");
  setenv("TARVIX_UNDER_TEST", (bin / "tarvix").c_str(), 1);
  Result r = run({"icons.lst"});
  childsetup = nullptr;
  unsetenv("TARVIX_UNDER_TEST");
  fs::remove_all(bin);
  // Not "Could not find", and no list help: the list is there.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "Could not open icons.lst: Permission denied.\n");
  EXPECT_EQ(readfile(table), old);
}

TEST_F(Tarvix, ObeysNoJournalThatIsNotARegularFile) {
  const std::string old = maketable(2, 2);
  const std::string cutoff = old + std::string(100, 'r');
  const std::string refused =
      "TARVIX.JNL is not a regular file; Tarvix did not obey it.\n" + unchanged;
  const struct {
    const char *what;
    void (*make)(const fs::path &);
  } cases[] = {
      {"a FIFO", [](const fs::path &p) { mkfifo(p.c_str(), 0600); }},
      {"a dangling link", [](const fs::path &p) { fs::create_symlink("nowhere", p); }},
      {"a link to a whole journal",
       [](const fs::path &p) {
         writefile(p.string() + ".real", journalfor(maketable(2, 2), 1));
         fs::create_symlink(p.filename().string() + ".real", p);
       }},
  };
  for (const auto &c : cases) {
    writefile(table, cutoff);
    c.make(dir / "TARVIX.JNL");
    Result r = runlist("1\r\na\r\nb\r\nc\r\n");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, banner + refused) << c.what;
    EXPECT_EQ(readfile(table), cutoff) << c.what;
    EXPECT_TRUE(fs::is_symlink(dir / "TARVIX.JNL") || fs::exists(dir / "TARVIX.JNL")) << c.what;
    fs::remove(dir / "TARVIX.JNL");
    fs::remove(dir / "TARVIX.JNL.real");
  }
}

TEST_F(Tarvix, ObeysNoJournalOfAnotherUserNorOneItCannotRead) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to give the journal to another user";
  const passwd *nobody = getpwnam("nobody");
  if (nobody == nullptr)
    GTEST_SKIP() << "no user nobody to give the journal to";
  const std::string old = maketable(2, 2);
  const std::string cutoff = old + std::string(100, 'r');
  const std::string journal = journalfor(old, 1);
  // Another user's journal in a shared folder, whole and well formed: it
  // would cut the table back if it were obeyed.
  writefile(table, cutoff);
  writefile(dir / "TARVIX.JNL", journal);
  ASSERT_EQ(chown((dir / "TARVIX.JNL").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  Result r = runlist("1\r\na\r\nb\r\nc\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "TARVIX.JNL belongs to user nobody, not to the user running "
                            "Tarvix;\nTarvix did not obey it.\n" + unchanged);
  EXPECT_EQ(readfile(table), cutoff);
  EXPECT_EQ(readfile(dir / "TARVIX.JNL"), journal);
  // A journal of one's own that cannot be read, as one left with a umask
  // of 077 by a run of the same user under sudo: refused, not taken for a
  // torn one and removed.
  writefile(table, cutoff);
  fs::permissions(dir / "TARVIX.JNL", fs::perms(0));
  ASSERT_TRUE(unprivileged(dir));
  const fs::path bin = dir.string() + "-bin";
  fs::create_directory(bin);
  fs::permissions(bin, fs::perms(0755));
  fs::copy_file(program(), bin / "tarvix");
  setenv("TARVIX_UNDER_TEST", (bin / "tarvix").c_str(), 1);
  r = runlist("1\r\na\r\nb\r\nc\r\n");
  childsetup = nullptr;
  unsetenv("TARVIX_UNDER_TEST");
  fs::remove_all(bin);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "Could not read TARVIX.JNL: Permission denied.\n" + unchanged);
  EXPECT_EQ(readfile(table), cutoff);
  EXPECT_TRUE(fs::exists(dir / "TARVIX.JNL"));
}

TEST_F(Tarvix, KeepsTheJournalBesideTheTableThatALinkReaches) {
  // The table lives in another folder and is reached through a link, as
  // when Ami Pro's folder is shared between prefixes.
  const fs::path real = dir / "real";
  fs::create_directory(real);
  const std::string old = maketable(2, 2);
  writefile(real / "AMIICONS.TBL", old + std::string(100, 'r'));
  writefile(real / "TARVIX.JNL", journalfor(old, 1));
  fs::create_symlink("real/AMIICONS.TBL", table);
  // A run through the link finds the journal beside the real table and
  // puts the part update back.
  Result r = runlist("1\r\na\r\nb\r\nc\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "AMIICONS.TBL held part of an update that did not finish;\n"
                            "it was put back as it was.\n1 icon added.\n");
  std::string want = old + makerecord("a", "b", "c");
  want[6] = 3;
  EXPECT_EQ(readfile(real / "AMIICONS.TBL"), want);
  EXPECT_FALSE(fs::exists(real / "TARVIX.JNL"));
  // And the journal it writes is made there: a folder in its place there
  // stops the run, named by its path.
  fs::create_directory(real / "TARVIX.JNL");
  r = runlist("1\r\na\r\nb\r\nc\r\n");
  EXPECT_EQ(r.status, 1);
  const std::string realjournal = fs::canonical(real).string() + "/TARVIX.JNL";
  EXPECT_EQ(r.out, banner + realjournal + " is not a regular file; Tarvix did not obey it.\n" +
                       unchanged);
  EXPECT_EQ(othernames(dir), (std::vector<std::string>{"icons.lst", "real"}));
}
#endif

#if defined(TARVIX_TARGET_DOS)
// Runs tarvix in dir with args under the wrapper's settings (see
// cmake/dosbox-run.in): pairs of a variable's name and value, which are
// unset again afterwards.
using settings = std::vector<std::pair<std::string, std::string>>;
Result runwith(const settings &env, const fs::path &dir,
               const std::vector<std::string> &args) {
  for (const auto &[name, value] : env)
    setenv(name.c_str(), value.c_str(), 1);
  Result r = runtarvix(dir, args);
  for (const auto &setting : env)
    unsetenv(setting.first.c_str());
  return r;
}

// Runs tarvix in dir with args after setup, a DOS command line that the
// wrapper runs first.
Result runafter(const std::string &setup, const fs::path &dir,
                const std::vector<std::string> &args) {
  return runwith({{"DOSBOX_RUN_SETUP", setup}}, dir, args);
}

// Whether a table of got's bytes is the one wanted; when not, says where
// they part, rather than showing both in full.
testing::AssertionResult sametable(const std::string &got, const std::string &want) {
  if (got == want)
    return testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at])
    at++;
  return testing::AssertionFailure() << "the table has " << got.size() << " bytes, "
                                     << want.size() << " wanted; they differ from byte "
                                     << at;
}

// A list of count icons, each with a bitmap line of its own, and the
// table that old becomes with them.
std::string iconlist(int count, const std::string &old, std::string *updated) {
  std::string list = std::to_string(count) + "\r\n", record(285, '\0');
  *updated = old;
  for (int i = 0; i < count; i++) {
    std::string bitmap = "c:\\amipro\\icons\\i" + std::to_string(i) + ".bmp";
    list += bitmap + "\r\nm.smm\r\nIcon\r\n";
    record = makerecord(bitmap, "m.smm", "Icon", record);
    *updated += record;
  }
  int icons = (static_cast<unsigned char>(old[6]) | static_cast<unsigned char>(old[7]) << 8) + count;
  (*updated)[6] = static_cast<char>(icons & 0xff);
  (*updated)[7] = static_cast<char>(icons >> 8);
  return list;
}

TEST_F(Tarvix, StartsOnlyWithRoomForItsStackInItsMemory) {
  // The tests' DOS helper leaves the run n KiB. In less than 64 KiB the
  // block that DOS gives the program ends below the top of its segment,
  // where DOSBox puts the stack all the same; it needs about 50 KiB.
  const std::string old = maketable(4, 4);
  std::string updated;
  writefile(dir / "icons.lst", iconlist(40, old, &updated));
  const struct {
    int kib;
    int status;
    std::string out;
    std::string after;
  } cases[] = {
      {40, 1, "Tarvix needs more memory.\n", old},
      {46, 1, "Tarvix needs more memory.\n", old},
      {54, 0, banner + "40 icons added.\n", updated},
      {200, 0, banner + "40 icons added.\n", updated},
  };
  for (const auto &c : cases) {
    writefile(table, old);
    Result r = runafter("D:\\DOSFAULT.COM M " + std::to_string(c.kib), dir, {"icons.lst"});
    EXPECT_EQ(r.status, c.status) << c.kib;
    EXPECT_EQ(r.out, c.out) << c.kib;
    EXPECT_TRUE(sametable(readfile(table), c.after)) << c.kib;
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"}) << c.kib;
  }
}

TEST_F(Tarvix, NeedsDOS33OrLater) {
  const std::string old = maketable(1, 1);
  std::string updated = old + makerecord("a", "b", "c");
  updated[6] = 2;
  const std::string refused = "Tarvix needs DOS 3.3 or later.\n";
  const struct {
    const char *version;
    int status;
    std::string out;
    std::string after;
  } cases[] = {
      {"2 11", 1, refused, old},
      {"3 20", 1, refused, old},
      {"3 30", 0, banner + "1 icon added.\n", updated},
  };
  writefile(dir / "icons.lst", "1\r\na\r\nb\r\nc\r\n");
  for (const auto &c : cases) {
    writefile(table, old);
    Result r = runafter("VER SET "s + c.version, dir, {"icons.lst"});
    EXPECT_EQ(r.status, c.status) << c.version;
    EXPECT_EQ(r.out, c.out) << c.version;
    EXPECT_EQ(readfile(table), c.after) << c.version;
  }
}

TEST_F(Tarvix, WaitsWhileAnotherProgramHoldsTheLock) {
  // As under SHARE, with another run holding the table for three tries.
  const std::string old = maketable(2, 2);
  std::string updated = old + makerecord("a", "b", "c");
  updated[6] = 3;
  writefile(table, old);
  writefile(dir / "icons.lst", "1\r\na\r\nb\r\nc\r\n");
  Result r = runafter("D:\\DOSFAULT.COM L L 4", dir, {"icons.lst"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "1 icon added.\n");
  EXPECT_EQ(readfile(table), updated);
}

// Runs a 40-icon update once for each n = 1, 2, ... with the tests' DOS
// helper making the nth write or read (op) of a file meet fault, until a
// run succeeds because n lies past every call the run makes that fault
// can stop. Every run before must have been stopped, said one of reasons
// and left the table as it was; the last one must have updated it.
void sweep(const fs::path &dir, const std::string &fault,
           const std::vector<std::string> &reasons) {
  const fs::path table = dir / "AMIICONS.TBL";
  const std::string old = maketable(4, 4);
  std::string updated;
  writefile(dir / "icons.lst", iconlist(40, old, &updated));
  int n = 1;
  for (; n <= 40; n++) {
    SCOPED_TRACE(fault + " " + std::to_string(n));
    writefile(table, old);
    Result r = runafter("D:\\DOSFAULT.COM " + fault + " " + std::to_string(n), dir,
                        {"icons.lst"});
    if (r.status == 0) {
      EXPECT_EQ(r.out, banner + "40 icons added.\n");
      EXPECT_EQ(readfile(table), updated);
      EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});
      break;
    }
    EXPECT_EQ(r.status, 1);
    bool said = false;
    for (const std::string &reason : reasons)
      said = said || r.out == banner + reason + "\n" + unchanged;
    EXPECT_TRUE(said) << r.out;
    EXPECT_EQ(readfile(table), old);
    // A stop while the journal itself is written leaves it torn, as a
    // power cut would; the next run removes it unread.
    if (fs::exists(dir / "TARVIX.JNL")) {
      EXPECT_LT(fs::file_size(dir / "TARVIX.JNL"), journalfor(old, 40).size());
      fs::remove(dir / "TARVIX.JNL");
    }
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});
  }
  EXPECT_GT(n, 2) << "the fault stopped fewer than two calls";
  EXPECT_LE(n, 40) << "no run got past the fault";
}

const std::string interrupted = "Could not update AMIICONS.TBL: Interrupted.";

TEST_F(Tarvix, CtrlBreakAmongTheWritesPutsTheTableBack) {
  sweep(dir, "B W", {interrupted});  // the journal, the records, the count
}

TEST_F(Tarvix, CtrlBreakAmongTheReadsLeavesTheTableAlone) {
  sweep(dir, "B R", {interrupted});  // the list, the count
}

// Critical errors are answered with Fail, so that the call fails with
// DOS's reason and the update is undone.
TEST_F(Tarvix, UndoesTheUpdateOnAWriteProtectedDisk) {
  sweep(dir, "W W", {"Could not write TARVIX.JNL: Write protected.",
                     "Could not update AMIICONS.TBL: Write protected."});
}

TEST_F(Tarvix, UndoesTheUpdateWhenTheDriveIsNotReady) {
  sweep(dir, "N R", {"Could not read icons.lst: Drive not ready.",
                     "Could not write TARVIX.JNL: Drive not ready.",
                     "Could not update AMIICONS.TBL: Drive not ready."});
}

TEST_F(Tarvix, UndoesTheUpdateWhenTheDiskIsFull) {
  sweep(dir, "F W", {"Could not write TARVIX.JNL: Insufficient disk space.",
                     "Could not update AMIICONS.TBL: Insufficient disk space."});
}

// Ctrl-C and Ctrl-Break as typed: the key waits in the BIOS keyboard
// buffer, where DOS finds it at the keyboard status call and DOSBox at no
// call at all, so the run looks for it itself before each line of the
// list. A key typed after the last line finds the run finishing.
TEST_F(Tarvix, TypedCtrlCAmongTheReadsPutsTheTableBack) {
  sweep(dir, "C R", {interrupted});
}

TEST_F(Tarvix, TypedCtrlCAmongTheWritesPutsTheTableBack) {
  sweep(dir, "C W", {interrupted});
}

TEST_F(Tarvix, TypedCtrlBreakPutsTheTableBack) {
  sweep(dir, "K W", {interrupted});
}

// Runs DOSPROBE.COM, the tests' probe of the DOS build's system side, with
// args after setup, under the wrapper's settings env.
Result probe(const fs::path &dir, const std::string &args, const std::string &setup,
             settings env = {}) {
  env.push_back({"DOSBOX_RUN_COMMAND", "D:\\DOSPROBE.COM " + args});
  env.push_back({"DOSBOX_RUN_SETUP", setup});
  return runwith(env, dir, {});
}

TEST_F(Tarvix, TellsTheConsoleCodePage) {
  // DOSBox's KEYB loads a code page as DOS's does.
  const struct {
    const char *setup;
    std::string out;
  } cases[] = {
      {"REM", "437\n"},
      {"KEYB GR 850", "850\n"},
      {"KEYB GR 437", "437\n"},
  };
  for (const auto &c : cases) {
    Result r = probe(dir, "CODEPAGE", c.setup);
    EXPECT_EQ(r.status, 0) << c.setup;
    EXPECT_EQ(r.out, c.out) << c.setup;
  }
}

TEST_F(Tarvix, CountsTheRoomOnTheDiskInWholeClusters) {
  // C: shows 100 free clusters of 1 KiB. The bytes go to two files, the
  // table and the journal, each of which may end in a cluster that it
  // fills only in part: one cluster more than the bytes fill.
  const std::string full = "-1 Insufficient disk space\n";
  const struct {
    long bytes;
    std::string out;
  } cases[] = {
      {0, "0\n"},
      {1, "0\n"},
      {99 * 1024, "0\n"},
      {99 * 1024 + 1, full},
      {100 * 1024, full},
      {32767L * 285 + 8217, full},
  };
  for (const auto &c : cases) {
    Result r = probe(dir, "ROOM " + std::to_string(c.bytes), "REM", {{"DOSBOX_RUN_FREE", "100"}});
    EXPECT_EQ(r.status, 0) << c.bytes;
    EXPECT_EQ(r.out, c.out) << c.bytes;
  }
}

// The disks a DOS user's table lies on: a folder of the host that DOSBox
// mounts, and FAT images that DOSBox's imgmount mounts with a FAT driver of
// its own, a 1.44 MB floppy and a hard disk with a partition table.
class TarvixOnDisk : public Tarvix, public testing::WithParamInterface<const char *> {};

TEST_P(TarvixOnDisk, LeavesTheTableAsItSays) {
  const std::string disk = GetParam();
  const bool image = disk != "folder";
  const std::string old = maketable(4, 4);
  const std::string rec = makerecord("x.bmp", "x.smm", "X");
  const std::string cutoff = old + rec + rec.substr(0, 100);
  std::string withone = old + makerecord("a", "b", "c");
  withone[6] = 5;
  std::string ignored;
  // Refused at the 31st icon, when the records of 30 could be in the table.
  std::string refused = iconlist(40, old, &ignored);
  const std::string thirtyfirst = "c:\\amipro\\icons\\i30.bmp";
  refused.replace(refused.find(thirtyfirst), thirtyfirst.size(), std::string(90, 'x'));
  // About 1.7 MB of records, where 1 MiB is free.
  const std::string big = iconlist(6000, old, &ignored);
  const struct {
    const char *what;
    std::string journal;  // TARVIX.JNL before the run, if any
    std::string table;
    std::string list;
    const char *free;  // KiB free on the disk, or "" for the disk's own
    int status;
    std::string out;
    std::string after;
    bool keepsjournal;
  } cases[] = {
      // Every line is judged before the table is touched, so that nothing
      // needs to be cut off again.
      {"a refused list", "", old, refused, "", 1,
       banner + "Line 92 of the list file is longer than 80 characters.\n" + unchanged, old,
       false},
      // An earlier run was cut off among its records. DOSBox's FAT driver
      // does not shorten a file at a write of no bytes: on an image the
      // records cannot be cut off, and the run must say so and stop.
      {"an earlier run's part update", journalfor(old, 2), cutoff, "1\r\na\r\nb\r\nc\r\n", "",
       image ? 2 : 0,
       image ? banner + cutignored
             : banner + "AMIICONS.TBL held part of an update that did not finish;\n"
                        "it was put back as it was.\n1 icon added.\n",
       image ? cutoff : withone, image},
      // Refused before the journal is written, by the free space DOS shows.
      {"a full disk", "", old, big, "1024", 1,
       banner + "Could not update AMIICONS.TBL: Insufficient disk space.\n" + unchanged, old,
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(disk + ", " + c.what);
    fs::remove(dir / "TARVIX.JNL");
    if (!c.journal.empty())
      writefile(dir / "TARVIX.JNL", c.journal);
    writefile(table, c.table);
    writefile(dir / "icons.lst", c.list);
    settings env = {{"DOSBOX_RUN_DISK", disk}};
    if (*c.free != '\0')
      env.push_back({"DOSBOX_RUN_FREE", c.free});
    Result r = runwith(env, dir, {"icons.lst"});
    ASSERT_NE(r.status, 125) << "the wrapper could not run DOSBox";
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(sametable(readfile(table), c.after));
    if (c.keepsjournal) {
      EXPECT_EQ(readfile(dir / "TARVIX.JNL"), c.journal);
      EXPECT_EQ(othernames(dir), (std::vector<std::string>{"TARVIX.JNL", "icons.lst"}));
    } else {
      EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, TarvixOnDisk, testing::Values("folder", "floppy", "hdd"),
                         [](const testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param);
                         });

TEST_F(Tarvix, ParallelRunsReportOnlyWhatTheTableHolds) {
  // DOSBox gives TARVIX.COM no lock, and several DOSBoxes may share a
  // folder of the host. A run may fail then, but one that says it added its
  // icons must have them all in the table, within its count.
  const int runs = 4, icons = 2000;
  const std::string old = maketable(5, 5);
  writefile(table, old);
  std::vector<std::string> blocks;
  std::vector<Child> children;
  for (int run = 0; run < runs; run++) {
    std::string name = "list" + std::to_string(run) + ".lst";
    std::string list = std::to_string(icons) + "\r\n", block, record(285, '\0');
    for (int icon = 0; icon < icons; icon++) {
      std::string bitmap = "run" + std::to_string(run), macro = "icon" + std::to_string(icon);
      list += bitmap + "\r\n" + macro + "\r\nd\r\n";
      record = makerecord(bitmap, macro, "d", record);
      block += record;
    }
    writefile(dir / name, list);
    blocks.push_back(block);
    children.push_back(starttarvix(dir, {name}));
  }
  std::vector<Result> results;
  for (const Child &c : children)
    results.push_back(collect(c));
  const std::string got = readfile(table);
  ASSERT_GE(got.size(), 8u);
  const size_t count = static_cast<unsigned char>(got[6]) | static_cast<unsigned char>(got[7]) << 8;
  const size_t counted = std::min(got.size(), 8 + count * 285);
  int succeeded = 0;
  for (int run = 0; run < runs; run++) {
    SCOPED_TRACE("run " + std::to_string(run));
    const Result &r = results[static_cast<size_t>(run)];
    ASSERT_NE(r.status, 125) << "the wrapper could not run DOSBox";
    if (r.status != 0) {
      EXPECT_EQ(r.out.substr(0, banner.size()), banner);
      continue;
    }
    succeeded++;
    EXPECT_EQ(r.out, banner + std::to_string(icons) + " icons added.\n");
    size_t at = got.find(blocks[static_cast<size_t>(run)]);
    ASSERT_NE(at, std::string::npos) << "its records are not all in the table";
    EXPECT_EQ((at - 8) % 285, 0u);
    EXPECT_LE(at + blocks[static_cast<size_t>(run)].size(), counted)
        << "its records lie beyond the count";
  }
  std::printf("%d of %d runs succeeded\n", succeeded, runs);
}
#endif
}  // namespace
