// The system's side on Linux, macOS and the other POSIX systems.

#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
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
  // Standard output gets its buffer now, so that its first write neither
  // allocates one nor looks the descriptor up; a terminal still takes each
  // line as it ends, as the C library would have chosen.
  static char outbuffer[BUFSIZ];
  std::setvbuf(stdout, outbuffer, isatty(1) ? _IOLBF : _IOFBF, sizeof outbuffer);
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

void platform_pageoutput() {}  // a terminal keeps what scrolls away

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

// True when path names a regular file, after following links.
static bool isfile(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// True when path names anything, a dangling link included.
static bool isentry(const char *path) {
  struct stat st;
  return lstat(path, &st) == 0;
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

// True when the entry name of folder counts as platform_findfiles says.
static bool counts(const char *folder, const char *name, bool anykind) {
  static char path[pathmost + 256];
  if (std::strlen(folder) >= pathmost)
    return false;
  std::strcpy(path, folder);
  std::strcat(path, name);
  return anykind ? isentry(path) : isfile(path);
}

int platform_findfiles(const char *folder, const char *name, bool anykind,
                       char found[][13], int most) {
  int count = 0;
  // Reading the folder finds the file in any case, also where the file
  // system tells case apart.
  if (DIR *dir = opendir(*folder != '\0' ? folder : ".")) {
    for (;;) {
      errno = 0;
      const dirent *entry = readdir(dir);
      if (entry == nullptr)
        break;
      if (std::strlen(entry->d_name) <= 12 && samename(entry->d_name, name) &&
          counts(folder, entry->d_name, anykind))
        count = note(entry->d_name, found, count, most);
    }
    // readdir ends the folder and fails alike; errno alone tells which.
    int reason = errno;
    closedir(dir);
    if (reason != 0) {
      errno = reason;
      return -1;
    }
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
    if (counts(folder, spelling, anykind))
      count = note(spelling, found, count, most);
  return count;
}

// Puts the owner of st, as the messages name it, into owner.
static void ownerof(const struct stat &st, char *owner) {
  if (const passwd *user = getpwuid(st.st_uid))
    std::snprintf(owner, ownermost, "user %s", user->pw_name);
  else
    std::snprintf(owner, ownermost, "user %lu", static_cast<unsigned long>(st.st_uid));
}

int platform_realfile(const char *name, char *path, char *folder, char *owner) {
  folder[0] = '\0';
  if (std::strlen(name) >= static_cast<size_t>(pathmost)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::strcpy(path, name);
  static char target[pathmost];
  struct stat st;
  for (int links = 0;; links++) {
    if (lstat(path, &st) != 0)
      return -1;
    if (!S_ISLNK(st.st_mode))
      break;
    // A link that another user planted could send the run to any file of
    // the running user's: only the user's own links, and root's, are
    // followed.
    if (st.st_uid != geteuid() && st.st_uid != 0) {
      ownerof(st, owner);
      return 1;
    }
    if (links == 40) {
      errno = ELOOP;
      return -1;
    }
    ssize_t length = readlink(path, target, sizeof target - 1);
    if (length <= 0) {
      if (length == 0)
        errno = ENOENT;
      return -1;
    }
    target[length] = '\0';
    // A relative target is taken from the link's own folder.
    char *slash = std::strrchr(path, '/');
    size_t keep = target[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - path + 1);
    if (keep + static_cast<size_t>(length) >= static_cast<size_t>(pathmost)) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::strcpy(path + keep, target);
  }
  // The folder of the file that the links lead to, against the current one.
  char *slash = std::strrchr(path, '/');
  if (slash == nullptr)
    return 0;  // in this folder
  static char real[PATH_MAX], here[PATH_MAX];
  char was = slash[1];
  slash[1] = '\0';
  bool found = realpath(path, real) != nullptr;
  slash[1] = was;
  if (!found || realpath(".", here) == nullptr)
    return -1;
  if (std::strcmp(real, here) == 0)
    return 0;
  size_t length = std::strlen(real);
  if (length + 14 >= static_cast<size_t>(pathmost)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::strcpy(folder, real);
  if (folder[length - 1] != '/')
    std::strcat(folder, "/");
  return 0;
}

int platform_identity(int fd, const char *, unsigned char id[identitysize], int *names) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    return -1;
  std::memset(id, 0, identitysize);
  id[0] = identity_posix;
  unsigned long long device = static_cast<unsigned long long>(st.st_dev);
  unsigned long long inode = static_cast<unsigned long long>(st.st_ino);
  for (int i = 0; i < 8; i++) {
    id[8 + i] = static_cast<unsigned char>(device >> (8 * i) & 0xff);
    id[16 + i] = static_cast<unsigned char>(inode >> (8 * i) & 0xff);
  }
  *names = st.st_nlink > 1 ? 2 : 1;
  return 0;
}

// Makes what was written to fd durable: on macOS fsync leaves it in the
// disk's own cache, and F_FULLFSYNC, where the file system takes it, does
// not.
static int syncfd(int fd) {
#if defined(F_FULLFSYNC)
  if (fcntl(fd, F_FULLFSYNC) == 0)
    return 0;
#endif
  return fsync(fd);
}

int platform_syncfolder(const char *folder) {
  int dir = open(*folder != '\0' ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0)
    return 0;  // as good as it gets on a folder that cannot be opened
  int result = syncfd(dir);
  int saved = errno;
  close(dir);
  // Some file systems cannot sync a folder at all.
  if (result != 0 && (saved == EINVAL || saved == ENOTSUP || saved == EBADF))
    return 0;
  errno = saved;
  return result;
}

int platform_open(const char *path, openmode mode, int likefd) {
  switch (mode) {
  case open_update:
    return open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  case open_read:
    return open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  case open_new: {
    // The new file may be read by no one who may not read likefd's.
    struct stat st;
    mode_t bits = 0644;
    if (likefd >= 0) {
      if (fstat(likefd, &st) != 0)
        return -1;
      bits = st.st_mode & 0666;
    }
    // O_EXCL also fails on a link of that name, dangling or not.
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
  }
  }
  errno = EINVAL;
  return -1;
}

int platform_maywrite(const char *path, const char *folder) {
  if (access(path, W_OK) != 0)
    return -1;
  return access(*folder != '\0' ? folder : ".", W_OK | X_OK);
}

std::FILE *platform_fopen(const char *name, const char *mode) {
  std::FILE *stream = std::fopen(name, mode);
  if (stream == nullptr && errno == ENOTDIR)
    errno = ENOENT;  // a file where a folder should be on the way
  return stream;
}

bool platform_cutstake() { return true; }

bool platform_isfile(std::FILE *stream) {
  struct stat st;
  return fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode);
}

filekind platform_filekind(const char *path, int fd, char *owner) {
  struct stat st;
  if ((fd >= 0 ? fstat(fd, &st) : lstat(path, &st)) != 0)
    return file_ours;  // nothing to tell: the read says why
  if (!S_ISREG(st.st_mode))
    return file_notregular;
  if (st.st_uid == geteuid())
    return file_ours;
  ownerof(st, owner);
  return file_notours;
}

// The byte that the Windows build locks, 2^62, far beyond any table's end,
// so that the lock keeps no reader from the table's bytes. Wine turns its
// LockFileEx into a POSIX record lock on this byte.
constexpr off_t lockbyte = static_cast<off_t>(1) << 62;

// Takes both locks of fd; with wait false, takes neither while either is
// held by another process. Returns 0, or -1 with errno set (EWOULDBLOCK:
// held).
static int lockboth(int fd, bool wait) {
  int result;
  do
    result = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  while (result != 0 && errno == EINTR);
  if (result != 0)
    return -1;
  // Besides the lock of native runs, the one that Wine's runs wait for: an
  // open file description's lock, which only the last close of this
  // descriptor drops. Where the system has none, a classic fcntl lock,
  // which any close of the file by this process drops: the run closes the
  // table's descriptor only at its end, and opens no other one of it.
  struct flock range = {};
  // A descriptor open for reading alone can take only a shared one, which
  // keeps it from an update all the same.
  range.l_type = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = lockbyte;
  range.l_len = 1;
#if defined(F_OFD_SETLKW)
  const int command = wait ? F_OFD_SETLKW : F_OFD_SETLK;
#else
  const int command = wait ? F_SETLKW : F_SETLK;
#endif
  do
    result = fcntl(fd, command, &range);
  while (result != 0 && errno == EINTR);
  if (result != 0 && !wait) {
    int saved = errno == EACCES || errno == EAGAIN ? EWOULDBLOCK : errno;
    flock(fd, LOCK_UN);
    errno = saved;
  }
  return result;
}

int platform_lock(int fd, void (*waiting)()) {
  // A tenth of a second at a time for the first second; then, once said,
  // for as long as it takes.
  for (int tries = 0; tries < 10; tries++) {
    if (lockboth(fd, false) == 0)
      return 0;
    if (errno != EWOULDBLOCK)
      return -1;
    struct timespec pause = {0, 100 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  waiting();
  return lockboth(fd, true);
}

int platform_remove(const char *path) { return unlink(path); }

int platform_size(int fd, long long *size) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    return -1;
  *size = st.st_size;
  return 0;
}

int platform_pread(int fd, long long offset, void *data, int size) {
  char *at = static_cast<char *>(data);
  int got = 0;
  while (got < size) {
    ssize_t n = pread(fd, at + got, static_cast<size_t>(size - got),
                      static_cast<off_t>(offset + got));
    if (n < 0)
      return -1;
    if (n == 0)
      break;
    got += static_cast<int>(n);
  }
  return got;
}

int platform_pwrite(int fd, long long offset, const void *data, int size) {
  const char *at = static_cast<const char *>(data);
  if (static_cast<off_t>(offset + size) != offset + size) {
    errno = EFBIG;
    return -1;
  }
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

int platform_sync(int fd) { return syncfd(fd); }

int platform_close(int fd) { return close(fd); }

void platform_poll() {}

int platform_room(const char *folder, long long bytes) {
  struct statvfs disk;
  if (statvfs(*folder != '\0' ? folder : ".", &disk) != 0 || disk.f_frsize == 0)
    return 0;  // nothing to tell: the writes will say
  // Root may use the blocks that the file system keeps back from others.
  unsigned long long blocks = geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
  // The table and the journal each end in a block they fill in part.
  unsigned long long size = disk.f_frsize;
  unsigned long long needed = (static_cast<unsigned long long>(bytes) + size - 1) / size + 2;
  if (needed <= blocks)
    return 0;
  errno = ENOSPC;
  return -1;
}

bool platform_slashoptions() { return false; }

int platform_consolecodepage() { return 65001; }
