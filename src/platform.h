// The calls that the rest of Tarvix needs from the system, declared once.
//
// Each system has one file that defines all of them: platform_posix.cpp,
// platform_win32.cpp and platform_dos.cpp. Nothing else in the program
// names a system call. Files are named in the system's own narrow form of
// text (bytes on POSIX; on Windows what platform_start hands main), and a
// descriptor is a small int, as the C libraries have them. Every call that
// can fail returns -1 with errno set to a real reason.
#ifndef TARVIX_PLATFORM_H_
#define TARVIX_PLATFORM_H_

#include <cstdio>

/// Prepares the process before it opens any file: makes sure the standard
/// descriptors are open (a closed one is opened on the null device, so that
/// no file of the run can take its number), leaves ignored signals ignored,
/// ignores SIGPIPE and SIGXFSZ where the system has them, and may replace
/// argv with the command line as the user typed it.
void platform_start(int *argc, char ***argv);

/// Has handler called when the user or the system asks the run to stop
/// (Ctrl-C, Ctrl-Break, SIGTERM, SIGHUP, SIGQUIT, a closed console),
/// except for stops that were ignored when the process started. The
/// handler runs while the rest of the run stands still, and may use only
/// the calls below that say they are safe in it. It returns -1 to have the
/// stop ignored and the run go on; else the process ends as the stop asks:
/// on POSIX by the signal itself, elsewhere with the status the handler
/// returned.
void platform_catchinterrupts(int (*handler)());

/// Writes text to standard output through its stream, showing the names
/// in it as the user typed them. A failed write is not reported: what the
/// run did to the table does not depend on it.
void platform_print(const char *text);

/// Writes text to standard output past its stream. Safe in the handler.
void platform_say(const char *text);

/// Called once the run's last line is out, just before the process ends.
void platform_finish();

/// Puts into found the names of at most most regular files (after
/// following links) in the current folder whose names are name in any case
/// of ASCII letters; name is at most 12 characters. Where the folder cannot
/// be listed, tries name as given, then in lower case. Returns how many it
/// found.
int platform_findfiles(const char *name, char found[][13], int most);

/// Makes the current folder's entries durable where the system has such a
/// call and the folder can be opened for it; never fails.
void platform_syncfolder();

/// Opens name as a stream in mode ("rb", "rb+"); nullptr with errno set.
std::FILE *platform_fopen(const char *name, const char *mode);

/// Moves stream to offset from whence (SEEK_SET, SEEK_END) with 64-bit
/// offsets. Returns 0, or -1 with errno set.
int platform_seek(std::FILE *stream, long long offset, int whence);

/// Returns a second descriptor of the stream's file, or -1.
int platform_dup(std::FILE *stream);

/// Takes the lock of the file fd for this process alone, waiting while
/// another process holds it; it holds until fd is closed. A system that
/// runs one program at a time and has no locks succeeds at once.
int platform_lock(int fd);

/// Creates name as a new file for writing; fails with EEXIST where any
/// file or link of that name is in the way. Returns the descriptor.
int platform_createnew(const char *name);

/// Opens name for reading. Returns the descriptor.
int platform_openread(const char *name);

/// Removes the file name. Safe in the handler.
int platform_remove(const char *name);

/// The file's length in *size. Returns 0 or -1.
int platform_size(int fd, long long *size);

// The next three may move the file position, and on Windows and MS-DOS that
// position is shared with the other descriptors of the file (platform_dup)
// and with the stream they came from: a stream that writes after one of
// them must be moved with platform_seek first.

/// Reads up to size bytes at offset; returns how many it read (0 at the
/// end of the file), or -1. Leaves the file position unspecified.
int platform_pread(int fd, long long offset, void *data, int size);

/// Writes all size bytes at offset. Returns 0 or -1. Safe in the handler.
int platform_pwrite(int fd, long long offset, const void *data, int size);

/// Cuts the file to size bytes. Returns 0 or -1. Safe in the handler.
int platform_cut(int fd, long long size);

/// Makes the file's contents durable on the disk. Returns 0 or -1. Safe
/// in the handler.
int platform_sync(int fd);

/// Closes fd. Returns 0 or -1. Safe in the handler.
int platform_close(int fd);

/// Gives the system a chance to deliver an interrupt that it delivers only at certain
/// calls (Ctrl-C on DOS). The run calls it between lines; elsewhere it does nothing.
void platform_poll();

/// Returns 0 when the drive of the current folder has room for bytes more bytes, or
/// -1 with errno set (DOS's "Insufficient disk space") when it has not. Systems that
/// cannot tell, or need not, return 0.
int platform_room(long long bytes);

/// The code page that standard output's text is shown in: 65001 for UTF-8, else a
/// Windows or DOS code page number (437, 850, 1252 ...).
int platform_consolecodepage();

#endif  // TARVIX_PLATFORM_H_
