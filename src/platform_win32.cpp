// The system's side on Windows, from Windows 95 to Windows 11, and under
// Wine.
//
// The program imports only what the KERNEL32.DLL and MSVCRT.DLL of Windows
// 95 export (tests/checkimports.cmake holds the list). What later systems
// added is looked up when the run starts and used where it is there:
// LockFileEx, GetConsoleProcessList, GetDiskFreeSpaceExA, and on Windows
// NT and later the wide calls and ADVAPI32.DLL's owners of files. There the command line is taken as the user typed it, in UTF-16,
// and held inside the program as UTF-8, so that every name is found and
// shown as typed; on Windows 95, 98 and ME names stay in the ANSI code
// page, as that system has them.
//
// Files are opened as Windows handles and wrapped as C runtime
// descriptors (and the list as a stream); reads and writes go to the
// handles, with 64-bit offsets on every version.

#include "platform.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "names.h"

#include "winrules.h"

// The calls that not every version has, or nullptr.
static BOOL(WINAPI *lockfileex)(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED);
static DWORD(WINAPI *consoleprocesses)(LPDWORD, DWORD);
static LPWSTR(WINAPI *commandlinew)();
static HANDLE(WINAPI *createfilew)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES,
                                   DWORD, DWORD, HANDLE);
static BOOL(WINAPI *deletefilew)(LPCWSTR);
static HANDLE(WINAPI *findfirstfilew)(LPCWSTR, LPWIN32_FIND_DATAW);
static BOOL(WINAPI *findnextfilew)(HANDLE, LPWIN32_FIND_DATAW);
static BOOL(WINAPI *writeconsolew)(HANDLE, const void *, DWORD, LPDWORD, LPVOID);
static DWORD(WINAPI *finalpathw)(HANDLE, LPWSTR, DWORD, DWORD);  // Vista and later
static DWORD(WINAPI *getattributesw)(LPCWSTR);
static DWORD(WINAPI *fullpathw)(LPCWSTR, DWORD, LPWSTR, LPWSTR *);
static BOOL(WINAPI *freespacea)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
static BOOL(WINAPI *freespacew)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
static BOOL(WINAPI *oldfreespace)(LPCSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD);  // every version
// ADVAPI32.DLL's, on Windows NT and later: who owns a file, and who the
// run is.
static BOOL(WINAPI *openprocesstoken)(HANDLE, DWORD, PHANDLE);
static BOOL(WINAPI *tokeninformation)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
static BOOL(WINAPI *objectsecurity)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR,
                                    DWORD, LPDWORD);
static BOOL(WINAPI *descriptorowner)(PSECURITY_DESCRIPTOR, PSID *, LPBOOL);
static BOOL(WINAPI *descriptordacl)(PSECURITY_DESCRIPTOR, LPBOOL, PACL *, LPBOOL);
static BOOL(WINAPI *accountofsid)(LPCSTR, PSID, LPSTR, LPDWORD, LPSTR, LPDWORD,
                                  PSID_NAME_USE);

static CRITICAL_SECTION onestop;  // a second stop waits for the first
static volatile LONG leaving;     // the run has said its result and ends
static bool unicode;  // names are UTF-8 and go through the wide calls
static bool wine;     // the system is Wine

// Sets function to the export name of module, or to nullptr.
template <typename T>
static void lookup(T &function, HMODULE module, const char *name) {
  FARPROC found = module != nullptr ? GetProcAddress(module, name) : nullptr;
  // Through void (*)(), which any function pointer may be cast to.
  function = reinterpret_cast<T>(reinterpret_cast<void (*)()>(found));
}

// Set while the console handler runs: errno is then left alone, since the
// C runtime may have to allocate it for the handler's thread while the
// run's thread, stopped, holds the heap.
static volatile LONG inhandler;

// Sets errno to the reason for the Windows error code error. Returns -1.
static int failwith(DWORD error) {
  int reason;
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_NAME:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_PATHNAME:
    reason = ENOENT;
    break;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
  case ERROR_NETWORK_ACCESS_DENIED:
    reason = EACCES;
    break;
  case ERROR_WRITE_PROTECT:
    reason = EROFS;
    break;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    reason = EEXIST;
    break;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    reason = ENOSPC;
    break;
  case ERROR_INVALID_HANDLE:
    reason = EBADF;
    break;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
    reason = ENOMEM;
    break;
  case ERROR_TOO_MANY_OPEN_FILES:
    reason = EMFILE;
    break;
  case ERROR_FILENAME_EXCED_RANGE:
    reason = ENAMETOOLONG;
    break;
  case ERROR_NEGATIVE_SEEK:
  case ERROR_INVALID_PARAMETER:
    reason = EINVAL;
    break;
  default:
    reason = EIO;
    break;
  }
  if (!inhandler)
    errno = reason;
  return -1;
}

static int faillast() { return failwith(GetLastError()); }

static HANDLE handleof(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

/*
 * UTF-8 inside the program, UTF-16 at the wide calls. A surrogate that
 * the UTF-16 holds unpaired is carried as its own three bytes, as UTF-8
 * would encode it if it were a character, so that even such a name comes
 * back from the round trip as it was. Bytes that are no UTF-8 at all come
 * out as U+FFFD.
 */

// Converts text to UTF-16 in wide, with a zero, and returns the number of
// units before the zero; -1 (ENAMETOOLONG) when wide, room units, is too
// small.
static int toutf16(const char *text, wchar_t *wide, int room) {
  const unsigned char *in = reinterpret_cast<const unsigned char *>(text);
  int n = 0;
  while (*in != 0) {
    unsigned long code = 0xfffd;
    int follow = 0;
    unsigned long least = 0;
    if (*in < 0x80) {
      code = *in;
    } else if ((*in & 0xe0) == 0xc0) {
      code = *in & 0x1f, follow = 1, least = 0x80;
    } else if ((*in & 0xf0) == 0xe0) {
      code = *in & 0x0f, follow = 2, least = 0x800;
    } else if ((*in & 0xf8) == 0xf0) {
      code = *in & 0x07, follow = 3, least = 0x10000;
    }
    in++;
    int got = 0;
    while (got < follow && (*in & 0xc0) == 0x80) {
      code = code << 6 | (*in++ & 0x3f);
      got++;
    }
    if (got < follow || code < least || code > 0x10ffff)
      code = 0xfffd;
    int units = code >= 0x10000 ? 2 : 1;
    if (n + units >= room) {
      if (!inhandler)
        errno = ENAMETOOLONG;
      return -1;
    }
    if (units == 2) {
      code -= 0x10000;
      wide[n++] = static_cast<wchar_t>(0xd800 + (code >> 10));
      wide[n++] = static_cast<wchar_t>(0xdc00 + (code & 0x3ff));
    } else {
      wide[n++] = static_cast<wchar_t>(code);
    }
  }
  wide[n] = 0;
  return n;
}

// Converts the length units of wide to UTF-8 in text, with a zero, and
// returns the number of bytes before the zero; -1 when text, room bytes,
// is too small.
static int toutf8(const wchar_t *wide, int length, char *text, int room) {
  int n = 0;
  for (int i = 0; i < length; i++) {
    unsigned long code = static_cast<unsigned short>(wide[i]);
    if (code >= 0xd800 && code < 0xdc00 && i + 1 < length &&
        static_cast<unsigned short>(wide[i + 1]) >= 0xdc00 &&
        static_cast<unsigned short>(wide[i + 1]) < 0xe000) {
      code = 0x10000 + ((code - 0xd800) << 10) +
             (static_cast<unsigned short>(wide[++i]) - 0xdc00);
    }
    int bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (n + bytes >= room)
      return -1;
    if (bytes == 1) {
      text[n++] = static_cast<char>(code);
      continue;
    }
    static const unsigned char lead[] = {0, 0, 0xc0, 0xe0, 0xf0};
    text[n++] = static_cast<char>(lead[bytes] | code >> (6 * (bytes - 1)));
    for (int shift = 6 * (bytes - 2); shift >= 0; shift -= 6)
      text[n++] = static_cast<char>(0x80 | (code >> shift & 0x3f));
  }
  text[n] = '\0';
  return n;
}

// The command line as typed, in UTF-8, and split into arguments. A line
// holds at most 32767 UTF-16 units, each at most three bytes of UTF-8.
static char commandline[3 * 32768];
static char argtext[sizeof commandline];
static char *arguments[sizeof commandline / 2 + 2];

// Replaces argc and argv with the wide command line's arguments in UTF-8.
// Leaves them as they are if that line cannot be had.
static void takecommandline(int *argc, char ***argv) {
  const wchar_t *line = commandlinew();
  if (line == nullptr)
    return;
  if (toutf8(line, static_cast<int>(wcslen(line)), commandline, sizeof commandline) < 0)
    return;
  *argc = splitcommandline(commandline, argtext, arguments,
                           sizeof arguments / sizeof arguments[0]);
  *argv = arguments;
}

static bool outputnull;  // the parent gave no standard output

void platform_start(int *argc, char ***argv) {
  // The C runtime hands out the lowest free numbers: a standard stream
  // that the parent left closed gets the null device.
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  outputnull = output == nullptr || output == INVALID_HANDLE_VALUE;
  for (int fd = 0; fd <= 2; fd++) {
    if (_get_osfhandle(fd) != -1)
      continue;
    int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null != fd) {
      if (null >= 0)
        _close(null);
      ExitProcess(1);
    }
  }

  InitializeCriticalSection(&onestop);

  HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
#if !defined(TARVIX_TEST_NO_LOCKFILEEX)  // a test build proves the fallback
  lookup(lockfileex, kernel, "LockFileEx");
#endif
  lookup(consoleprocesses, kernel, "GetConsoleProcessList");
  lookup(freespacea, kernel, "GetDiskFreeSpaceExA");  // Windows 95 OSR2 and later
  lookup(oldfreespace, kernel, "GetDiskFreeSpaceA");
#if !defined(TARVIX_TEST_NOT_WINE)  // a test build reaches the pause under Wine
  FARPROC wineversion = nullptr;
  lookup(wineversion, GetModuleHandleA("NTDLL.DLL"), "wine_get_version");
  wine = wineversion != nullptr;
#endif

  // Windows 95, 98 and ME export most wide calls as stubs that fail.
  if (GetVersion() & 0x80000000UL)
    return;
  lookup(commandlinew, kernel, "GetCommandLineW");
  lookup(createfilew, kernel, "CreateFileW");
  lookup(deletefilew, kernel, "DeleteFileW");
  lookup(findfirstfilew, kernel, "FindFirstFileW");
  lookup(findnextfilew, kernel, "FindNextFileW");
  lookup(writeconsolew, kernel, "WriteConsoleW");
  lookup(finalpathw, kernel, "GetFinalPathNameByHandleW");
  lookup(getattributesw, kernel, "GetFileAttributesW");
  lookup(fullpathw, kernel, "GetFullPathNameW");
  lookup(freespacew, kernel, "GetDiskFreeSpaceExW");
  unicode = commandlinew != nullptr && createfilew != nullptr &&
            deletefilew != nullptr && findfirstfilew != nullptr &&
            findnextfilew != nullptr && writeconsolew != nullptr;
  if (unicode)
    takecommandline(argc, argv);
}

/*
 * Ctrl-C, Ctrl-Break, a closed console window, a logoff or a shutdown.
 * Windows calls the handler on a thread of its own while the run goes
 * on, so the run's thread is stopped first and the handler sees it stand
 * still, as a signal handler would. When the run is to end, the process
 * ends at once, past the C runtime: its exit would write out what the
 * table's stream still buffers, behind the table that the handler has
 * just put back, and could wait for a lock that the stopped thread holds.
 */
static int (*interrupthandler)();
static HANDLE mainthread;
static volatile LONG closing;     // the console is going away
static volatile LONG pausing;     // the run is over and waits for Enter

// Ends the wait for Enter as the key itself would, so that the run ends
// with its own status.
static void pressenter() {
  INPUT_RECORD keys[2] = {};
  for (int i = 0; i < 2; i++) {
    keys[i].EventType = KEY_EVENT;
    keys[i].Event.KeyEvent.bKeyDown = i == 0;
    keys[i].Event.KeyEvent.wRepeatCount = 1;
    keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    keys[i].Event.KeyEvent.uChar.AsciiChar = '\r';
  }
  DWORD written;
  WriteConsoleInputA(handleof(0), keys, 2, &written);
}

static BOOL WINAPI onconsolestop(DWORD type) {
  bool ctrlkey = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
  EnterCriticalSection(&onestop);
  // A run that has said its result ends with its status: its thread,
  // leaving, is not stopped, nor the process ended in its place.
  if (interrupthandler != nullptr && !leaving) {
    InterlockedExchange(&inhandler, 1);
    // SuspendThread only asks; the thread stands still once its context
    // can be read.
    SuspendThread(mainthread);
    CONTEXT context;
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(mainthread, &context);
    int status = interrupthandler();
    if (status >= 0)
      TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    InterlockedExchange(&inhandler, 0);
    ResumeThread(mainthread);
  }
  if (!ctrlkey)
    InterlockedExchange(&closing, 1);
  LeaveCriticalSection(&onestop);
  // The run is finishing and cannot stop. A closed window, a logoff or a
  // shutdown end the process as soon as this returns: hold them off until
  // the run's own end ends the process, unless all it does is wait for
  // Enter; Ctrl-C then ends that wait.
  if (pausing) {
    if (ctrlkey)
      pressenter();
  } else if (!ctrlkey) {
    Sleep(INFINITE);
  }
  return TRUE;
}

void platform_catchinterrupts(int (*handler)()) {
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                       GetCurrentProcess(), &mainthread, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return;
  interrupthandler = handler;
  SetConsoleCtrlHandler(onconsolestop, TRUE);
}

/*
 * Output. The program's text is UTF-8 on Windows NT and later: a console
 * gets it as UTF-16, so that it shows every name as typed; a file or a
 * pipe gets it in the console's output code page, as cmd writes there,
 * with a character that the code page lacks shown as "?" rather than as a
 * look-alike. Windows 95, 98 and ME get the text as it is, in the ANSI
 * code page.
 */
static bool isconsole(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

// Converts up to 1024 bytes of text, ending on a whole character, into
// wide, with CR LF for each LF. Returns the number of units; *used says
// how many bytes of text it took.
static int printchunk(const char *text, wchar_t wide[2049], int *used) {
  static char piece[1025];
  int n = 0;
  while (n < 1024 && text[n] != '\0')
    n++;
  // Not into the middle of a character: back to its lead byte.
  if (text[n] != '\0') {
    int back = n;
    while (back > 0 && (static_cast<unsigned char>(text[back]) & 0xc0) == 0x80)
      back--;
    if (back > 0)
      n = back;
  }
  std::memcpy(piece, text, static_cast<size_t>(n));
  piece[n] = '\0';
  *used = n;
  static wchar_t plain[1025];
  int length = toutf16(piece, plain, 1025);
  int units = 0;
  for (int i = 0; i < length; i++) {
    if (plain[i] == L'\n')
      wide[units++] = L'\r';
    wide[units++] = plain[i];
  }
  return units;
}

static int printlost;  // a write of printtext's failed

static void printtext(const char *text) {
  if (!unicode) {
    std::fputs(text, stdout);
    return;
  }
  HANDLE out = handleof(1);
  bool console = isconsole(out);
  UINT codepage = GetConsoleOutputCP();
  if (codepage == 0)
    codepage = GetOEMCP();  // no console: the one a console would have
  static wchar_t wide[2049];
  static char bytes[4 * 2049];
  std::fflush(stdout);
  while (*text != '\0') {
    int used;
    int units = printchunk(text, wide, &used);
    text += used;
    DWORD written;
    if (console) {
      for (int at = 0; at < units; at += static_cast<int>(written))
        if (!writeconsolew(out, wide + at, static_cast<DWORD>(units - at), &written, nullptr) ||
            written == 0) {
          printlost = errno = EIO;
          break;
        }
      continue;
    }
    // Best-fit mapping would turn characters into look-alikes; not every
    // code page takes the flag that stops it.
    int size = WideCharToMultiByte(codepage, WC_NO_BEST_FIT_CHARS, wide, units,
                                   bytes, sizeof bytes, nullptr, nullptr);
    if (size == 0)
      size = WideCharToMultiByte(codepage, 0, wide, units, bytes, sizeof bytes,
                                 nullptr, nullptr);
    if (size > 0 && (!WriteFile(out, bytes, static_cast<DWORD>(size), &written, nullptr) ||
                     written != static_cast<DWORD>(size)))
      printlost = errno = EIO;
  }
}

// A standard output that the parent left closed is as the null device is
// on POSIX: what goes there is meant to go nowhere.
bool platform_outputlost() {
  if (outputnull)
    return false;
  return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || printlost != 0;
}

// While the output is paged: the lines of a screenful, and how many of
// them are out since the last wait.
static int pagerows;
static int pagelines;

void platform_pageoutput() {
  HANDLE in = handleof(0);
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!isconsole(in) || !GetConsoleScreenBufferInfo(handleof(1), &screen))
    return;
  pagerows = screen.srWindow.Bottom - screen.srWindow.Top;  // a row for the prompt
}

// Waits for a key, with a prompt on the window's last row, then takes the
// prompt away. Ctrl-C ends the run as it does wherever the run has not
// asked for it.
static void waitforkey() {
  static const char prompt[] = "Press a key for more.";
  static const char wipe[] = "\r                     \r";
  HANDLE in = handleof(0), out = handleof(1);
  std::fflush(stdout);
  DWORD written;
  WriteFile(out, prompt, sizeof prompt - 1, &written, nullptr);
  // Keys pressed before the prompt, and the release of the Enter that
  // started the run, are not the answer.
  DWORD mode = 0;
  GetConsoleMode(in, &mode);
  SetConsoleMode(in, ENABLE_PROCESSED_INPUT);
  FlushConsoleInputBuffer(in);
  INPUT_RECORD record;
  DWORD got;
  while (ReadConsoleInputA(in, &record, 1, &got) && got == 1) {
    const KEY_EVENT_RECORD &key = record.Event.KeyEvent;
    if (record.EventType == KEY_EVENT && key.bKeyDown && key.wVirtualKeyCode != VK_SHIFT &&
        key.wVirtualKeyCode != VK_CONTROL && key.wVirtualKeyCode != VK_MENU)
      break;
  }
  SetConsoleMode(in, mode);
  WriteFile(out, wipe, sizeof wipe - 1, &written, nullptr);
}

void platform_keep(int lines) {
  if (pagelines > 0 && pagelines + lines > pagerows) {
    waitforkey();
    pagelines = 0;
  }
}

const char *platform_drive() {
  static char folder[MAX_PATH + 1];
  DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder)
    return "";
  if (folder[1] == ':') {
    folder[2] = '\0';
    return folder;
  }
  // \\server\share\folder: the share, up to its fourth backslash.
  char *end = folder;
  for (int slashes = 0; *end != '\0' && (*end != '\\' || ++slashes < 4); end++) {
  }
  *end = '\0';
  return folder;
}

// The wait comes before a line's first character, which may stand in an
// earlier text than its end ("Warning: ").
void platform_print(const char *text) {
  static char line[1024];
  static bool midline;  // the last text ended inside a line
  while (pagerows > 0 && *text != '\0') {
    const char *end = std::strchr(text, '\n');
    size_t length = end != nullptr ? static_cast<size_t>(end + 1 - text) : std::strlen(text);
    if (length >= sizeof line)
      break;  // no such line is paged: the rest goes out as it is
    if (pagelines == pagerows && !midline) {
      waitforkey();
      pagelines = 0;
    }
    std::memcpy(line, text, length);
    line[length] = '\0';
    printtext(line);
    text += length;
    midline = end == nullptr;
    pagelines += midline ? 0 : 1;
  }
  printtext(text);
}

void platform_say(const char *text) {
  // ASCII text, with CR LF at each line's end as the stream writes it.
  HANDLE out = handleof(1);
  for (const char *line = text; *line;) {
    const char *end = std::strchr(line, '\n');
    DWORD size = static_cast<DWORD>(end != nullptr ? end - line : std::strlen(line));
    DWORD written;
    WriteFile(out, line, size, &written, nullptr);
    if (end == nullptr)
      break;
    WriteFile(out, "\r\n", 2, &written, nullptr);
    line = end + 1;
  }
}

void platform_finish() {
  // A stop being handled now is finished first: it may end the process,
  // or lets the run go on.
  EnterCriticalSection(&onestop);
  InterlockedExchange(&leaving, 1);
  LeaveCriticalSection(&onestop);
  HANDLE in = handleof(0), out = handleof(1);
  DWORD processes[2];
  DWORD count = consoleprocesses != nullptr ? consoleprocesses(processes, 2) : 0;
  if (!shouldpause(count, isconsole(in), isconsole(out), wine))
    return;
  // A line as typed, with keys pressed during the run thrown away.
  SetConsoleMode(in, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  FlushConsoleInputBuffer(in);
  // Each side sets its flag before it looks at the other's (the handler:
  // closing, then pausing), so a window being closed is never waited on.
  InterlockedExchange(&pausing, 1);
  if (closing)
    return;
  if (interrupthandler == nullptr)
    SetConsoleCtrlHandler(onconsolestop, TRUE);  // for Ctrl-C in the wait
  std::fflush(stdout);
  platform_say("Press Enter to close this window.");
  char line[256];
  DWORD got;
  while (ReadFile(in, line, sizeof line, &got, nullptr) && got > 0 &&
         std::memchr(line, '\n', got) == nullptr) {
  }
}

/*
 * Files. Names are UTF-8 on Windows NT and later and go to the wide
 * calls; on Windows 95, 98 and ME they go to the ANSI calls as they are.
 * Every handle lets other programs read and write, as the C runtime's own
 * opens do.
 */
static wchar_t widename[32768];

static HANDLE openfile(const char *name, DWORD access, DWORD disposition) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (!unicode)
    return CreateFileA(name, access, share, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (toutf16(name, widename, 32768) < 0)
    return INVALID_HANDLE_VALUE;
  // A new file (the journal) may also be removed while it is open, as the
  // interrupt handler removes the one that the stopped run was writing:
  // it goes once the process ends. Windows 95, 98 and ME know no such
  // sharing.
  return createfilew(widename, access,
                     disposition == CREATE_NEW ? share | FILE_SHARE_DELETE : share, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The attributes of path, or INVALID_FILE_ATTRIBUTES with the error set.
static DWORD attributesof(const char *path) {
  if (!unicode)
    return GetFileAttributesA(path);
  if (getattributesw == nullptr || toutf16(path, widename, 32768) < 0) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return INVALID_FILE_ATTRIBUTES;
  }
  return getattributesw(widename);
}

// Opens name as a descriptor; flags are those of _open_osfhandle.
static int openfd(const char *name, DWORD access, DWORD disposition, int flags) {
  errno = 0;
  // The read-only attribute holds every run back, also where the system
  // would let it write all the same (Wine run by root, which passes the
  // host's permissions): the dry run judges the same attribute.
  if ((access & GENERIC_WRITE) && disposition == OPEN_EXISTING) {
    DWORD attributes = attributesof(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      errno = EACCES;
      return -1;
    }
  }
  HANDLE file = openfile(name, access, disposition);
  if (file == INVALID_HANDLE_VALUE) {
    if (errno == 0)
      faillast();
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
  if (fd < 0) {
    CloseHandle(file);
    errno = EMFILE;
  }
  return fd;
}

// Adds entry to found if it is called name and is a file, or anything
// when anykind. Returns the new count.
static int note(const char *entry, DWORD attributes, const char *name, bool anykind,
                char found[][13], int count, int most) {
  if (!anykind && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return count;
  // The short name of a longer one matches too; only the name itself
  // counts.
  if (std::strlen(entry) > 12 || !samename(entry, name) || count == most)
    return count;
  std::strcpy(found[count], entry);
  return count + 1;
}

// Ends the search, whose last FindNextFile failed: returns count where it
// failed at the folder's end, else -1 with errno set.
static int listed(HANDLE search, int count) {
  DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? count : failwith(error);
}

// Where the folder could not be listed, or its listing found nothing, as
// in a folder that may be entered but not listed (a Unix folder of mode
// 0311 under Wine): name as given, then in lower case, where it is there.
// Returns how many it found.
static int unlisted(const char *folder, const char *name, bool anykind, char found[][13],
                    int most) {
  static char path[pathmost + 13];
  char lower[13];
  int n = 0;
  for (; n < 12 && name[n] != '\0'; n++)
    lower[n] = lowerascii(name[n]);
  lower[n] = '\0';
  int count = 0;
  const char *spellings[] = {name, lower};
  for (const char *spelling : spellings) {
    if (std::strlen(folder) + std::strlen(spelling) >= sizeof path ||
        (count > 0 && std::strcmp(found[0], spelling) == 0))
      continue;
    std::strcpy(path, folder);
    std::strcat(path, spelling);
    DWORD attributes = attributesof(path);
    if (attributes != INVALID_FILE_ATTRIBUTES)
      count = note(spelling, attributes, name, anykind, found, count, most);
  }
  return count;
}

int platform_findfiles(const char *folder, const char *name, bool anykind,
                       char found[][13], int most) {
  // A name with a wildcard in it, so that every spelling is listed: given
  // a name as it is, Wine on a file system that tells case apart (and
  // Windows in a folder that does) finds one spelling only.
  static char pattern[pathmost + 13];
  if (std::strlen(folder) + std::strlen(name) >= sizeof pattern)
    return 0;
  std::strcpy(pattern, folder);
  std::strcat(pattern, name);
  pattern[std::strlen(pattern) - 1] = '?';
  int count = 0;
  if (!unicode) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
      return unlisted(folder, name, anykind, found, most);
    do
      count = note(entry.cFileName, entry.dwFileAttributes, name, anykind, found, count, most);
    while (FindNextFileA(search, &entry));
    return listed(search, count);
  }
  static WIN32_FIND_DATAW entry;
  static char entryname[4 * MAX_PATH];
  if (toutf16(pattern, widename, 32768) < 0)
    return 0;
  HANDLE search = findfirstfilew(widename, &entry);
  if (search == INVALID_HANDLE_VALUE)
    return unlisted(folder, name, anykind, found, most);
  do
    if (toutf8(entry.cFileName, static_cast<int>(wcslen(entry.cFileName)),
               entryname, sizeof entryname) >= 0)
      count = note(entryname, entry.dwFileAttributes, name, anykind, found, count, most);
  while (findnextfilew(search, &entry));
  return listed(search, count);
}

// Puts into path the final path, in UTF-8, of what file stands for, as
// GetFinalPathNameByHandleW gives it, without "\\?\" before a drive's
// letter: with isfolder (file is a folder, open with
// FILE_FLAG_BACKUP_SEMANTICS), the folder itself; else the file's, and in
// folder the folder that holds it. A folder ends in a backslash. Returns
// whether it could.
static bool finalpath(HANDLE file, bool isfolder, char *path, char *folder) {
  static wchar_t final[32768];
  DWORD length = finalpathw(file, final, 32768, 0);
  if (length == 0 || length >= 32768)
    return false;
  wchar_t *end = final + length;
  if (isfolder && end > final && end[-1] != L'\\')
    *end++ = L'\\';
  *end = 0;
  const wchar_t *from = final;
  if (length > 6 && from[0] == L'\\' && from[1] == L'\\' && from[2] == L'?' &&
      from[3] == L'\\' && from[5] == L':')
    from += 4;
  if (toutf8(from, static_cast<int>(end - from), path, pathmost - 13) < 0)
    return false;
  if (isfolder)
    return true;
  const wchar_t *name = end;
  while (name > from && name[-1] != L'\\')
    name--;
  return toutf8(from, static_cast<int>(name - from), folder, pathmost - 13) >= 0;
}

// True when the paths a and b, in UTF-8, are the same but for the case of
// ASCII letters.
static bool samepath(const char *a, const char *b) {
  for (; *a != '\0' && *b != '\0'; a++, b++)
    if (lowerascii(*a) != lowerascii(*b))
      return false;
  return *a == *b;
}

/*
 * Owners, on Windows NT and later, from a file's security descriptor.
 * Wine makes the descriptor from the Unix file: its owner is the user
 * that runs Wine where the file is that user's, and ANONYMOUS LOGON for
 * every other user's; its list of access has the user's and everyone's
 * permission bits, never the group's. Wine 8 shows a Unix link as the file
 * that it leads to, never as itself, so a link's owner is told only where
 * the system opens the link itself (a symbolic link of NTFS).
 */
static const unsigned char systemsid[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
static const unsigned char adminssid[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
static const unsigned char anonymoussid[] = {1, 1, 0, 0, 0, 0, 0, 5, 7, 0, 0, 0};

// The bytes of sid, within most; 0 where it is no SID.
static size_t sidsize(const void *sid, size_t most) {
  const unsigned char *bytes = static_cast<const unsigned char *>(sid);
  if (most < 8 || bytes[0] != 1)
    return 0;
  size_t size = 8 + 4 * static_cast<size_t>(bytes[1]);
  return size <= most ? size : 0;
}

// True when the SIDs a and b are one.
static bool samesid(const void *a, const void *b) {
  size_t size = sidsize(a, 68);
  return size != 0 && size == sidsize(b, 68) && std::memcmp(a, b, size) == 0;
}

// The SIDs that the run's files get: the user's, and the owner that the
// run gives new files (the Administrators, in a run with an administrator's
// rights); the first byte 0 where they cannot be had.
static unsigned char usersid[68], ownersid[68];

// Reads usersid and ownersid once, with ADVAPI32.DLL's calls, loaded then
// (by a LoadLibraryA looked up in turn, so that Windows 95's loader never
// sees it; every Windows NT has it), and only by the runs that judge an
// owner. Returns whether the user's could be had.
static bool readuser() {
  static bool read;
  if (read)
    return usersid[0] != 0;
  read = true;
  if (!unicode)
    return false;
  HMODULE(WINAPI * loadlibrary)(LPCSTR) = nullptr;
  lookup(loadlibrary, GetModuleHandleA("KERNEL32.DLL"), "LoadLibraryA");
  HMODULE advapi = loadlibrary != nullptr ? loadlibrary("ADVAPI32.DLL") : nullptr;
  lookup(openprocesstoken, advapi, "OpenProcessToken");
  lookup(tokeninformation, advapi, "GetTokenInformation");
  lookup(objectsecurity, advapi, "GetKernelObjectSecurity");
  lookup(descriptorowner, advapi, "GetSecurityDescriptorOwner");
  lookup(descriptordacl, advapi, "GetSecurityDescriptorDacl");
  lookup(accountofsid, advapi, "LookupAccountSidA");
  HANDLE token;
  if (openprocesstoken == nullptr || tokeninformation == nullptr ||
      !openprocesstoken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return false;
  // TOKEN_USER and TOKEN_OWNER each start with the pointer to their SID.
  static DWORD buffer[64];
  DWORD got;
  const TOKEN_INFORMATION_CLASS kinds[] = {TokenUser, TokenOwner};
  unsigned char *sids[] = {usersid, ownersid};
  for (int i = 0; i < 2; i++) {
    const void *sid;
    if (!tokeninformation(token, kinds[i], buffer, sizeof buffer, &got))
      continue;
    std::memcpy(&sid, buffer, sizeof sid);
    if (size_t size = sidsize(sid, sizeof usersid))
      std::memcpy(sids[i], sid, size);
  }
  CloseHandle(token);
  return usersid[0] != 0;
}

// True when sid is the running user, as a file of the run's own shows it.
static bool isuser(const void *sid) {
  return samesid(sid, usersid) || samesid(sid, ownersid);
}

// True when sid is the running user, SYSTEM or the Administrators, whose
// links are followed as root's are on a Unix system.
static bool istrusted(const void *sid) {
  return isuser(sid) || samesid(sid, systemsid) || samesid(sid, adminssid);
}

// The security descriptor of file (open with READ_CONTROL): what says,
// in a buffer of its own until the next call; nullptr where it cannot be
// had.
static PSECURITY_DESCRIPTOR securityof(HANDLE file, SECURITY_INFORMATION what) {
  static DWORD buffer[2048];
  DWORD needed;
  if (objectsecurity == nullptr || descriptorowner == nullptr || descriptordacl == nullptr ||
      !objectsecurity(file, what, buffer, sizeof buffer, &needed))
    return nullptr;
  return buffer;
}

// The owner in descriptor, or nullptr.
static PSID ownerin(PSECURITY_DESCRIPTOR descriptor) {
  PSID owner = nullptr;
  BOOL defaulted;
  if (descriptor == nullptr || !descriptorowner(descriptor, &owner, &defaulted) ||
      owner == nullptr || sidsize(owner, 68) == 0)
    return nullptr;
  return owner;
}

// Puts the name of the user sid into owner, room for ownermost bytes, as
// the messages name it: "user DOMAIN\NAME", or, for Wine's ANONYMOUS LOGON
// and a SID without a name, "another user".
static void nameof(PSID sid, char *owner) {
  std::strcpy(owner, "another user");
  char name[ownermost], domain[ownermost];
  DWORD namesize = sizeof name, domainsize = sizeof domain;
  SID_NAME_USE use;
  if (samesid(sid, anonymoussid) || accountofsid == nullptr ||
      !accountofsid(nullptr, sid, name, &namesize, domain, &domainsize, &use))
    return;
  if (std::strlen(domain) + std::strlen(name) + 7 < ownermost) {
    std::strcpy(owner, "user ");
    if (domain[0] != '\0') {
      std::strcat(owner, domain);
      std::strcat(owner, "\\");
    }
    std::strcat(owner, name);
  }
}

// True when a user other than the running one, SYSTEM and the
// Administrators may make or remove names in the folder open as folder
// (with READ_CONTROL), or owns it; also where its descriptor cannot be
// read, or holds no list of access (which lets everyone in).
static bool othersmaywrite(HANDLE folder) {
  PSECURITY_DESCRIPTOR descriptor =
      securityof(folder, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
  PSID owner = ownerin(descriptor);
  if (owner == nullptr || !istrusted(owner))
    return true;
  BOOL present, defaulted;
  PACL list = nullptr;
  if (!descriptordacl(descriptor, &present, &list, &defaulted) || !present || list == nullptr)
    return true;
  const DWORD writes = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE |
                       WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
  const unsigned char *at = reinterpret_cast<const unsigned char *>(list) + sizeof(ACL);
  const unsigned char *end = reinterpret_cast<const unsigned char *>(list) + list->AclSize;
  for (int i = 0; i < list->AceCount; i++) {
    if (end - at < static_cast<long>(sizeof(ACCESS_ALLOWED_ACE)))
      return true;
    const ACCESS_ALLOWED_ACE *entry = reinterpret_cast<const ACCESS_ALLOWED_ACE *>(at);
    if (entry->Header.AceSize < sizeof(ACE_HEADER) || entry->Header.AceSize > end - at)
      return true;
    // Denials only take away; an entry for what the folder holds alone
    // does not apply to the folder.
    if (entry->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        !(entry->Header.AceFlags & INHERIT_ONLY_ACE) && (entry->Mask & writes) &&
        !istrusted(&entry->SidStart))
      return true;
    at += entry->Header.AceSize;
  }
  return false;
}

// Where name, in the current folder, leads through links (its final path is
// not the current folder's followed by name), judges them as far as the
// system shows them: real_found where they may be followed;
// real_notourlink where the first is a link that the system shows as itself
// (an NTFS symbolic link) of a user other than the running one, SYSTEM or
// the Administrators, named in owner; real_unseenlink where the others
// cannot be seen, and a user other than those may write the current folder
// or the folder of the file reached.
static realfinding judgelinks(const char *current, const char *reached, const char *reachedfolder,
                      const char *name, char *owner) {
  static char named[pathmost + 13];
  if (std::strlen(current) + std::strlen(name) >= sizeof named)
    return real_unseenlink;
  std::strcpy(named, current);
  std::strcat(named, name);
  if (samepath(named, reached))
    return real_found;
  if (!readuser())
    return real_unseenlink;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (toutf16(name, widename, 32768) < 0)
    return real_unseenlink;
  HANDLE link = createfilew(widename, READ_CONTROL | FILE_READ_ATTRIBUTES, share, nullptr,
                            OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (link != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info;
    PSID linkowner = nullptr;
    if (GetFileInformationByHandle(link, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      linkowner = ownerin(securityof(link, OWNER_SECURITY_INFORMATION));
    if (linkowner != nullptr && !istrusted(linkowner)) {
      nameof(linkowner, owner);
      CloseHandle(link);
      return real_notourlink;
    }
    CloseHandle(link);
  }
  // What the links lead through past that is not shown: none of them may
  // lie where another user could have planted it.
  const char *folders[] = {".", reachedfolder};
  for (const char *path : folders) {
    if (toutf16(path, widename, 32768) < 0)
      return real_unseenlink;
    HANDLE folder = createfilew(widename, READ_CONTROL, share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    bool others = folder == INVALID_HANDLE_VALUE || othersmaywrite(folder);
    if (folder != INVALID_HANDLE_VALUE)
      CloseHandle(folder);
    if (others)
      return real_unseenlink;
  }
  return real_found;
}

realfinding platform_realfile(const char *name, char *path, char *folder, char *owner) {
  folder[0] = '\0';
  if (std::strlen(name) >= static_cast<size_t>(pathmost)) {
    errno = ENAMETOOLONG;
    return real_failed;
  }
  std::strcpy(path, name);
  // Windows opens a file through its links itself. Where Wine runs on a
  // Unix system, a table may be reached through a Unix link: its own
  // folder is then the one that GetFinalPathNameByHandleW names, on the
  // systems that have it.
  if (!unicode || finalpathw == nullptr || toutf16(name, widename, 32768) < 0)
    return real_found;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE file = createfilew(widename, 0, share, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE here = createfilew(L".", 0, share, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  static char current[pathmost], reached[pathmost];
  bool found = file != INVALID_HANDLE_VALUE && here != INVALID_HANDLE_VALUE &&
               finalpath(file, false, reached, folder) &&
               finalpath(here, true, current, nullptr);
  if (file != INVALID_HANDLE_VALUE)
    CloseHandle(file);
  if (here != INVALID_HANDLE_VALUE)
    CloseHandle(here);
  realfinding judged = found ? judgelinks(current, reached, folder, name, owner) : real_found;
  // Where the system cannot tell, the table's folder is taken to be the
  // current one, as on the systems without the call.
  if (!found || judged != real_found || samepath(folder, current))
    folder[0] = '\0';
  return judged;
}

int platform_identity(int fd, const char *, unsigned char id[identitysize], int *names) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handleof(fd), &info))
    return faillast();
  std::memset(id, 0, identitysize);
  id[0] = identity_windows;
  unsigned long long index =
      static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  for (int i = 0; i < 8; i++) {
    id[8 + i] = static_cast<unsigned char>(
        static_cast<unsigned long long>(info.dwVolumeSerialNumber) >> (8 * i) & 0xff);
    id[16 + i] = static_cast<unsigned char>(index >> (8 * i) & 0xff);
  }
  *names = info.nNumberOfLinks > 1 ? 2 : 1;
  return 0;
}

identitysearch platform_findidentity(const char *folder,
                                     bool (*wanted)(const unsigned char *id), char *name) {
  static char pattern[pathmost + 2];
  static char path[pathmost + 4 * MAX_PATH];
  if (std::strlen(folder) + 2 >= sizeof pattern)
    return search_none;
  std::strcpy(pattern, folder);
  std::strcat(pattern, "*");
  static WIN32_FIND_DATAW wide;
  WIN32_FIND_DATAA narrow;
  HANDLE search = INVALID_HANDLE_VALUE;
  if (!unicode)
    search = FindFirstFileA(pattern, &narrow);
  else if (toutf16(pattern, widename, 32768) >= 0)
    search = findfirstfilew(widename, &wide);
  if (search == INVALID_HANDLE_VALUE) {
    faillast();
    return search_failed;
  }
  static char entry[4 * MAX_PATH];
  identitysearch found = search_none;
  do {
    DWORD attributes = unicode ? wide.dwFileAttributes : narrow.dwFileAttributes;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
      continue;
    if (unicode ? toutf8(wide.cFileName, static_cast<int>(wcslen(wide.cFileName)), entry,
                         sizeof entry) < 0
                : std::strlen(narrow.cFileName) >= sizeof entry)
      continue;
    if (!unicode)
      std::strcpy(entry, narrow.cFileName);
    std::strcpy(path, folder);
    std::strcat(path, entry);
    int fd = platform_open(path, open_read);
    unsigned char id[identitysize];
    int names;
    bool match = fd >= 0 && platform_identity(fd, path, id, &names) == 0 && wanted(id);
    if (fd >= 0)
      platform_close(fd);
    if (match && std::strlen(entry) < static_cast<size_t>(pathmost)) {
      std::strcpy(name, entry);
      found = search_found;
      break;
    }
  } while (unicode ? findnextfilew(search, &wide) : FindNextFileA(search, &narrow));
  FindClose(search);
  return found;
}

// Windows keeps a folder's entries with the file that FlushFileBuffers
// makes durable.
int platform_syncfolder(const char *) { return 0; }

// Windows keeps no permission bits for a new file to take from likefd: it
// takes its folder's.
int platform_open(const char *path, openmode mode, int) {
  switch (mode) {
  case open_update:
    return openfd(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0);
  case open_read:
    return openfd(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY);
  case open_new:
    return openfd(path, GENERIC_WRITE, CREATE_NEW, 0);
  }
  errno = EINVAL;
  return -1;
}

// Windows 95 to ME know no owners; on NT, and under Wine, the file's
// security descriptor names its owner. Only a file open as fd is judged.
filekind platform_filekind(const char *, int fd, char *owner) {
  if (fd < 0 || !unicode || !readuser())
    return file_ours;
  PSID sid = ownerin(securityof(handleof(fd), OWNER_SECURITY_INFORMATION));
  if (sid == nullptr || isuser(sid))
    return file_ours;
  nameof(sid, owner);
  return file_notours;
}

// A folder's permissions on Windows are its ACL's, which only trying
// tells: only the file's read-only attribute is judged.
int platform_maywrite(const char *path, const char *) {
  DWORD attributes = attributesof(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

// 0 where name is no device of DOS's names; 1 for CON; 2 for the others
// (AUX, PRN, COM1 to COM9, LPT1 to LPT9), which Windows takes in any
// folder and with any extension.
static int devicename(const char *name) {
  for (const char *at = name; *at != '\0'; at++)
    if (*at == '\\' || *at == '/' || *at == ':')
      name = at + 1;
  char base[5];
  int n = 0;
  for (; name[n] != '\0' && name[n] != '.' && name[n] != ' ' && name[n] != ':'; n++) {
    if (n == 4)
      return 0;
    char c = name[n];
    base[n] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  base[n] = '\0';
  if (std::strcmp(base, "CON") == 0)
    return 1;
  if (std::strcmp(base, "AUX") == 0 || std::strcmp(base, "PRN") == 0)
    return 2;
  bool port = n == 4 && (std::strncmp(base, "COM", 3) == 0 || std::strncmp(base, "LPT", 3) == 0);
  return port && base[3] >= '1' && base[3] <= '9' ? 2 : 0;
}

std::FILE *platform_fopen(const char *name, const char *mode) {
  bool update = std::strchr(mode, '+') != nullptr;
  // A port would be waited on for ever, and so would the console where
  // there is none: such a list is refused at once. The console's keyboard
  // is read as typed.
  int device = devicename(name);
  if (device == 2) {
    errno = ENODEV;
    return nullptr;
  }
  int fd = openfd(name, update ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                  OPEN_EXISTING, update ? 0 : _O_RDONLY);
  if (device == 1 && (fd < 0 || !isconsole(handleof(fd)))) {
    if (fd >= 0)
      _close(fd);
    errno = ENODEV;
    return nullptr;
  }
  if (fd < 0)
    return nullptr;
  std::FILE *stream = _fdopen(fd, mode);
  if (stream == nullptr) {
    _close(fd);
    errno = EMFILE;
    return nullptr;
  }
  // A buffer of its own, so that the first read allocates none.
  static char buffer[TARVIX_STREAMBUFFER];
  std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
  return stream;
}

bool platform_cutstake() { return true; }

bool platform_isfile(std::FILE *stream) {
  return GetFileType(handleof(_fileno(stream))) == FILE_TYPE_DISK;
}

// The file's length; -1 with errno set.
static long long lengthof(HANDLE file) {
  DWORD high = 0;
  SetLastError(NO_ERROR);
  DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
    return faillast();
  return static_cast<long long>(high) << 32 | low;
}


// Locks one byte far beyond any table's end: Windows locks keep other
// handles from the bytes they cover, so a lock on the data itself would
// stop Ami Pro from even reading the table while Tarvix waits.
static const DWORD lockhigh = 0x40000000;

int platform_lock(int fd, void (*waiting)()) {
  HANDLE file = handleof(fd);
  int tries = 0;
  if (lockfileex != nullptr) {
    OVERLAPPED where = {};
    where.OffsetHigh = lockhigh;
    // A tenth of a second at a time for the first second; then, once
    // said, for as long as it takes.
    for (; tries < 10; tries++) {
      if (lockfileex(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
        return 0;
      DWORD error = GetLastError();
      if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
        return failwith(error);
      Sleep(100);
    }
    waiting();
    if (lockfileex(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where))
      return 0;
    return faillast();
  }
  // LockFile does not wait: try again while another run holds the byte.
  DWORD high = lockhigh, low = 0;
  for (;; tries++) {
    if (LockFile(file, low, high, 1, 0))
      return 0;
    DWORD error = GetLastError();
    if (error == ERROR_INVALID_PARAMETER && high != 0) {
      // A system of 32-bit file offsets: the highest byte it can lock.
      high = 0, low = 0xfffffffe;
      continue;
    }
    if (error != ERROR_LOCK_VIOLATION)
      return failwith(error);
    if (tries == 50)
      waiting();
    Sleep(20);
  }
}

static wchar_t removename[32768];  // apart from widename: safe in the handler

int platform_remove(const char *name) {
  if (!unicode)
    return DeleteFileA(name) ? 0 : faillast();
  if (toutf16(name, removename, 32768) < 0)
    return -1;
  return deletefilew(removename) ? 0 : faillast();
}

int platform_size(int fd, long long *size) {
  long long length = lengthof(handleof(fd));
  if (length < 0)
    return -1;
  *size = length;
  return 0;
}

static bool seekhandle(HANDLE file, long long offset) {
  LONG high = static_cast<LONG>(offset >> 32);
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(file, static_cast<LONG>(offset & 0xffffffff), &high,
                             FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    faillast();
    return false;
  }
  return true;
}

int platform_pread(int fd, long long offset, void *data, int size) {
  HANDLE file = handleof(fd);
  if (!seekhandle(file, offset))
    return -1;
  DWORD got;
  if (!ReadFile(file, data, static_cast<DWORD>(size), &got, nullptr))
    return faillast();
  return static_cast<int>(got);
}

int platform_pwrite(int fd, long long offset, const void *data, int size) {
  HANDLE file = handleof(fd);
  if (!seekhandle(file, offset))
    return -1;
  DWORD written;
  if (!WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr))
    return faillast();
  if (written != static_cast<DWORD>(size))
    return failwith(ERROR_DISK_FULL);
  return 0;
}

int platform_cut(int fd, long long size) {
  HANDLE file = handleof(fd);
  if (!seekhandle(file, size))
    return -1;
  return SetEndOfFile(file) ? 0 : faillast();
}

int platform_sync(int fd) { return FlushFileBuffers(handleof(fd)) ? 0 : faillast(); }

int platform_close(int fd) { return _close(fd); }

void platform_poll() {}

int platform_room(const char *folder, long long bytes) {
  // GetDiskFreeSpaceEx takes any folder and counts the room that this
  // user's quota leaves; GetDiskFreeSpace, Windows 95's before OSR2, takes
  // the drive's root alone and counts at most 2 GiB.
  ULARGE_INTEGER room, total, free;
  bool known;
  if (unicode && freespacew != nullptr &&
      toutf16(*folder != '\0' ? folder : ".", widename, 32768) >= 0) {
    known = freespacew(widename, &room, &total, &free) != 0;
  } else if (freespacea != nullptr) {
    known = freespacea(*folder != '\0' ? folder : nullptr, &room, &total, &free) != 0;
  } else if (oldfreespace != nullptr) {
    static char root[4];
    const char *drive = nullptr;  // the current folder's
    if (std::strlen(folder) >= 3 && folder[1] == ':' && folder[2] == '\\') {
      std::memcpy(root, folder, 3);
      drive = root;
    }
    DWORD sectors, bytespersector, freeclusters, clusters;
    known = oldfreespace(drive, &sectors, &bytespersector, &freeclusters, &clusters) != 0;
    room.QuadPart = static_cast<unsigned long long>(sectors) * bytespersector * freeclusters;
  } else {
    known = false;
  }
  // Where the system cannot tell, the writes say.
  if (!known || room.QuadPart >= static_cast<unsigned long long>(bytes))
    return 0;
  errno = ENOSPC;
  return -1;
}

listpaths platform_listpaths() { return listpaths_own; }

int platform_namecodepage() { return unicode ? 65001 : 1252; }

int platform_fullpath(const char *path, char *full, int size) {
  // The current folder is ".", with room for the separator behind it.
  bool folder = *path == '\0';
  if (folder)
    path = ".";
  int length;
  if (unicode && fullpathw != nullptr) {
    static wchar_t widefull[32768];
    if (toutf16(path, widename, 32768) < 0)
      return -1;
    DWORD units = fullpathw(widename, 32768, widefull, nullptr);
    if (units == 0 || units >= 32768)
      return faillast();
    length = toutf8(widefull, static_cast<int>(units), full, size - 1);
  } else {
    DWORD bytes = GetFullPathNameA(path, static_cast<DWORD>(size - 1), full, nullptr);
    if (bytes == 0)
      return faillast();
    length = bytes < static_cast<DWORD>(size - 1) ? static_cast<int>(bytes) : -1;
  }
  if (length < 0) {
    errno = ERANGE;
    return -1;
  }
  if (folder && (length == 0 || (full[length - 1] != '\\' && full[length - 1] != '/'))) {
    full[length] = '\\';
    full[length + 1] = '\0';
  }
  return 0;
}

// What an entry of attributes is.
static entrykind kindof(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? entry_folder
         : (attributes & FILE_ATTRIBUTE_DEVICE)  ? entry_other
                                                 : entry_file;
}

// The system shows no identity of a folder by its path.
entrykind platform_entrykind(const char *path, unsigned char id[identitysize]) {
  DWORD attributes = attributesof(path);
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return entry_none;
  if (id != nullptr && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    std::memset(id, 0, identitysize);
  return kindof(attributes);
}

// True when name is "." or "..".
static bool isdots(const char *name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Ends a listing whose first FindFirstFile failed: 0 where the folder is
// there and empty (a drive's root holds no "." and ".."), else -1.
static int unlistable() { return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : faillast(); }

int platform_listfolder(const char *folder, bool (*each)(const char *name, entrykind kind)) {
  static char pattern[pathmost + 2];
  if (std::strlen(folder) + 1 >= sizeof pattern) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::strcpy(pattern, folder);
  std::strcat(pattern, "*");
  HANDLE search;
  bool going = true;
  if (!unicode) {
    WIN32_FIND_DATAA entry;
    search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
      return unlistable();
    do
      going = isdots(entry.cFileName) || each(entry.cFileName, kindof(entry.dwFileAttributes));
    while (going && FindNextFileA(search, &entry));
  } else {
    static WIN32_FIND_DATAW entry;
    static char entryname[4 * MAX_PATH];
    if (toutf16(pattern, widename, 32768) < 0)
      return -1;
    search = findfirstfilew(widename, &entry);
    if (search == INVALID_HANDLE_VALUE)
      return unlistable();
    do
      going = toutf8(entry.cFileName, static_cast<int>(wcslen(entry.cFileName)), entryname,
                     sizeof entryname) < 0 ||
              isdots(entryname) || each(entryname, kindof(entry.dwFileAttributes));
    while (going && findnextfilew(search, &entry));
  }
  if (!going) {
    FindClose(search);
    return 0;
  }
  return listed(search, 0);
}

int platform_readhead(const char *folder, const char *name, unsigned char *head, int size) {
  static char path[pathmost];
  if (std::strlen(folder) + std::strlen(name) >= sizeof path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::strcpy(path, folder);
  std::strcat(path, name);
  // A folder opens only for its attributes; a device (NUL, a port) is not
  // read, so that nothing waits.
  DWORD attributes = attributesof(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EISDIR;
    return -1;
  }
  errno = 0;
  HANDLE file = openfile(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE)
    return errno != 0 ? -1 : faillast();
  int got = -1;
  DWORD read;
  if (GetFileType(file) != FILE_TYPE_DISK)
    errno = ENODEV;
  else if (!ReadFile(file, head, static_cast<DWORD>(size), &read, nullptr))
    faillast();
  else
    got = static_cast<int>(read);
  CloseHandle(file);
  return got;
}

bool platform_slashoptions() { return true; }

int platform_consolecodepage() { return unicode ? 65001 : static_cast<int>(GetACP()); }
