// The system's side on Linux, macOS and the other POSIX systems.

#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "names.h"

void platform_start(int *, char ***) {
  // A descriptor that is closed gets the null device in its place, lowest
  // first, so that open hands out exactly the missing numbers.
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null != fd) {
      // Without the null device no standard descriptor can be made safe.
      if (null >= 0)
        close(null);
      _exit(1);
    }
  }
  // A reader that went away must not kill a run that has changed the
  // table, and a file size limit must show as a failed write, which the
  // update undoes, not as a signal that ends the run in its middle.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

static int (*interrupthandler)();

static void oninterrupt(int signo) {
  int saved = errno;
  if (interrupthandler() < 0) {
    errno = saved;
    return;
  }
  signal(signo, SIG_DFL);
  raise(signo);  // delivered as soon as this returns
}

void platform_catchinterrupts(int (*handler)()) {
  interrupthandler = handler;
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction action = {};
  action.sa_handler = oninterrupt;
  sigemptyset(&action.sa_mask);
  for (int signo : signals)
    sigaddset(&action.sa_mask, signo);
  // No SA_RESTART: a read that waits for a slow list must end as well.
  for (int signo : signals) {
    struct sigaction before;
    // A signal that was ignored when the run began (nohup, a background
    // job of a script) stays ignored.
    if (sigaction(signo, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
      continue;
    sigaction(signo, &action, nullptr);
  }
}

void platform_print(const char *text) { std::fputs(text, stdout); }

void platform_say(const char *text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = write(1, text, left);
    if (n <= 0)
      return;  // nothing better can be done if the screen is gone
    text += n;
    left -= static_cast<size_t>(n);
  }
}

void platform_finish() {}

static bool isfile(const char *name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

// Adds name to found unless it is already there or found is full.
static int note(const char *name, char found[][13], int count, int most) {
  for (int i = 0; i < count; i++)
    if (std::strcmp(found[i], name) == 0)
      return count;
  if (count == most)
    return count;
  std::strcpy(found[count], name);
  return count + 1;
}

int platform_findfiles(const char *name, char found[][13], int most) {
  int count = 0;
  // Reading the folder finds the file in any case, also where the file
  // system tells case apart.
  if (DIR *dir = opendir(".")) {
    while (const dirent *entry = readdir(dir))
      if (std::strlen(entry->d_name) <= 12 && samename(entry->d_name, name) &&
          isfile(entry->d_name))
        count = note(entry->d_name, found, count, most);
    closedir(dir);
    return count;
  }
  // A folder that may be entered but not listed: try the usual spellings.
  char lower[13];
  std::strncpy(lower, name, 12);
  lower[12] = '\0';
  for (char *c = lower; *c; c++)
    *c = lowerascii(*c);
  const char *spellings[] = {name, lower};
  for (const char *spelling : spellings)
    if (isfile(spelling))
      count = note(spelling, found, count, most);
  return count;
}

void platform_syncfolder() {
  int dir = open(".", O_RDONLY | O_CLOEXEC);
  if (dir < 0)
    return;  // as good as it gets on a folder that cannot be opened
  fsync(dir);
  close(dir);
}

std::FILE *platform_fopen(const char *name, const char *mode) {
  return std::fopen(name, mode);
}

int platform_seek(std::FILE *stream, long long offset, int whence) {
  if (static_cast<off_t>(offset) != offset) {
    errno = EFBIG;
    return -1;
  }
  return fseeko(stream, static_cast<off_t>(offset), whence);
}

int platform_dup(std::FILE *stream) {
  return fcntl(fileno(stream), F_DUPFD_CLOEXEC, 3);
}

int platform_lock(int fd) {
  int result;
  do
    result = flock(fd, LOCK_EX);
  while (result != 0 && errno == EINTR);
  return result;
}

int platform_createnew(const char *name) {
  // O_EXCL also fails on a link of that name, dangling or not.
  return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

int platform_openread(const char *name) {
  return open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

int platform_remove(const char *name) { return unlink(name); }

int platform_size(int fd, long long *size) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    return -1;
  *size = st.st_size;
  return 0;
}

int platform_pread(int fd, long long offset, void *data, int size) {
  return static_cast<int>(pread(fd, data, static_cast<size_t>(size),
                                static_cast<off_t>(offset)));
}

int platform_pwrite(int fd, long long offset, const void *data, int size) {
  const char *at = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = pwrite(fd, at, static_cast<size_t>(size), static_cast<off_t>(offset));
    if (n <= 0) {
      if (n == 0)
        errno = EIO;
      return -1;
    }
    at += n;
    offset += n;
    size -= static_cast<int>(n);
  }
  return 0;
}

int platform_cut(int fd, long long size) {
  return ftruncate(fd, static_cast<off_t>(size));
}

int platform_sync(int fd) { return fsync(fd); }

int platform_close(int fd) { return close(fd); }

void platform_poll() {}

int platform_room(long long) { return 0; }

int platform_consolecodepage() { return 65001; }
