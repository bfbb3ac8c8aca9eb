// int 21h, the handle calls on it, errno and the messages of the error
// codes.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <dosapi.h>

// Turns file-handle operations into int 21h calls, and DOS's error codes into errno and text. The
// handle functions fill a zeroed dosregs, pass it to dos21 and take their results from the same
// registers. On failure dos21 leaves DOS's own number in errno, so a test such as fopen's against
// ENOENT works only where that constant equals DOS's code. strerror finds the text for these
// numbers and for the C library's own.
int errno;

extern "C" unsigned __dos_int21(dosregs *r);  // in int21.S

bool dos21(dosregs &r) {
  // Cleared before each call, or a critical error met by an earlier call would be reported for
  // this one.
  __dos_criterror = 0xffff;
  bool carry = __dos_int21(&r) != 0;
  if (!carry)
    return true;
  // A call that met a critical error fails with 53h ("fail on int 24h")
  // or a code of its own; the critical error says more.
  errno = __dos_criterror != 0xffff ? __dos_criterror : r.ax;
  return false;
}

// Dropping the upper half loses nothing as long as the object lies in the program's one segment,
// where offsets fit in 16 bits.
static unsigned short lowword(const void *p) {
  return static_cast<unsigned short>(reinterpret_cast<unsigned long>(p));
}

// AX is unsigned, so a handle never looks like -1. Mode 42h, for example, makes AX 3D42h.
int dos_open(const char *name, unsigned char mode) {
  dosregs r = {};
  r.ax = static_cast<unsigned short>(0x3d00 | mode);
  r.dx = lowword(name);
  return dos21(r) ? r.ax : -1;
}

int dos_close(int fd) {
  dosregs r = {};
  r.ax = 0x3e00;
  r.bx = static_cast<unsigned short>(fd);
  return dos21(r) ? 0 : -1;
}

// May return fewer bytes than asked; 0 means the end of the file. Only the low 16 bits of size
// reach DOS.
int dos_read(int fd, void *data, unsigned size) {
  dosregs r = {};
  r.ax = 0x3f00;
  r.bx = static_cast<unsigned short>(fd);
  r.cx = static_cast<unsigned short>(size);
  r.dx = lowword(data);
  return dos21(r) ? r.ax : -1;
}

// Size 0 must not be passed for "nothing to do": DOS then sets the file's length to the current
// pointer.
int dos_write(int fd, const void *data, unsigned size) {
  dosregs r = {};
  r.ax = 0x4000;
  r.bx = static_cast<unsigned short>(fd);
  r.cx = static_cast<unsigned short>(size);
  r.dx = lowword(data);
  if (!dos21(r))
    return -1;
  if (r.ax != size) {
    errno = ENOSPC;  // DOS writes what fits on the disk and says no more
    return -1;
  }
  return 0;
}

int dos_seek(int fd, long offset, int whence, long *at) {
  dosregs r = {};
  r.ax = static_cast<unsigned short>(0x4200 | whence);
  r.bx = static_cast<unsigned short>(fd);
  unsigned long bits = static_cast<unsigned long>(offset);
  // The offset travels as CX:DX, so 12345h goes as 1 and 2345h.
  r.cx = static_cast<unsigned short>(bits >> 16);
  r.dx = static_cast<unsigned short>(bits);
  if (!dos21(r))
    return -1;
  unsigned long where = static_cast<unsigned long>(r.dx) << 16 | r.ax;
  // The handle's pointer has already moved when this fails.
  if (where > static_cast<unsigned long>(LONG_MAX)) {
    errno = EFBIG;
    return -1;
  }
  if (at != nullptr)
    *at = static_cast<long>(where);
  return 0;
}

// DOS's own wording of its error codes, and that of the C library's: each
// a byte of its code, the text and a zero. The byte is DOS's code as it
// is, or for the C library's codes, from 256 on, F0h and on.
static const char messages[] =
    "\x01" "Invalid function\0"
    "\x02" "File not found\0"
    "\x03" "Path not found\0"
    "\x04" "Too many open files\0"
    "\x05" "Access denied\0"
    "\x06" "Invalid handle\0"
    "\x07" "Memory control blocks destroyed\0"
    "\x08" "Insufficient memory\0"
    "\x09" "Invalid memory block address\0"
    "\x0a" "Invalid environment\0"
    "\x0b" "Invalid format\0"
    "\x0c" "Invalid access code\0"
    "\x0d" "Invalid data\0"
    "\x0f" "Invalid drive\0"
    "\x10" "Attempt to remove current directory\0"
    "\x11" "Not same device\0"
    "\x12" "No more files\0"
    "\x13" "Write protected\0"
    "\x14" "Unknown unit\0"
    "\x15" "Drive not ready\0"
    "\x16" "Unknown command\0"
    "\x17" "Data error (CRC)\0"
    "\x18" "Bad request structure length\0"
    "\x19" "Seek error\0"
    "\x1a" "Unknown media type\0"
    "\x1b" "Sector not found\0"
    "\x1c" "Printer out of paper\0"
    "\x1d" "Write fault\0"
    "\x1e" "Read fault\0"
    "\x1f" "General failure\0"
    "\x20" "Sharing violation\0"
    "\x21" "Lock violation\0"
    "\x22" "Invalid disk change\0"
    "\x23" "FCB unavailable\0"
    "\x24" "Sharing buffer overflow\0"
    "\x27" "Insufficient disk space\0"
    "\x32" "Network request not supported\0"
    "\x41" "Network access denied\0"
    "\x50" "File exists\0"
    "\x52" "Cannot make directory entry\0"
    "\x53" "Fail on INT 24\0"
    "\x57" "Invalid parameter\0"
    "\xf0" "Input/output error\0"   // EIO
    "\xf1" "Invalid argument\0"     // EINVAL
    "\xf2" "Result out of range\0"  // ERANGE
    "\xf3" "File too large\0"       // EFBIG
    "\xf4" "Interrupted\0";         // EINTR

char *strerror(int errnum) {
  int key = errnum >= 256 ? errnum - 256 + 0xf0 : errnum < 0xf0 ? errnum : 0;
  for (const char *m = messages; *m != '\0'; m += strlen(m) + 1)
    if (static_cast<unsigned char>(*m) == key)
      return const_cast<char *>(m + 1);
  // "DOS error N", the number put in from its end: no formatter is
  // linked for it.
  static char unknown[] = "DOS error -2147483648";
  char *at = unknown + sizeof unknown - 1;
  unsigned long n = errnum < 0 ? 0UL - static_cast<unsigned long>(errnum) : errnum;
  do {
    *--at = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (errnum < 0)
    *--at = '-';
  std::memmove(unknown + 10, at, static_cast<size_t>(unknown + sizeof unknown - at));
  return unknown;
}
