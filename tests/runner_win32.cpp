// The tests' runner on Windows (see runner.h): TARVIX.EXE started by
// CreateProcessW, under Wine when the build is a Linux one, with its
// output through pipes. Its lines end in CR LF, options may be written
// with a slash, names may be typed in Unicode, and a folder is listed
// without regard to case; what only POSIX has (FIFOs, signals, owners and
// permission bits, limits on the size of files) is not to be had.

#include "runner.h"

#include <windows.h>

#include <cstdlib>

namespace {

// Whether a file's read-only attribute holds this process back from
// writing it: where it does not (Wine run by root, which passes every
// permission of the host), a run would write a read-only table too.
bool readonlyholds() {
  static const bool holds = [] {
    const std::wstring probe =
        (fs::temp_directory_path() /
         ("tarvix-readonly-" + std::to_string(GetCurrentProcessId())))
            .wstring();
    HANDLE made = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE)
      return false;
    CloseHandle(made);
    bool held = false;
    if (SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_READONLY)) {
      HANDLE written = CreateFileW(probe.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
      held = written == INVALID_HANDLE_VALUE;
      if (!held)
        CloseHandle(written);
      SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    DeleteFileW(probe.c_str());
    return held;
  }();
  return holds;
}

// Whether a folder whose name lies beyond every code page (Cyrillic, and
// a character beyond 16 bits) can be made and found again under that name.
// Wine keeps the host's names in the character set of the run's locale:
// with none set, or one that is not UTF-8, such a name cannot be made.
bool unicodenameskept() {
  static const bool kept = [] {
    const std::wstring name = L"tarvix-\u0414\u043e\U0001d11e-" +
                              std::to_wstring(GetCurrentProcessId());
    const std::wstring probe = (fs::temp_directory_path() / name).wstring();
    if (!CreateDirectoryW(probe.c_str(), nullptr))
      return false;
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW(probe.c_str(), &found);
    bool same = listing != INVALID_HANDLE_VALUE && name == found.cFileName;
    if (listing != INVALID_HANDLE_VALUE)
      FindClose(listing);
    RemoveDirectoryW(probe.c_str());
    return same;
  }();
  return kept;
}

// Why Windows cannot do what, or nullptr where it can.
const char *cannot(ability what) {
  switch (what) {
  case fifos:
    return "Windows has no FIFOs in a folder";
  case signals:
    return "Windows has no POSIX signals (Ctrl-C under Wine is tests/wineinterrupts.py's)";
  case links:
    return "the tests make no links on Windows";
  case owners:
    return "the tests set no owners or permissions on Windows, and run as no other user";
  case goneoutput:
    return "the tests hand TARVIX.EXE no pipe whose reader has gone";
  case fulloutput:
    return "Windows has no device that is always full";
  case fileflags:
    return "Windows has no append-only or immutable flags";
  case smalldisks:
    return "the tests mount no disks under Wine";
  case sizelimits:
    return "Windows has no limit on the size of the files a process writes";
  case casenames:
    return "Windows lists a folder without regard to case";
  case folderfiles:
    return "a folder does not open as a file on Windows";
  case dosbox:
    return "needs TARVIX.COM under DOSBox (dos_run_tests)";
  case readonlyfiles:
    return readonlyholds() ? nullptr
                           : "read-only files can be written here (Wine run by root): a run "
                             "would open the table all the same";
  case unicodefiles:
    return unicodenameskept()
               ? nullptr
               : "Wine cannot make a file whose name is beyond every code page in this "
                 "run's locale, which is not UTF-8 (LANG=C.UTF-8 lets it)";
  case closedstreams:
  case locks:
  case slashoptions:
  case sharemodes:
  case unicodenames:
    return nullptr;
  }
  return "an ability that the runner does not know";
}

// The runs started and not yet collected.
struct {
  bool used;
  HANDLE process, out, err;
} runs[runner::most];

bool running(Child c) { return c.slot >= 0 && c.slot < runner::most && runs[c.slot].used; }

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

// The handle that holds the table's lock, and the one that holds a file
// shut, or nullptr.
HANDLE lockheld;
HANDLE shutheld;

}  // namespace

bool platformcan(ability what) { return cannot(what) == nullptr; }

std::string whynot(ability what) {
  const char *reason = cannot(what);
  return reason != nullptr ? reason : "Windows can do that";
}

size_t commandlinemost() { return 8000; }

std::string eacute() { return "\x82"; }

int consolecodepage() { return static_cast<int>(GetOEMCP()); }

int signalnumber(signalname) { return 0; }

const char *program() {
  const char *other = std::getenv("TARVIX_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : TARVIX;
}

void setvariable(const char *name, const char *value) {
  // The C runtime's copy, which getenv reads, and the process's, which
  // the runs inherit.
  std::string setting = std::string(name) + "=" + (value != nullptr ? value : "");
  _putenv(setting.c_str());
  SetEnvironmentVariableA(name, value);
}

Child starttarvix(const fs::path &dir, const std::vector<std::string> &args,
                  const Start &how) {
  Child c;
  if (!runner::startable(how))
    return c;
  int slot = 0;
  while (slot < runner::most && runs[slot].used)
    slot++;
  if (slot == runner::most) {
    ADD_FAILURE() << "more than " << runner::most << " runs at once";
    return c;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out, outw, err, errw;
  if (!CreatePipe(&out, &outw, &inherit, 0)) {
    ADD_FAILURE() << "no pipe for a run: error " << GetLastError();
    return c;
  }
  if (!CreatePipe(&err, &errw, &inherit, 0)) {
    ADD_FAILURE() << "no pipe for a run: error " << GetLastError();
    CloseHandle(out), CloseHandle(outw);
    return c;
  }
  SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nul;
  start.hStdOutput = outw;
  start.hStdError = errw;
  for (int fd : how.closed)
    (fd == 0 ? start.hStdInput : fd == 1 ? start.hStdOutput : start.hStdError) = nullptr;
  // The wide calls, so that a name is passed as it is written here.
  std::string command = quoted(programpath());
  for (const std::string &a : args)
    command += " " + quoted(a);
  std::wstring wide = widen(command);
  PROCESS_INFORMATION started;
  bool ran = CreateProcessW(nullptr, wide.data(), nullptr, nullptr, TRUE, 0, nullptr,
                            dir.wstring().c_str(), &start, &started);
  DWORD why = GetLastError();
  CloseHandle(outw);
  CloseHandle(errw);
  CloseHandle(nul);
  if (!ran) {
    ADD_FAILURE() << "could not start " << programpath() << ": error " << why;
    CloseHandle(out), CloseHandle(err);
    return c;
  }
  CloseHandle(started.hThread);
  runs[slot] = {true, started.hProcess, out, err};
  c.slot = slot;
  return c;
}

Result collect(Child c) {
  Result r;
  if (!running(c))
    return r;
  auto &run = runs[c.slot];
  r.out = runner::fromcrlf(drain(run.out));
  r.err = drain(run.err);
  DWORD status;
  WaitForSingleObject(run.process, INFINITE);
  if (GetExitCodeProcess(run.process, &status))
    r.status = static_cast<int>(status);
  CloseHandle(run.process);
  run.used = false;
  return r;
}

bool sendsignal(Child, signalname) { return false; }

bool locktable(const fs::path &path) {
  if (lockheld != nullptr)
    return false;
  HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  // One byte far beyond the end of the file, as a run locks it.
  OVERLAPPED where = {};
  where.OffsetHigh = 0x40000000;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where)) {
    CloseHandle(file);
    return false;
  }
  lockheld = file;
  return true;
}

void unlocktable() {
  if (lockheld != nullptr)
    CloseHandle(lockheld);
  lockheld = nullptr;
}

bool holdshut(const fs::path &path) {
  if (shutheld != nullptr)
    return false;
  HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  shutheld = file;
  return true;
}

void letgo() {
  if (shutheld != nullptr)
    CloseHandle(shutheld);
  shutheld = nullptr;
}

bool setreadonly(const fs::path &path, bool readonly) {
  return SetFileAttributesW(path.wstring().c_str(),
                            readonly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

bool setflags(const fs::path &, const char *) { return false; }

bool mountdisk(const fs::path &, unsigned long long) { return false; }

void unmountdisk(const fs::path &) {}

bool makefifo(const fs::path &) { return false; }

std::FILE *openfifo(const fs::path &) { return nullptr; }

bool feed(std::FILE *, const std::string &) { return false; }

bool unprivileged(const fs::path &) { return false; }

bool unprivilegedreads(const fs::path &) { return false; }

bool runasroot() { return false; }

const char *otheruser() { return nullptr; }

bool giveto(const fs::path &, const char *) { return false; }

bool startswapping(const fs::path &, const fs::path &, const char *) { return false; }

void stopswapping() {}

std::string identityof(const fs::path &path) {
  std::string id(24, '\0');
  HANDLE file = CreateFileW(path.wstring().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (file == INVALID_HANDLE_VALUE)
    return id;
  if (GetFileInformationByHandle(file, &info)) {
    id[0] = 2;
    unsigned long long index =
        static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    for (int i = 0; i < 8; i++) {
      id[8 + i] = static_cast<char>(
          static_cast<unsigned long long>(info.dwVolumeSerialNumber) >> (8 * i) & 0xff);
      id[16 + i] = static_cast<char>(index >> (8 * i) & 0xff);
    }
  }
  CloseHandle(file);
  return id;
}

fs::path makescratch() {
  static int made;
  fs::path dir = fs::temp_directory_path() /
                 ("tarvix-" + std::to_string(GetCurrentProcessId()) + "-" +
                  std::to_string(++made));
  std::error_code failed;
  fs::create_directory(dir, failed);
  return failed ? fs::path() : dir;
}
