// The system's side on Linux, macOS and the other POSIX systems.

#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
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

void platform_keep(int) {}

const char *platform_drive() { return ""; }

bool platform_outputlost() {
  int saved = errno;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
    return true;
  errno = saved;
  return false;
}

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

// The table's own folder, where platform_realfile found it elsewhere than
// in the current folder: its path as the calls below are handed it (ending
// in /), and a descriptor of it, through which they reach it whatever is
// done to that path meanwhile. -1 and "" where there is none.
static int foundfd = -1;
static char foundname[pathmost];

// Lets go of the folder that platform_realfile found.
static void dropfound() {
  if (foundfd >= 0)
    close(foundfd);
  foundfd = -1;
  foundname[0] = '\0';
}

static void droplooked();

void platform_finish() {
  dropfound();
  droplooked();
}

// The folder that the calls below take path in: where path is the folder
// that platform_realfile found or a name in it, that folder's descriptor,
// with *rest "" or the name; else the current folder's, with path itself in
// *rest. Safe in the handler.
static int within(const char *path, const char **rest) {
  size_t length = std::strlen(foundname);
  if (foundfd >= 0 && std::strncmp(path, foundname, length) == 0 &&
      std::strchr(path + length, '/') == nullptr) {
    *rest = path + length;
    return foundfd;
  }
  *rest = path;
  return AT_FDCWD;
}

// The folder itself where within left nothing of the path.
static const char *orhere(const char *rest) { return *rest != '\0' ? rest : "."; }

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

// True when the entry name of the folder at, whose path (as within left
// it: "" or ending in /) is prefix, counts as platform_findfiles says.
static bool counts(int at, const char *prefix, const char *name, bool anykind) {
  static char path[pathmost + 256];
  if (std::strlen(prefix) >= pathmost)
    return false;
  std::strcpy(path, prefix);
  std::strcat(path, name);
  struct stat st;
  if (fstatat(at, path, &st, anykind ? AT_SYMLINK_NOFOLLOW : 0) != 0)
    return false;
  return anykind || S_ISREG(st.st_mode);
}

int platform_findfiles(const char *folder, const char *name, bool anykind,
                       char found[][13], int most) {
  int count = 0;
  const char *prefix;
  int at = within(folder, &prefix);
  // Reading the folder finds the file in any case, also where the file
  // system tells case apart.
  int fd = openat(at, orhere(prefix), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (dir != nullptr) {
    for (;;) {
      errno = 0;
      const dirent *entry = readdir(dir);
      if (entry == nullptr)
        break;
      if (std::strlen(entry->d_name) <= 12 && samename(entry->d_name, name) &&
          counts(at, prefix, entry->d_name, anykind))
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
  if (fd >= 0)
    close(fd);
  // A folder that may be entered but not listed: try the usual spellings.
  char lower[13];
  std::strncpy(lower, name, 12);
  lower[12] = '\0';
  for (char *c = lower; *c; c++)
    *c = lowerascii(*c);
  const char *spellings[] = {name, lower};
  for (const char *spelling : spellings)
    if (counts(at, prefix, spelling, anykind))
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

// How the walk below opens a folder, to go on from it: for looking up its
// names only, where the system can.
#if defined(O_PATH)
constexpr int folderaccess = O_PATH;
#elif defined(O_SEARCH)
constexpr int folderaccess = O_SEARCH;
#else
constexpr int folderaccess = O_RDONLY;
#endif

#if defined(O_PATH)
// Looks at the entry name of the folder at, not following it: puts its
// status into *st and, where it is a folder or a link, a descriptor of the
// entry itself into *fd, which the walk goes on from or reads the link by;
// else -1. Returns 0, or -1 with errno set.
static int look(int at, const char *name, struct stat *st, int *fd) {
  *fd = openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (*fd < 0)
    return -1;
  if (fstat(*fd, st) != 0) {
    int saved = errno;
    close(*fd);
    *fd = -1;
    errno = saved;
    return -1;
  }
  if (!S_ISDIR(st->st_mode) && !S_ISLNK(st->st_mode)) {
    close(*fd);
    *fd = -1;
  }
  return 0;
}

// Reads into target, size bytes, the link that look found: the very link
// whose status it gave. Returns the length, or -1 with errno set.
static ssize_t readfound(int, const char *, int fd, const struct stat &, char *target,
                         size_t size) {
  return readlinkat(fd, "", target, size);
}
#else
// Without O_PATH (macOS): a folder is opened with O_NOFOLLOW, and the
// status is the folder's that was opened; a link is looked at by its name.
static int look(int at, const char *name, struct stat *st, int *fd) {
  *fd = -1;
  if (fstatat(at, name, st, AT_SYMLINK_NOFOLLOW) != 0)
    return -1;
  if (!S_ISDIR(st->st_mode))
    return 0;
  *fd = openat(at, name, folderaccess | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (*fd < 0 || fstat(*fd, st) != 0) {
    int saved = errno;
    if (*fd >= 0)
      close(*fd);
    *fd = -1;
    errno = saved;
    return -1;
  }
  return 0;
}

// Reads the link by its name, then looks at it again: a link whose inode
// differs from the one that look judged was swapped meanwhile (EAGAIN).
// A swap and a swap back between the two looks go unseen here.
static ssize_t readfound(int at, const char *name, int, const struct stat &st, char *target,
                         size_t size) {
  ssize_t length = readlinkat(at, name, target, size);
  struct stat again;
  if (length >= 0 && (fstatat(at, name, &again, AT_SYMLINK_NOFOLLOW) != 0 ||
                      again.st_dev != st.st_dev || again.st_ino != st.st_ino)) {
    errno = EAGAIN;
    return -1;
  }
  return length;
}
#endif

// Ends platform_realfile where the walk failed, letting go of the folder
// at, with errno as it was.
static realfinding walkfailed(int at) {
  int saved = errno != 0 ? errno : EIO;
  if (at != AT_FDCWD)
    close(at);
  errno = saved;
  return real_failed;
}

realfinding platform_realfile(const char *name, char *path, char *folder, char *owner) {
  folder[0] = '\0';
  dropfound();
  if (std::strlen(name) >= static_cast<size_t>(pathmost)) {
    errno = ENAMETOOLONG;
    return real_failed;
  }
  // What is left to walk, a component at a time, from the folder at,
  // whose path is where ("" for the root) once it is needed; each link met
  // puts its target in its place.
  static char rest[pathmost], spliced[pathmost], target[pathmost], where[pathmost];
  std::strcpy(rest, name);
  int at = AT_FDCWD;
  bool known = false;
  size_t next = 0;
  int links = 0;
  const char *part;
  for (;;) {
    if (rest[next] == '/') {
      int root = open("/", folderaccess | O_DIRECTORY | O_CLOEXEC);
      if (root < 0)
        return walkfailed(at);
      if (at != AT_FDCWD)
        close(at);
      at = root;
      where[0] = '\0';
      known = true;
      while (rest[next] == '/')
        next++;
    }
    // The component, and where the rest starts.
    char *start = rest + next;
    char *slash = std::strchr(start, '/');
    size_t after = slash == nullptr ? std::strlen(rest) : static_cast<size_t>(slash - rest) + 1;
    if (slash != nullptr)
      *slash = '\0';
    while (rest[after] == '/')
      after++;
    bool last = rest[after] == '\0';
    part = start;
    if (*part == '\0') {
      errno = EISDIR;  // the path ends in a folder
      return walkfailed(at);
    }
    if (!last && std::strcmp(part, ".") == 0) {
      next = after;
      continue;
    }
    struct stat st;
    int fd;
    if (look(at, part, &st, &fd) != 0)
      return walkfailed(at);
    if (S_ISLNK(st.st_mode)) {
      // A link that another user planted, or can change, could send the
      // run to any file of the running user's: only the user's own links,
      // and root's, are followed, each as the link whose owner was read.
      if (st.st_uid != geteuid() && st.st_uid != 0) {
        // Named as the run's folder has it, or by its whole path where
        // that fits.
        if (at == AT_FDCWD || std::snprintf(path, pathmost, "%s/%s", where, part) >= pathmost)
          std::strcpy(path, part);
        ownerof(st, owner);
        if (fd >= 0)
          close(fd);
        if (at != AT_FDCWD)
          close(at);
        return real_notourlink;
      }
      ssize_t length = -1;
      if (++links > 40)
        errno = ELOOP;
      else
        length = readfound(at, part, fd, st, target, sizeof target - 1);
      if (fd >= 0)
        close(fd);
      if (length <= 0) {
        if (length == 0)
          errno = ENOENT;
        return walkfailed(at);
      }
      target[length] = '\0';
      // The target, then what was left after the link; a relative target
      // is taken from the link's own folder, at.
      int made = std::snprintf(spliced, sizeof spliced, "%s%s%s", target,
                               rest[after] != '\0' ? "/" : "", rest + after);
      if (made < 0 || made >= static_cast<int>(sizeof spliced)) {
        errno = ENAMETOOLONG;
        return walkfailed(at);
      }
      std::strcpy(rest, spliced);
      next = 0;
      continue;
    }
    if (last) {
      if (fd >= 0)
        close(fd);
      break;  // part is the file, in the folder at
    }
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return walkfailed(at);
    }
    // Into the folder, and its path.
    if (!known) {
      if (getcwd(where, sizeof where) == nullptr) {
        close(fd);
        return walkfailed(at);
      }
      if (std::strcmp(where, "/") == 0)
        where[0] = '\0';
      known = true;
    }
    if (std::strcmp(part, "..") == 0) {
      if (char *up = std::strrchr(where, '/'))
        *up = '\0';
    } else if (std::strlen(where) + 1 + std::strlen(part) < sizeof where) {
      std::strcat(where, "/");
      std::strcat(where, part);
    } else {
      close(fd);
      errno = ENAMETOOLONG;
      return walkfailed(at);
    }
    if (at != AT_FDCWD)
      close(at);
    at = fd;
    next = after;
  }
  // The folder that the walk ended in: the current one, or one that the
  // calls below reach through at from now on.
  if (at != AT_FDCWD) {
    struct stat here, there;
    if (stat(".", &here) != 0 || fstat(at, &there) != 0)
      return walkfailed(at);
    if (here.st_dev == there.st_dev && here.st_ino == there.st_ino) {
      close(at);
      at = AT_FDCWD;
    }
  }
  size_t length = at == AT_FDCWD ? 0 : std::strlen(where) + 1;
  if (length + 14 >= static_cast<size_t>(pathmost) ||
      length + std::strlen(part) >= static_cast<size_t>(pathmost)) {
    errno = ENAMETOOLONG;
    return walkfailed(at);
  }
  if (at != AT_FDCWD) {
    std::strcpy(folder, where);
    std::strcat(folder, "/");
    std::strcpy(foundname, folder);
    foundfd = at;
  }
  std::strcpy(path, folder);
  std::strcat(path, part);
  return real_found;
}

// Puts the identity of the file of st into id.
static void identityof(const struct stat &st, unsigned char id[identitysize]) {
  std::memset(id, 0, identitysize);
  id[0] = identity_posix;
  unsigned long long device = static_cast<unsigned long long>(st.st_dev);
  unsigned long long inode = static_cast<unsigned long long>(st.st_ino);
  for (int i = 0; i < 8; i++) {
    id[8 + i] = static_cast<unsigned char>(device >> (8 * i) & 0xff);
    id[16 + i] = static_cast<unsigned char>(inode >> (8 * i) & 0xff);
  }
}

int platform_identity(int fd, const char *, unsigned char id[identitysize], int *names) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    return -1;
  identityof(st, id);
  *names = st.st_nlink > 1 ? 2 : 1;
  return 0;
}

identitysearch platform_findidentity(const char *folder,
                                     bool (*wanted)(const unsigned char *id), char *name) {
  const char *rest;
  int at = within(folder, &rest);
  int fd = openat(at, orhere(rest), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    if (fd >= 0)
      close(fd);
    return search_failed;
  }
  identitysearch found = search_none;
  for (;;) {
    errno = 0;
    const dirent *entry = readdir(dir);
    if (entry == nullptr)
      break;
    struct stat st;
    unsigned char id[identitysize];
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    identityof(st, id);
    if (wanted(id) && std::strlen(entry->d_name) < static_cast<size_t>(pathmost)) {
      std::strcpy(name, entry->d_name);
      found = search_found;
      break;
    }
  }
  // readdir ends the folder and fails alike; errno alone tells which.
  int reason = errno;
  closedir(dir);
  errno = reason;
  return found == search_none && reason != 0 ? search_failed : found;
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
  const char *rest;
  int at = within(folder, &rest);
  int dir = openat(at, orhere(rest), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
  const char *name;
  int at = within(path, &name);
  switch (mode) {
  case open_update:  // never waiting, as for open_read
    return openat(at, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  case open_read:
    return openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
    return openat(at, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
  }
  }
  errno = EINVAL;
  return -1;
}

int platform_maywrite(const char *path, const char *folder) {
  const char *rest;
  int at = within(path, &rest);
  if (faccessat(at, orhere(rest), W_OK, 0) != 0)
    return -1;
  at = within(folder, &rest);
  return faccessat(at, orhere(rest), W_OK | X_OK, 0);
}

std::FILE *platform_fopen(const char *name, const char *mode) {
  std::FILE *stream = std::fopen(name, mode);
  if (stream == nullptr && errno == ENOTDIR)
    errno = ENOENT;  // a file where a folder should be on the way
  // A buffer of its own, so that the first read allocates none.
  static char buffer[TARVIX_STREAMBUFFER];
  if (stream != nullptr)
    std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
  return stream;
}

bool platform_cutstake() { return true; }

bool platform_isfile(std::FILE *stream) {
  struct stat st;
  return fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode);
}

filekind platform_filekind(const char *path, int fd, char *owner) {
  struct stat st;
  const char *rest;
  int at = within(path, &rest);
  if ((fd >= 0 ? fstat(fd, &st) : fstatat(at, orhere(rest), &st, AT_SYMLINK_NOFOLLOW)) != 0)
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

int platform_remove(const char *path) {
  const char *name;
  int at = within(path, &name);
  return unlinkat(at, name, 0);
}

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
  const char *rest;
  int at = within(folder, &rest);
  if ((at != AT_FDCWD ? fstatvfs(at, &disk) : statvfs(orhere(rest), &disk)) != 0 ||
      disk.f_frsize == 0)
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

listpaths platform_listpaths() { return listpaths_foreign; }

int platform_namecodepage() { return 65001; }

int platform_fullpath(const char *path, char *full, int size) {
  size_t length = 0;
  if (path[0] != '/') {
    // The current folder, with room for the separator behind it.
    if (size < 3 || getcwd(full, static_cast<size_t>(size - 1)) == nullptr) {
      if (size < 3)
        errno = ERANGE;
      return -1;
    }
    length = std::strlen(full);
    if (length == 0 || full[length - 1] != '/')
      full[length++] = '/';
  }
  if (length + std::strlen(path) >= static_cast<size_t>(size)) {
    errno = ERANGE;
    return -1;
  }
  std::strcpy(full + length, path);
  return 0;
}

// What the status st is.
static entrykind kindof(const struct stat &st) {
  return S_ISREG(st.st_mode) ? entry_file : S_ISDIR(st.st_mode) ? entry_folder : entry_other;
}

entrykind platform_entrykind(const char *path, unsigned char id[identitysize]) {
  struct stat st;
  if (stat(path, &st) != 0)
    return entry_none;
  if (S_ISDIR(st.st_mode) && id != nullptr)
    identityof(st, id);
  return kindof(st);
}

int platform_listfolder(const char *folder, bool (*each)(const char *name, entrykind kind)) {
  DIR *dir = opendir(folder);
  if (dir == nullptr)
    return -1;
  for (;;) {
    errno = 0;
    const dirent *entry = readdir(dir);
    if (entry == nullptr)
      break;
    const char *name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
      continue;
    // The entry's type, where the folder's listing gives it, spares a look
    // at each entry; a link is looked at, and what it leads to counts.
    entrykind kind = entry_other;
    bool known = false;
#if defined(DT_REG)
    known = entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK;
    kind = entry->d_type == DT_REG ? entry_file : entry->d_type == DT_DIR ? entry_folder : entry_other;
#endif
    if (!known) {
      struct stat st;
      kind = fstatat(dirfd(dir), name, &st, 0) != 0 ? entry_none : kindof(st);
    }
    if (!each(name, kind)) {
      errno = 0;
      break;
    }
  }
  // readdir ends the folder and fails alike; errno alone tells which.
  int reason = errno;
  closedir(dir);
  errno = reason;
  return reason != 0 ? -1 : 0;
}

// The folder that platform_readhead read a file of last, and a descriptor
// of it, kept for the next file there: a list's bitmaps are mostly in one
// folder, and a name is found in a folder that is open in a fraction of
// the time its whole path takes. -1 and "" where there is none.
static int lookedfd = -1;
static char lookedname[pathmost];

static void droplooked() {
  if (lookedfd >= 0)
    close(lookedfd);
  lookedfd = -1;
  lookedname[0] = '\0';
}

int platform_readhead(const char *folder, const char *name, unsigned char *head, int size) {
  int at = AT_FDCWD;
  if (*folder != '\0') {
    if (std::strcmp(folder, lookedname) != 0) {
      droplooked();
      if (std::strlen(folder) >= sizeof lookedname) {
        errno = ENAMETOOLONG;
        return -1;
      }
      lookedfd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (lookedfd < 0) {
        if (errno == ENOTDIR)
          errno = ENOENT;  // a file where a folder should be on the way
        return -1;
      }
      std::strcpy(lookedname, folder);
    }
    at = lookedfd;
  }
  int fd = openat(at, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR)
      errno = ENOENT;
    return -1;
  }
  struct stat st;
  int got = -1;
  if (fstat(fd, &st) == 0) {
    if (S_ISREG(st.st_mode))
      got = platform_pread(fd, 0, head, size);
    else
      errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
  }
  int saved = errno;
  close(fd);
  errno = saved;
  return got;
}

bool platform_slashoptions() { return false; }

int platform_consolecodepage() { return 65001; }
