// The system's side on 32-bit and 64-bit Windows and under Wine.

#include "platform.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

void platform_start(int *, char ***) {
  // The C runtime hands out the lowest free numbers: a standard stream
  // that the parent left closed gets the null device.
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
}

static bool (*interrupthandler)();
static HANDLE mainthread;

// Windows runs the handler on a thread of its own while the run goes on:
// the run's thread is stopped first, so that the handler sees it stand
// still as a signal handler would.
static BOOL WINAPI onconsolestop(DWORD) {
  SuspendThread(mainthread);
  if (!interrupthandler()) {
    ResumeThread(mainthread);
    return TRUE;
  }
  ExitProcess(1);
}

void platform_catchinterrupts(bool (*handler)()) {
  interrupthandler = handler;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                       GetCurrentProcess(), &mainthread, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return;
  SetConsoleCtrlHandler(onconsolestop, TRUE);
}

void platform_print(const char *text) { std::fputs(text, stdout); }

void platform_say(const char *text) {
  // Text-mode output, as the stream writes it: CR LF at each line's end.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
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

void platform_finish() {}

static bool samename(const char *name, const char *want) {
  for (;; name++, want++) {
    char a = *name, b = *want;
    if (a >= 'A' && a <= 'Z')
      a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z')
      b = static_cast<char>(b - 'A' + 'a');
    if (a != b)
      return false;
    if (a == '\0')
      return true;
  }
}

int platform_findfiles(const char *name, char found[][13], int most) {
  // Windows matches names without regard to case, so one look finds the
  // file in whatever case it has.
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(name, &entry);
  if (search == INVALID_HANDLE_VALUE)
    return 0;
  int count = 0;
  do {
    if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
      continue;
    // The short name of a longer one matches too; only the name itself
    // counts.
    if (std::strlen(entry.cFileName) > 12 || !samename(entry.cFileName, name))
      continue;
    if (count < most)
      std::strcpy(found[count++], entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return count;
}

void platform_syncfolder() {}  // Windows keeps folder entries with the file

std::FILE *platform_fopen(const char *name, const char *mode) {
  return std::fopen(name, mode);
}

int platform_seek(std::FILE *stream, long long offset, int whence) {
  return _fseeki64(stream, offset, whence);
}

int platform_dup(std::FILE *stream) { return _dup(_fileno(stream)); }

// Locks one byte far beyond any table's end: Windows locks keep other
// handles from the bytes they cover, so a lock on the data itself would
// stop Ami Pro from even reading the table while Tarvix waits.
int platform_lock(int fd) {
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  OVERLAPPED where = {};
  where.OffsetHigh = 0x40000000;
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where))
    return 0;
  errno = EACCES;
  return -1;
}

int platform_createnew(const char *name) {
  return _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int platform_openread(const char *name) { return _open(name, _O_RDONLY | _O_BINARY); }

int platform_remove(const char *name) { return _unlink(name); }

int platform_size(int fd, long long *size) {
  long long length = _filelengthi64(fd);
  if (length < 0)
    return -1;
  *size = length;
  return 0;
}

static bool seekfd(int fd, long long offset) {
  return _lseeki64(fd, offset, SEEK_SET) == offset;
}

int platform_pread(int fd, long long offset, void *data, int size) {
  if (!seekfd(fd, offset))
    return -1;
  return _read(fd, data, static_cast<unsigned>(size));
}

int platform_pwrite(int fd, long long offset, const void *data, int size) {
  if (!seekfd(fd, offset))
    return -1;
  int written = _write(fd, data, static_cast<unsigned>(size));
  if (written == size)
    return 0;
  if (written >= 0)
    errno = ENOSPC;
  return -1;
}

int platform_cut(int fd, long long size) {
  errno = _chsize_s(fd, size);
  return errno == 0 ? 0 : -1;
}

int platform_sync(int fd) { return _commit(fd); }

int platform_close(int fd) { return _close(fd); }
