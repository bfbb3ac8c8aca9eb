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

namespace {
struct message {
  unsigned short code;
  const char *text;
};
}  // namespace

// DOS's own wording of its error codes, and that of the C library's.
static const message messages[] = {
    {1, "Invalid function"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "Access denied"},
    {6, "Invalid handle"},
    {7, "Memory control blocks destroyed"},
    {8, "Insufficient memory"},
    {9, "Invalid memory block address"},
    {10, "Invalid environment"},
    {11, "Invalid format"},
    {12, "Invalid access code"},
    {13, "Invalid data"},
    {15, "Invalid drive"},
    {16, "Attempt to remove current directory"},
    {17, "Not same device"},
    {18, "No more files"},
    {19, "Write protected"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {22, "Unknown command"},
    {23, "Data error (CRC)"},
    {24, "Bad request structure length"},
    {25, "Seek error"},
    {26, "Unknown media type"},
    {27, "Sector not found"},
    {28, "Printer out of paper"},
    {29, "Write fault"},
    {30, "Read fault"},
    {31, "General failure"},
    {32, "Sharing violation"},
    {33, "Lock violation"},
    {34, "Invalid disk change"},
    {35, "FCB unavailable"},
    {36, "Sharing buffer overflow"},
    {39, "Insufficient disk space"},
    {50, "Network request not supported"},
    {65, "Network access denied"},
    {80, "File exists"},
    {82, "Cannot make directory entry"},
    {83, "Fail on INT 24"},
    {87, "Invalid parameter"},
    {EIO, "Input/output error"},
    {EINVAL, "Invalid argument"},
    {ERANGE, "Result out of range"},
    {EFBIG, "File too large"},
    {EINTR, "Interrupted"},
};

// Text for an unlisted code lasts only until the next unlisted one, as they share one buffer.
char *strerror(int errnum) {
  for (const message &m : messages)
    if (m.code == errnum)
      return const_cast<char *>(m.text);
  static char unknown[24];
  std::snprintf(unknown, sizeof unknown, "DOS error %d", errnum);
  return unknown;
}
