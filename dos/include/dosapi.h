// The DOS build's way to DOS itself: int 21h and the handle calls that the
// C library and the platform layer share. Not a standard header.
#ifndef TARVIX_DOS_DOSAPI_H_
#define TARVIX_DOS_DOSAPI_H_

/// The registers of an int 21h call, in and out. DS and ES are always the
/// program's one segment, so a pointer in DX, SI or DI is an offset in it.
struct dosregs {
  unsigned short ax, bx, cx, dx, si, di;
};

/// Calls int 21h with r and leaves the registers DOS returns in r. Returns
/// true when DOS reports success (carry clear, as it stays for functions
/// that report nothing); else false with errno set to DOS's error code, or
/// to the code of the critical error that the call met and was failed.
bool dos21(dosregs &r);

/// The code of the critical error (int 24h) that the last call met, as a
/// DOS error code, or 0xffff when it met none. Set by the start-up's int
/// 24h handler, which answers every critical error with "Fail".
extern "C" volatile unsigned short __dos_criterror;

/// The program segment prefix, at offset 0 of the program's segment (by
/// dos/tarvix.ld): the command tail at 80h, which the start-up copies out
/// before main, and over which FindFirst puts its results (DOS's default
/// transfer area).
extern "C" unsigned char __psp[256];

/// Handle calls; each returns -1 with errno set when DOS refuses. A handle
/// is DOS's own number, as fileno gives it.
int dos_open(const char *name, unsigned char mode);  // 3Dh with mode in AL
int dos_close(int fd);
int dos_read(int fd, void *data, unsigned size);  // the bytes read
/// Writes size bytes; a short write (a full disk) fails with ENOSPC.
int dos_write(int fd, const void *data, unsigned size);
/// Moves the handle's pointer; the new position in *at unless at is nullptr.
int dos_seek(int fd, long offset, int whence, long *at);

#endif  // TARVIX_DOS_DOSAPI_H_
