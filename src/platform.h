// The calls that the rest of Tarvix needs from the system, declared once.
//
// Each system has one file that defines all of them: platform_posix.cpp,
// platform_win32.cpp and platform_dos.cpp; the tests have a fourth,
// tests/fakeplatform.cpp, whose disk can lose power at any sync. Nothing
// else in the program names a system call. Files are named in the system's
// own narrow form of text (bytes on POSIX; on Windows what platform_start
// hands main), and a descriptor is a small int, as the C libraries have
// them. Every call that can fail returns -1 with errno set to a real reason.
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

/// From now on, where standard output is the screen of DOS or of a Windows
/// console (and, on Windows, standard input that console's keyboard), waits
/// for a key after each screenful of lines that platform_print writes, with
/// a prompt that it takes away again, so that no line scrolls away unread.
/// Elsewhere, as into a file or a pipe or on POSIX, it does nothing.
void platform_pageoutput();

/// Where the output is paged (platform_pageoutput) and the next lines
/// lines, which belong together (a paragraph), would not all fit in what
/// is left of the screenful, waits for a key now, so that they start the
/// next one.
void platform_keep(int lines);

/// True when some text that platform_print was given could not be written
/// (a full disk, a pipe whose reader has gone), once what the stream still
/// holds is written out; errno then says why. The run asks as it ends.
bool platform_outputlost();

/// Writes text to standard output past its stream. Safe in the handler.
/// Where the handler runs only at the system's own calls (DOS), what the
/// stream holds is written first, so that the text follows whole lines.
void platform_say(const char *text);

/// Called once the run's last line is out, just before the process ends.
void platform_finish();

/// The longest path that the calls below take, with its zero. A build for
/// a system whose paths are shorter sets it (DOS: 128).
#if defined(TARVIX_PATHMOST)
constexpr int pathmost = TARVIX_PATHMOST;
#else
constexpr int pathmost = 4096 + 16;
#endif

/// Whether a file's name may hold blanks and more than one dot ("MY
/// ICONS.LST.TXT"), as every system's may but DOS's, whose names are 8.3
/// (a build for it sets TARVIX_SHORTNAMES).
#if defined(TARVIX_SHORTNAMES)
constexpr bool longnames = false;
#else
constexpr bool longnames = true;
#endif

/// The drive of the current folder as its system's users name it ("C:"),
/// where the system has drive letters (Windows, DOS; on Windows a network
/// folder's share, "\\server\share"); elsewhere "".
const char *platform_drive();

/// Puts into found the names of at most most entries of folder whose names
/// are name in any case of ASCII letters; name is at most 12 characters,
/// folder is "" for the current folder or a path that ends in the system's
/// separator. With anykind false only regular files count (after following
/// links); with it true every entry does, links, folders and devices
/// included. Where the folder cannot be opened for listing, tries name as
/// given, then in lower case. Returns how many it found, or -1 with errno
/// set when the listing failed part-way.
int platform_findfiles(const char *folder, const char *name, bool anykind,
                       char found[][13], int most);

/// What platform_realfile found.
enum realfinding {
  real_found,       ///< path and folder name the file
  real_notourlink,  ///< a link on the way belongs to a user other than the
                    ///< running one or root: path names that link (its name
                    ///< where it lies in the current folder), owner (room
                    ///< for ownermost bytes) its owner's name or number, and
                    ///< nothing was followed past it
  real_unseenlink,  ///< the system does not show the owners of the links that
                    ///< name leads through, and a user other than the running
                    ///< one or root may write a folder where one of them may
                    ///< lie: path is name
  real_failed       ///< errno says why
};

/// Follows name, in the current folder, a component at a time through
/// every link on its way (links to folders too, and the links that each
/// leads to in turn), to the file that it finally stands for, reading each
/// link as the very one whose owner it checked: puts into path (room for
/// pathmost bytes) the name to open that file by (name itself where no
/// link is followed), and into folder the folder that holds it: "" when
/// that is the current folder, else its path ending in the separator, so
/// that a name in it is folder followed by the name. Where the system has
/// no links, path is name and folder "".
///
/// Until the next call, the calls below that are handed folder, or a name
/// in it (platform_findfiles, platform_syncfolder, platform_maywrite,
/// platform_open, platform_filekind, platform_remove, platform_room), reach
/// the folder that this call found, not its path again: a link or a folder
/// on the way that is swapped or renamed meanwhile moves none of them, so
/// that the journal is made, read, checked and removed beside the table
/// that was opened. Where the system follows links itself (Windows), they
/// take folder's path as it is then.
realfinding platform_realfile(const char *name, char *path, char *folder, char *owner);

/// What tells one file from every other: the system's own identity of it,
/// identitysize bytes. Byte 0 says whose: identity_posix (the device in
/// bytes 8 to 15, the inode in 16 to 23), identity_windows (the volume's
/// serial number in 8 to 15, the file index in 16 to 23) or identity_dos
/// (the file's name in capitals from byte 8, where a folder holds one table
/// and there are no links); the rest is zero.
constexpr int identitysize = 24;
enum { identity_posix = 1, identity_windows = 2, identity_dos = 3 };

/// Puts the identity of the file open as fd, found in the current folder
/// as name, into id, and the number of names (hard links) that the file
/// has into *names (1 where the system cannot tell). Returns 0, or -1 with
/// errno set.
int platform_identity(int fd, const char *name, unsigned char id[identitysize], int *names);

/// What platform_findidentity found.
enum identitysearch {
  search_found,     ///< a file with such an identity: its name is in name
  search_none,      ///< no file has such an identity
  search_failed,    ///< the folder could not be listed: errno says why
  search_untellable ///< the system's identities cannot be told from those
                    ///< of another system's (DOS's, which are names)
};

/// Looks through the regular files of folder (as for platform_findfiles)
/// for one whose identity wanted accepts, and on search_found puts its
/// name into name (room for pathmost bytes).
identitysearch platform_findidentity(const char *folder,
                                     bool (*wanted)(const unsigned char *id), char *name);

/// Makes the entries of folder (as for platform_findfiles) durable on the
/// disk. Returns 0, also where the system has no such call or the folder
/// cannot be opened or synced at all; -1 with errno set when the sync
/// failed for a real reason (an I/O error).
int platform_syncfolder(const char *folder);

/// How platform_open opens a file.
enum openmode {
  open_update,  ///< an existing file, for reading and writing; never
                ///< waiting, as open_read
  open_read,    ///< an existing file, for reading; never through a link, and
                ///< never waiting (a FIFO opens at once)
  open_new      ///< a new file, for writing, with the permission bits of
                ///< the file open as likefd and never wider; fails with
                ///< EEXIST where any file, folder or link of that name is
                ///< in the way
};

/// Returns 0 when the running user may open the file path for writing and
/// make a new file in folder (as for platform_findfiles), as an update
/// would; else -1 with errno set to why not (EACCES, EROFS). Opens nothing.
/// Where the system cannot tell, returns 0.
int platform_maywrite(const char *path, const char *folder);

/// Opens path as mode says; never through a link where the system has
/// them (platform_realfile finds the file a link stands for). Returns the
/// descriptor.
int platform_open(const char *path, openmode mode, int likefd = -1);

/// Opens name as a stream in mode ("rb"), with a buffer that the stream
/// keeps until the process ends, so that reading it allocates nothing;
/// nullptr with errno set, ENOENT where there is no such file or no such
/// folder on its way, ENODEV where name is a device that a read would wait
/// on for ever (on Windows a port, or the console where there is none).
std::FILE *platform_fopen(const char *name, const char *mode);

/// True when stream reads a regular file, which may be read again from its
/// start; false for a pipe, a FIFO, a device.
bool platform_isfile(std::FILE *stream);

/// True where a cut that the system takes (platform_cut) leaves the file
/// as long as it was asked for, on every disk that the run may meet; false
/// on DOS, where DOSBox's disk images keep a file's length after a cut.
bool platform_cutstake();

/// What platform_filekind found.
enum filekind {
  file_ours,        ///< a regular file, the running user's own
  file_notregular,  ///< a folder, a link, a FIFO, a device
  file_notours      ///< a regular file of another user
};

/// Judges the file open as fd or, where fd is -1, the entry path itself
/// (not what a link stands for). On file_notours puts the owner's name (or
/// number) into owner, room for ownermost bytes. Where the system has no
/// owners or links, and where it cannot tell, every file is file_ours. A
/// build for a system that has no owners, and so names none, sets the room
/// for a name (DOS: 1, the zero alone).
#if defined(TARVIX_OWNERMOST)
constexpr int ownermost = TARVIX_OWNERMOST;
#else
constexpr int ownermost = 64;
#endif
filekind platform_filekind(const char *path, int fd, char *owner);

/// Takes the lock of the file fd for this process alone, waiting while
/// another process holds it; it holds until fd is closed. When it has
/// waited about a second, it calls waiting once, and waits on. A system
/// that runs one program at a time and has no locks succeeds at once.
int platform_lock(int fd, void (*waiting)());

/// Removes the file path. Safe in the handler.
int platform_remove(const char *path);

/// The file's length in *size. Returns 0 or -1. Safe in the handler.
int platform_size(int fd, long long *size);

/// Reads up to size bytes at offset; returns how many it read (fewer only
/// at the end of the file), or -1. Safe in the handler.
int platform_pread(int fd, long long offset, void *data, int size);

/// Writes all size bytes at offset. Returns 0 or -1. Safe in the handler.
int platform_pwrite(int fd, long long offset, const void *data, int size);

/// Sets the file's length to size bytes. Returns 0 or -1; 0 says only that
/// the system took the call, not that the length changed. Safe in the
/// handler.
int platform_cut(int fd, long long size);

/// Makes the file's contents durable on the disk. Returns 0 or -1. Safe
/// in the handler.
int platform_sync(int fd);

/// Closes fd. Returns 0 or -1. Safe in the handler.
int platform_close(int fd);

/*
 * The files that a list names, its bitmaps and its macros, are Ami Pro's
 * paths: a drive, backslashes, names in any case. On Windows and DOS they
 * are the system's own, and are opened as they are written; natively they
 * are another system's, and reach files only through the drives of a Wine
 * prefix (iconfiles.h). The calls below serve that lookup.
 */

/// How the paths that a list names reach their files.
enum listpaths {
  listpaths_own,     ///< they are this system's own paths (Windows)
  listpaths_short,   ///< the same, in DOS's names of at most 8 and 3
                     ///< characters: DOS reaches no file by a longer name
  listpaths_foreign  ///< another system's (POSIX): only a Wine prefix's
                     ///< drives lead to their files
};
listpaths platform_listpaths();

/// The code page of the names that the calls below take: 65001 for UTF-8
/// (POSIX, Windows NT), 1252 for the bytes as the table stores them
/// (Windows 95, 98 and ME, whose calls take them in the ANSI code page, as
/// Ami Pro hands them on), else DOS's code page, in which its disks hold
/// their names.
int platform_namecodepage();

/// Puts into full, room for size bytes, the absolute path by which the
/// system's calls reach path from the current folder, opening nothing: on
/// POSIX the current folder, from the root with no link on its way, then
/// path, unless path starts at the root; on Windows and DOS with its drive,
/// as the system makes it (GetFullPathName; DOS's TRUENAME, in capitals
/// and each name cut to 8 and 3 characters, as DOS opens it). With path
/// "", the current folder itself, ending in the separator. Returns 0, or
/// -1 with errno set: ERANGE where size is too small, ENOENT where path
/// cannot name a file (DOS: a drive that is not there).
int platform_fullpath(const char *path, char *full, int size);

/// What a path names, as platform_entrykind and platform_listfolder find
/// it, following links.
enum entrykind {
  entry_none,    ///< nothing: no such entry, a link that leads nowhere, or
                 ///< a folder on its way that cannot be entered
  entry_file,    ///< a regular file
  entry_folder,  ///< a folder
  entry_other    ///< a device, a FIFO, a socket
};

/// What path names, following links. Where it is a folder and id is not
/// nullptr, puts its identity into id (as platform_identity gives a
/// file's), so that two paths of one folder can be told for one; all zero
/// where the system cannot tell (Windows, DOS). Changes nothing else.
entrykind platform_entrykind(const char *path, unsigned char id[identitysize]);

/// Calls each, in the order in which the system lists them, with the name
/// of every entry of folder (a path that ends in the system's separator)
/// but "." and "..", and what the entry is (following links), until each
/// returns false. Returns 0 once each was called for every entry or told
/// to stop, or -1 with errno set where the folder could not be read (each
/// may have been called for part of it then).
int platform_listfolder(const char *folder, bool (*each)(const char *name, entrykind kind));

/// Opens the file name in folder ("" for the current folder, or a path that
/// ends in the system's separator) for reading, puts its first bytes, at
/// most size, into head, and closes it; reads nothing but a regular file,
/// so that a device never makes it wait. Returns how many bytes it read,
/// fewer only where the file is shorter; or -1 with errno set: ENOENT where
/// there is no such file or no such folder on its way, EISDIR where it is a
/// folder (DOS tells a folder from a file that another program holds no
/// better than EACCES), ENODEV where it is no regular file, else why it
/// could not be read. Changes nothing.
int platform_readhead(const char *folder, const char *name, unsigned char *head, int size);

/// Gives the system a chance to deliver an interrupt that it delivers only at certain
/// calls (Ctrl-C on DOS). The run calls it between lines; elsewhere it does nothing.
void platform_poll();

/// Returns 0 when the disk that holds folder (as for platform_findfiles) has room
/// for bytes more bytes, as the running user may use them, or -1 with errno set
/// (ENOSPC, DOS's "Insufficient disk space") when it has not. Systems that cannot
/// tell return 0.
int platform_room(const char *folder, long long bytes);

/// True where an option may also be written with a slash (/N), as DOS and
/// Windows take them, whose paths do not start with one.
bool platform_slashoptions();

/// The code page that standard output's text is shown in: 65001 for UTF-8, else a
/// Windows or DOS code page number (437, 850, 1252 ...).
int platform_consolecodepage();

#endif  // TARVIX_PLATFORM_H_
