// The system's side on MS-DOS 3.3 and later, FreeDOS, the DOS prompt of
// Windows 3.x and DOSBox, as TARVIX.COM. DOS runs one program at a time,
// unless SHARE and a multitasker (Windows 3.x) are there; its calls are
// int 21h functions, made through the DOS build's own C library.

#include "platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dosapi.h>

static unsigned short offsetof16(const void *p) {
  return static_cast<unsigned short>(reinterpret_cast<unsigned long>(p));
}

void platform_start(int *, char ***) {
  // A standard handle that the parent closed gets the null device, which
  // DOS opens on the lowest free handle.
  for (int fd = 0; fd <= 2; fd++) {
    dosregs r = {};
    r.ax = 0x4400;  // IOCTL: the handle's device information
    r.bx = static_cast<unsigned short>(fd);
    if (dos21(r) || errno != EBADF)
      continue;
    int null = dos_open("NUL", 0x42);
    if (null != fd) {
      if (null >= 0)
        dos_close(null);
      std::_Exit(1);
    }
  }
}

static void releaselock();

static int (*interrupthandler)();
static volatile bool ininterrupt;
static bool breakchanged;  // BREAK was OFF, and the run turned it ON

// Puts BREAK back as the user had it.
static void restorebreak() {
  if (!breakchanged)
    return;
  dosregs r = {};
  r.ax = 0x3301;
  r.dx = 0;
  dos21(r);
  breakchanged = false;
}

// Called by onbreak below, on the run's stack with the run standing still
// in an int 21h call. Returns to have DOS go on with that call. Only the
// handler's assembly calls it, which the link-time optimizer cannot see.
extern "C" __attribute__((used)) void tarvix_dosinterrupt() {
  if (ininterrupt)
    return;  // a second Ctrl-C while the first is being answered
  ininterrupt = true;
  int status = interrupthandler();
  if (status >= 0) {
    restorebreak();
    releaselock();
    // DOS closes the files; what the streams hold never reaches them.
    std::_Exit(status);
  }
  ininterrupt = false;
}

// DOS looks for Ctrl-C and Ctrl-Break at the keyboard status call (and,
// with BREAK ON, at most other calls) and calls int 23h, onbreak below,
// when it finds one. DOSBox does so at no call: there Ctrl-C stays in the
// BIOS keyboard buffer as the key 03h, and Ctrl-Break as the BIOS's mark
// 0000h, which DOSBox's keyboard status call drops unseen. So the buffer
// is looked at first: such a key, when it comes first, is taken out and
// answered as int 23h is; any other key stays where it is.
void platform_poll() {
  if (interrupthandler == nullptr)
    return;
  unsigned short key = 0x0100;  // is a key waiting, and which
  bool none;
  asm volatile("int $0x16" : "+a"(key), "=@ccz"(none) : : "cc", "memory");
  if (!none && (key == 0 || (key & 0xff) == 0x03)) {
    key = 0x0000;  // take it out
    asm volatile("int $0x16" : "+a"(key) : : "cc", "memory");
    tarvix_dosinterrupt();
    return;
  }
  dosregs r = {};
  r.ax = 0x0b00;
  dos21(r);
}

// DOS's int 23h, Ctrl-C and Ctrl-Break, with every register as it was in
// the int 21h call that noticed the key. The registers are kept for DOS to
// go on with that call when the handler returns; a call made on another
// stack than the program's (a resident program's) is let go on at once.
__attribute__((naked)) static void onbreak() {
  asm volatile(
      "push %ax\n\t"
      "push %bx\n\t"
      "mov %cs, %ax\n\t"
      "mov %ss, %bx\n\t"
      "cmp %ax, %bx\n\t"
      "pop %bx\n\t"
      "pop %ax\n\t"
      "jne 1f\n\t"
      "pushal\n\t"
      "push %ds\n\t"
      "push %es\n\t"
      "mov %cs, %ax\n\t"
      "mov %ax, %ds\n\t"
      "mov %ax, %es\n\t"
      "cld\n\t"
      "movzwl %sp, %esp\n\t"
      "calll tarvix_dosinterrupt\n\t"
      "pop %es\n\t"
      "pop %ds\n\t"
      "popal\n"
      "1:\n\t"
      "iret");
}

void platform_catchinterrupts(int (*handler)()) {
  interrupthandler = handler;
  dosregs r = {};
  r.ax = 0x2523;
  r.dx = offsetof16(reinterpret_cast<const void *>(onbreak));
  dos21(r);
  // With BREAK ON, DOS looks for Ctrl-C in every call, not only in those
  // that use the console, so that a run that writes nothing to the screen
  // can still be stopped.
  r = {};
  r.ax = 0x3300;
  if (dos21(r) && (r.dx & 0xff) == 0) {
    r = {};
    r.ax = 0x3301;
    r.dx = 1;
    breakchanged = dos21(r);
  }
}

// While the output is paged: the lines of a screenful, and how many of
// them are out since the last wait.
static int pagerows;
static int pagelines;

void platform_pageoutput() {
  dosregs r = {};
  r.ax = 0x4400;  // IOCTL: the handle's device information
  r.bx = 1;
  if (!dos21(r) || (r.dx & 0x82) != 0x82)  // bit 7: a device; bit 1: the screen
    return;
  // The BIOS keeps the screen's last row there; 0 from a BIOS older than
  // the EGA's, whose screen has 25 rows.
  unsigned short last;
  asm volatile("push %%es\n\t"
               "mov $0x40, %%ax\n\t"
               "mov %%ax, %%es\n\t"
               "movzbw %%es:0x84, %%ax\n\t"
               "pop %%es"
               : "=a"(last)
               :
               : "memory");
  pagerows = last == 0 ? 24 : last;  // a row for the prompt
}

// Waits for a key with a prompt on the screen's last row, then takes the
// prompt away. Ctrl-C or Ctrl-Break there is answered as int 23h is.
static void waitforkey() {
  static const char prompt[] = "Press a key for more.";
  static const char wipe[] = "\r                     \r";
  std::fflush(stdout);
  dos_write(1, prompt, sizeof prompt - 1);
  unsigned short key = 0x0000;  // wait for a key, and take it
  asm volatile("int $0x16" : "+a"(key) : : "cc", "memory");
  dos_write(1, wipe, sizeof wipe - 1);
  if (key == 0 || (key & 0xff) == 0x03)
    tarvix_dosinterrupt();  // as Ctrl-C anywhere: a run may hold the lock
}

void platform_keep(int lines) {
  if (pagelines > 0 && pagelines + lines > pagerows) {
    waitforkey();
    pagelines = 0;
  }
}

const char *platform_drive() {
  static char drive[] = "A:";
  unsigned char number;  // the current drive, from 0 for A:
  asm volatile("mov $0x19, %%ah\n\t"
               "int $0x21"
               : "=a"(number)
               :
               : "cc");
  drive[0] = static_cast<char>('A' + number);
  return drive;
}

// The wait comes before a line's first character, which may stand in an
// earlier text than its end ("Warning: ").
void platform_print(const char *text) {
  static bool midline;  // the last character out ended no line
  for (; pagerows > 0 && *text != '\0'; text++) {
    if (pagelines == pagerows && !midline) {
      waitforkey();
      pagelines = 0;
    }
    midline = *text != '\n';
    pagelines += midline ? 0 : 1;
    std::fwrite(text, 1, 1, stdout);  // a screen's worth, a character at a time
  }
  std::fputs(text, stdout);
}

void platform_say(const char *text) {
  // An interrupt arrives only inside a DOS call, and the stream is in the
  // middle of nothing but its own write then, which the run does not go
  // back to: what it holds can be written out first.
  std::fflush(stdout);
  // As the stream writes it: CR LF at each line's end.
  for (const char *line = text; *line;) {
    const char *end = std::strchr(line, '\n');
    unsigned size = static_cast<unsigned>(end != nullptr ? end - line : std::strlen(line));
    dos_write(1, line, size);
    if (end == nullptr)
      break;
    dos_write(1, "\r\n", 2);
    line = end + 1;
  }
}

void platform_finish() { restorebreak(); }

bool platform_outputlost() { return std::fflush(stdout) != 0 || std::ferror(stdout) != 0; }

int platform_findfiles(const char *folder, const char *name, bool anykind,
                       char found[][13], int most) {
  // FindFirst matches names without regard to case and hands them back
  // in capitals; without wildcards it finds at most the one name. Its
  // results go where DOS puts them by default, over the command tail in
  // the program segment prefix at 80h, which the start-up copied out
  // before main (dos/args.cpp).
  unsigned char *dta = __psp + 0x80;
  static char path[pathmost + 13];
  if (std::strlen(folder) + std::strlen(name) >= sizeof path)
    return 0;
  std::strcpy(path, folder);
  std::strcat(path, name);
  dosregs r = {};
  r.ax = 0x1a00;
  r.dx = offsetof16(dta);
  dos21(r);
  int count = 0;
  r = {};
  r.ax = 0x4e00;
  r.cx = anykind ? 0x16 : 0x06;  // hidden and system files, folders; read-only always
  r.dx = offsetof16(path);
  for (bool more = dos21(r); more; more = dos21(r)) {
    const char *entry = reinterpret_cast<const char *>(dta + 0x1e);
    if ((anykind || !(dta[0x15] & 0x18)) && std::strlen(entry) <= 12 && count < most)
      std::strcpy(found[count++], entry);
    r = {};
    r.ax = 0x4f00;
  }
  // The search ends with "No more files", or with no such file or path
  // at its first call; anything else is a failure to read the folder.
  return errno == 18 || errno == 2 || errno == 3 ? count : -1;
}

realfinding platform_realfile(const char *name, char *path, char *folder, char *) {
  if (std::strlen(name) >= static_cast<size_t>(pathmost)) {
    errno = EINVAL;
    return real_failed;
  }
  std::strcpy(path, name);  // DOS has no links
  folder[0] = '\0';
  return real_found;
}

// A folder holds one table, and DOS has no links: the table's name tells
// it from every other.
int platform_identity(int, const char *name, unsigned char id[identitysize], int *names) {
  std::memset(id, 0, identitysize);
  id[0] = identity_dos;
  for (int i = 0; name[i] != '\0' && i < identitysize - 8; i++)
    id[8 + i] = static_cast<unsigned char>(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]);
  *names = 1;
  return 0;
}

int platform_syncfolder(const char *) {
  // Writes every buffer that DOS or a disk cache holds, the folder's
  // sectors among them.
  dosregs r = {};
  r.ax = 0x0d00;
  dos21(r);
  return 0;
}

// DOS keeps no permissions on folders: only the file's read-only
// attribute is judged.
int platform_maywrite(const char *path, const char *) {
  dosregs r = {};
  r.ax = 0x4300;  // the file's attributes in CX
  r.dx = offsetof16(path);
  if (dos21(r) && (r.cx & 1)) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

std::FILE *platform_fopen(const char *name, const char *mode) {
  std::FILE *stream = std::fopen(name, mode);
  if (stream == nullptr && errno == 3)
    errno = ENOENT;  // DOS's "Path not found": a folder on the way is not there
  return stream;
}

bool platform_cutstake() { return false; }  // not on DOSBox's disk images

bool platform_isfile(std::FILE *stream) {
  dosregs r = {};
  r.ax = 0x4400;  // IOCTL: the handle's device information
  r.bx = static_cast<unsigned short>(fileno(stream));
  return dos21(r) && !(r.dx & 0x80);  // bit 7: a device, not a file
}

// Takes a 64-bit offset as DOS's; false with errno set beyond its range.
static bool fits(long long offset) {
  if (offset < 0 || offset > LONG_MAX) {
    errno = EFBIG;
    return false;
  }
  return true;
}

// The lock covers one byte far beyond any table's end: DOS locks keep
// other programs from the bytes they cover, so a lock on the data would
// stop Ami Pro from even reading the table while Tarvix waits.
constexpr unsigned short lockhigh = 0x4000, locklow = 0;
static int lockedfd = -1;

static bool lockcall(int fd, unsigned char action) {
  dosregs r = {};
  r.ax = static_cast<unsigned short>(0x5c00 | action);
  r.bx = static_cast<unsigned short>(fd);
  r.cx = lockhigh;
  r.dx = locklow;
  r.si = 0;
  r.di = 1;
  return dos21(r);
}

// Waits for the clock's next tick (about 1/18 s), giving the time to
// other programs where a multitasker runs.
static void waitatick() {
  unsigned ax = 0x1680;
  asm volatile("int $0x2f" : "+a"(ax) : : "bx", "cx", "dx", "si", "di", "cc", "memory");
  dosregs r = {};
  r.ax = 0x2c00;
  dos21(r);
  unsigned short before = r.dx;
  do {
    r = {};
    r.ax = 0x2c00;
    dos21(r);
  } while (r.dx == before);
}

// DOS wants the locks of a file taken off before it is closed.
static void releaselock() {
  if (lockedfd < 0)
    return;
  lockcall(lockedfd, 1);
  lockedfd = -1;
}

int platform_lock(int fd, void (*waiting)()) {
  for (int ticks = 0;; ticks++) {
    if (lockcall(fd, 0)) {
      lockedfd = fd;
      return 0;
    }
    if (errno == 1)
      return 0;  // no SHARE: DOS runs one program at a time
    if (errno != 32 && errno != 33)
      return -1;
    if (ticks == 18)  // a second
      waiting();
    waitatick();  // another run has the table
  }
}

// DOS keeps no permission bits for a new file to take from likefd.
int platform_open(const char *path, openmode mode, int) {
  switch (mode) {
  case open_update:
    // DOS refuses a read-only file, DOSBox's disk images do not: the
    // attribute is judged here as the dry run judges it.
    if (platform_maywrite(path, "") != 0)
      return -1;
    return dos_open(path, 0x42);  // read and write, deny none
  case open_read:
    return dos_open(path, 0x40);  // read, deny none
  case open_new: {
    dosregs r = {};
    r.ax = 0x5b00;
    r.cx = 0;  // a plain file
    r.dx = offsetof16(path);
    return dos21(r) ? r.ax : -1;
  }
  }
  errno = EINVAL;
  return -1;
}

filekind platform_filekind(const char *, int, char *) { return file_ours; }  // no owners, no links

int platform_remove(const char *path) {
  dosregs r = {};
  r.ax = 0x4100;
  r.dx = offsetof16(path);
  return dos21(r) ? 0 : -1;
}

int platform_size(int fd, long long *size) {
  long at, end;
  if (dos_seek(fd, 0, SEEK_CUR, &at) != 0 || dos_seek(fd, 0, SEEK_END, &end) != 0 ||
      dos_seek(fd, at, SEEK_SET, nullptr) != 0)
    return -1;
  *size = end;
  return 0;
}

int platform_pread(int fd, long long offset, void *data, int size) {
  if (!fits(offset) || dos_seek(fd, static_cast<long>(offset), SEEK_SET, nullptr) != 0)
    return -1;
  return dos_read(fd, data, static_cast<unsigned>(size));
}

int platform_pwrite(int fd, long long offset, const void *data, int size) {
  if (!fits(offset) || dos_seek(fd, static_cast<long>(offset), SEEK_SET, nullptr) != 0)
    return -1;
  return dos_write(fd, data, static_cast<unsigned>(size));
}

int platform_cut(int fd, long long size) {
  // A write of no bytes sets the file's length to the position.
  return platform_pwrite(fd, size, "", 0);
}

int platform_sync(int fd) {
  dosregs r = {};
  r.ax = 0x6800;  // commit: the file's buffers and its folder entry
  r.bx = static_cast<unsigned short>(fd);
  if (!dos21(r))
    return -1;
  platform_syncfolder("");  // and a disk cache's, which 68h may pass by
  return 0;
}

int platform_close(int fd) {
  if (fd == lockedfd)
    releaselock();
  return dos_close(fd);
}

// A DOS identity is the file's name, which a file of the same name keeps
// whatever was copied over it: there is nothing to look for.
identitysearch platform_findidentity(const char *, bool (*)(const unsigned char *), char *) {
  return search_untellable;
}

// A table's folder is the current one: DOS has no links.
int platform_room(const char *, long long bytes) {
  dosregs r = {};
  r.ax = 0x3600;
  r.dx = 0;  // the current drive
  dos21(r);
  // AX is FFFFh for a drive that DOS cannot tell about.
  if (r.ax == 0xffff || r.ax == 0 || r.cx == 0)
    return 0;
  long long cluster = static_cast<long long>(r.ax) * r.cx;
  // Files take whole clusters. Two files grow, the table and the journal,
  // and each may end in a cluster that it fills only in part.
  long long needed = (bytes + cluster - 1) / cluster + 1;
  if (needed <= r.bx)
    return 0;
  errno = ENOSPC;
  return -1;
}

listpaths platform_listpaths() { return listpaths_short; }

int platform_namecodepage() { return platform_consolecodepage(); }

int platform_fullpath(const char *path, char *full, int size) {
  // TRUENAME, DOS 3 and later: at most 128 bytes, with its zero; and the
  // separator behind the current folder.
  if (size < 128 + 1) {
    errno = ERANGE;
    return -1;
  }
  bool folder = *path == '\0';
  dosregs r = {};
  r.ax = 0x6000;
  r.si = offsetof16(folder ? "." : path);
  r.di = offsetof16(full);
  if (!dos21(r)) {
    errno = ENOENT;  // a drive that is not there, a name that no file has
    return -1;
  }
  size_t length = std::strlen(full);
  if (folder && full[length - 1] != '\\') {
    full[length] = '\\';
    full[length + 1] = '\0';
  }
  return 0;
}

// The attributes of path in *attributes. Returns whether DOS has it.
static bool attributesof(const char *path, unsigned short *attributes) {
  dosregs r = {};
  r.ax = 0x4300;
  r.dx = offsetof16(path);
  bool there = dos21(r);
  *attributes = r.cx;
  return there;
}

// DOS has no identities of folders, and no links.
entrykind platform_entrykind(const char *path, unsigned char id[identitysize]) {
  unsigned short attributes;
  if (!attributesof(path, &attributes))
    return entry_none;
  if (id != nullptr && (attributes & 0x10))
    std::memset(id, 0, identitysize);
  return (attributes & 0x10) ? entry_folder : entry_file;
}

int platform_listfolder(const char *folder, bool (*each)(const char *name, entrykind kind)) {
  static unsigned char dta[43];
  static char pattern[3 + 64 + 2 + 4];
  if (std::strlen(folder) + 4 >= sizeof pattern) {
    errno = EINVAL;
    return -1;
  }
  std::strcpy(pattern, folder);
  std::strcat(pattern, "*.*");
  dosregs r = {};
  r.ax = 0x1a00;
  r.dx = offsetof16(dta);
  dos21(r);
  r = {};
  r.ax = 0x4e00;
  r.cx = 0x16;  // hidden and system files and folders too
  r.dx = offsetof16(pattern);
  for (bool more = dos21(r); more; more = dos21(r)) {
    const char *name = reinterpret_cast<const char *>(dta + 0x1e);
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
        !each(name, (dta[0x15] & 0x10) ? entry_folder : entry_file))
      return 0;
    r = {};
    r.ax = 0x4f00;
  }
  // "No more files", or none at all at the first call.
  return errno == 18 || errno == 2 ? 0 : -1;
}

int platform_readhead(const char *folder, const char *name, unsigned char *head, int size) {
  static char path[3 + 64 + 2 + 13];
  const char *at = name;
  if (*folder != '\0') {
    if (std::strlen(folder) + std::strlen(name) >= sizeof path) {
      errno = ENOENT;  // longer than any path of DOS's
      return -1;
    }
    std::strcpy(path, folder);
    std::strcat(path, name);
    at = path;
  }
  // DOS opens no folder, and says only that access is denied (EACCES), as
  // for a file that another program holds.
  int fd = dos_open(at, 0x40);  // read, deny none
  if (fd < 0) {
    if (errno == 3)
      errno = ENOENT;  // "Path not found": a folder on the way is not there
    return -1;
  }
  dosregs r = {};
  r.ax = 0x4400;  // IOCTL: the handle's device information
  r.bx = static_cast<unsigned short>(fd);
  int got = -1;
  if (dos21(r) && (r.dx & 0x80))
    errno = ENODEV;  // a device, which a read could wait on
  else
    got = dos_read(fd, head, static_cast<unsigned>(size));
  int saved = errno;
  dos_close(fd);
  errno = saved;
  return got;
}

bool platform_slashoptions() { return true; }

int platform_consolecodepage() {
  dosregs r = {};
  r.ax = 0x6601;  // the active code page in BX; DOS 3.3 and later
  if (!dos21(r) || r.bx == 0)
    return 437;
  return r.bx;
}
