// The tests' runner on Windows (see runner.h): TARVIX.EXE started by
// CreateProcessW, under Wine when the build is a Linux one, with its
// output through pipes. Its lines end in CR LF, options may be written
// with a slash, names may be typed in Unicode, and a folder is listed
// without regard to case; what only POSIX has (FIFOs, signals, limits on
// the size of files) is not to be had. Under Wine the host makes the
// Unix links, owners and permission bits that the cases need, and runs
// TARVIX.EXE as another user, through the script wine-host
// (cmake/wine-host.in).

#include "runner.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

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

// The Unix path of path under Wine, through Wine's own call; empty
// elsewhere.
std::string unixpath(const fs::path &path) {
  using tounix = char *(CDECL *)(LPCWSTR);
  static const tounix convert = reinterpret_cast<tounix>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), "wine_get_unix_file_name")));
  std::error_code failed;
  const fs::path whole = fs::absolute(path, failed);
  char *converted = convert != nullptr && !failed ? convert(whole.wstring().c_str()) : nullptr;
  if (converted == nullptr)
    return {};
  std::string unix = converted;
  HeapFree(GetProcessHeap(), 0, converted);
  while (unix.size() > 1 && unix.back() == '/')
    unix.pop_back();
  return unix;
}

std::string quoted(const std::string &arg);
std::wstring widen(const std::string &utf8);

// A command given to the host (wine-host): where its answer will be.
struct Hostcall {
  fs::path result;  // empty where it could not start
};

// What the host answered.
struct Hostanswer {
  int status = -1;
  std::string out, err;
};

// Gives args to wine-host, without waiting for its answer.
Hostcall askhost(const std::vector<std::string> &args) {
  Hostcall call;
#if defined(TARVIX_WINEHOST)
  static int calls;
  const fs::path result = fs::temp_directory_path() /
                          ("tarvix-host-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(++calls));
  const std::string unixresult = unixpath(result);
  if (unixresult.empty())
    return call;
  std::string host = std::string("Z:") + TARVIX_WINEHOST;
  for (char &c : host)
    if (c == '/')
      c = '\\';
  std::string command = quoted(TARVIX_WINEHOST) + " " + quoted(unixresult);
  for (const std::string &a : args)
    command += " " + quoted(a);
  std::wstring wide = widen(command);
  // A Unix program: Wine starts it, with no handle to wait on.
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  PROCESS_INFORMATION started = {};
  if (!CreateProcessW(widen(host).c_str(), wide.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &start, &started))
    return call;
  if (started.hProcess != nullptr)
    CloseHandle(started.hProcess);
  if (started.hThread != nullptr)
    CloseHandle(started.hThread);
  call.result = result;
#else
  (void)args;
#endif
  return call;
}

std::string readwhole(const fs::path &path) {
  std::string all;
  if (std::FILE *f = _wfopen(path.wstring().c_str(), L"rb")) {
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
      all.append(chunk, n);
    std::fclose(f);
  }
  return all;
}

// Waits for the answer to call, and removes its files.
Hostanswer hostanswer(const Hostcall &call) {
  Hostanswer answer;
  if (call.result.empty())
    return answer;
  std::error_code failed;
  for (int waited = 0; !fs::exists(call.result, failed) && waited < 600000; waited += 2)
    Sleep(2);
  const std::string status = readwhole(call.result);
  if (!status.empty())
    answer.status = std::atoi(status.c_str());
  answer.out = readwhole(call.result.string() + ".out");
  answer.err = readwhole(call.result.string() + ".err");
  for (const char *end : {"", ".out", ".err"})
    fs::remove(call.result.string() + end, failed);
  return answer;
}

Hostanswer host(const std::vector<std::string> &args) { return hostanswer(askhost(args)); }

// The number of the user that runs the tests, as the host has it, or -1
// where the host cannot be asked.
long hostuid() {
  static const long uid = [] {
    Hostanswer answer = host({"uid"});
    return answer.status == 0 && !answer.out.empty() ? std::atol(answer.out.c_str()) : -1L;
  }();
  return uid;
}

// The user that unprivileged runs run as where the tests run as root.
const char *const runasuser = "nobody";

// Whether the host can make links, owners and permission bits here.
bool hostready() { return hostuid() >= 0; }

// Whether the host can mount a tmpfs, tried once.
bool disksmounted() {
  static const bool can = hostready() && host({"canmount"}).status == 0;
  return can;
}

// Whether runs as runasuser can be had, or the tests' user is no root.
bool otheruserready() {
  static const bool ready = hostready() && (hostuid() != 0 || host({"uid", runasuser}).status == 0);
  return ready;
}

// Why Windows cannot do what, or nullptr where it can.
const char *cannot(ability what) {
  switch (what) {
  case fifos:
    return "Windows has no FIFOs in a folder";
  case signals:
    return "Windows has no POSIX signals (Ctrl-C under Wine is tests/wineinterrupts.py's)";
  case links:
    return hostready() ? nullptr
                       : "the tests make links through Wine's host (wine-host), and have none here";
  case owners:
    return otheruserready()
               ? nullptr
               : "the tests set owners and permission bits, and run as user nobody, through "
                 "Wine's host (wine-host), and have none here";
  case goneoutput:
    return "the tests hand TARVIX.EXE no pipe whose reader has gone";
  case fulloutput:
    return "Windows has no device that is always full";
  case fileflags:
    return "Windows has no append-only or immutable flags";
  case sizelimits:
    return "Windows has no limit on the size of the files a process writes";
  case casenames:
    return "Windows lists a folder without regard to case";
  case folderfiles:
    return "a folder does not open as a file on Windows";
  case unlistedfolders:
    return "Wine keeps no current folder that it may not list: a name in it is not found";
  case smalldisks:
    return disksmounted() ? nullptr
                          : "no tmpfs can be mounted here through Wine's host (wine-host; it "
                            "needs root)";
  case dosbox:
    return "needs TARVIX.COM under DOSBox (dos_run_tests)";
  case unicodefiles:
    return unicodenameskept()
               ? nullptr
               : "Wine cannot make a file whose name is beyond every code page in this "
                 "run's locale, which is not UTF-8 (LANG=C.UTF-8 lets it)";
  case readonlyfiles:  // TARVIX.EXE judges the attribute itself, also where Wine runs as root
  case closedstreams:
  case locks:
  case slashoptions:
  case sharemodes:
  case unicodenames:
  case systempaths:
    return nullptr;
  }
  return "an ability that the runner does not know";
}

// The runs started and not yet collected: a process with its pipes, or a
// run as another user that the host started.
struct {
  bool used;
  HANDLE process, out, err;
  Hostcall asother;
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

std::string diskwords(const fs::path &dir) {
  return "drive " + fs::absolute(dir).root_name().string();
}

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
  if (how.unprivileged && hostuid() == 0) {
    // As root the runs are nobody's, under a Wine of nobody's, which the
    // host starts: the program and the folder by their Unix paths.
    std::string path = program();
    std::vector<std::string> args2 = {"run", runasuser, unixpath(dir),
                                      path[0] == '/' ? path : unixpath(path)};
    args2.insert(args2.end(), args.begin(), args.end());
    Hostcall call = askhost(args2);
    if (call.result.empty()) {
      ADD_FAILURE() << "the host could not start a run as " << runasuser;
      return c;
    }
    runs[slot] = {true, nullptr, nullptr, nullptr, call};
    c.slot = slot;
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
  runs[slot] = {true, started.hProcess, out, err, {}};
  c.slot = slot;
  return c;
}

Result collect(Child c) {
  Result r;
  if (!running(c))
    return r;
  auto &run = runs[c.slot];
  if (!run.asother.result.empty()) {
    Hostanswer answer = hostanswer(run.asother);
    r.out = runner::fromcrlf(answer.out);
    r.err = answer.err;
    r.status = answer.status;
    run.used = false;
    run.asother = {};
    return r;
  }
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

// The folder that mountdisk mounted a disk at and that is not unmounted
// yet, as the host has it, or empty: removescratch unmounts it.
std::string mounted;

bool mountdisk(const fs::path &path, unsigned long long bytes) {
  std::error_code failed;
  fs::create_directory(path, failed);
  const std::string folder = unixpath(path);
  if (!platformcan(smalldisks) || !mounted.empty() || folder.empty() ||
      host({"mount", std::to_string(bytes), folder}).status != 0)
    return false;
  mounted = folder;
  return true;
}

void unmountdisk(const fs::path &path) {
  const std::string folder = unixpath(path);
  if (host({"unmount", folder}).status == 0 && folder == mounted)
    mounted.clear();
}

bool makefifo(const fs::path &) { return false; }

std::FILE *openfifo(const fs::path &) { return nullptr; }

bool feed(std::FILE *, const std::string &) { return false; }

bool unprivileged(const fs::path &dir) {
  if (!platformcan(owners))
    return false;
  if (hostuid() != 0)
    return true;  // the runs are the tests' own user's
  std::vector<std::string> args = {"chown", runasuser, unixpath(dir)};
  for (const auto &entry : fs::directory_iterator(dir))
    args.push_back(unixpath(entry.path()));
  return host(args).status == 0;
}

bool unprivilegedreads(const fs::path &path) {
  // As root the runs are nobody's, who is held to the permission bits.
  if (!platformcan(owners) || hostuid() == 0)
    return false;
  HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(file);
  return true;
}

bool runasroot() { return platformcan(owners) && hostuid() == 0; }

const char *otheruser() {
  return platformcan(owners) && host({"uid", runasuser}).status == 0 ? runasuser : nullptr;
}

bool giveto(const fs::path &path, const char *name) {
  return platformcan(owners) && host({"chown", name, unixpath(path)}).status == 0;
}

// Wine shows every user but the one that runs it as ANONYMOUS LOGON.
std::string ownername(const char *) { return "another user"; }

bool makelink(const std::string &target, const fs::path &path) {
  std::string to = target;
  if (fs::path(target).is_absolute())
    to = unixpath(target);
  return platformcan(links) && host({"symlink", to, unixpath(path)}).status == 0;
}

bool setpermissions(const fs::path &path, fs::perms bits) {
  char octal[8];
  std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(bits));
  return hostready() && host({"chmod", octal, unixpath(path)}).status == 0;
}

bool linkownersshown() { return false; }

// Wine removes what a link leads to, not the link: the host removes it.
bool removelink(const fs::path &path) {
  if (hostready())
    return host({"remove", unixpath(path)}).status == 0;
  std::error_code failed;
  return fs::remove(path, failed) && !failed;
}

// Files that are read-only to Windows, and links, which Wine would follow:
// the host removes them.
void removescratch(const fs::path &dir) {
  if (!mounted.empty() && host({"unmount", mounted}).status == 0)
    mounted.clear();
  std::error_code failed;
  if (!hostready() || host({"remove", unixpath(dir)}).status != 0)
    fs::remove_all(dir, failed);
}

// The host's number of the process that startswapping started, or empty.
std::string swapper;

bool startswapping(const fs::path &a, const fs::path &b, const char *name) {
  if (!swapper.empty() || !platformcan(owners))
    return false;
  Hostanswer answer = host({"swap", name, unixpath(a), unixpath(b)});
  if (answer.status != 0 || answer.out.empty())
    return false;
  swapper = answer.out;
  while (!swapper.empty() && (swapper.back() == '\n' || swapper.back() == '\r'))
    swapper.pop_back();
  return true;
}

void stopswapping() {
  if (swapper.empty())
    return;
  host({"unswap", swapper});
  swapper.clear();
}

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
