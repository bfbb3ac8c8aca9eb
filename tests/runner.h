// What the end-to-end tests need of the system they run on: starting the
// program under test in a folder and collecting what it did, signals and
// locks, scratch folders, and what the system can and cannot do, so that a
// case that needs what it lacks is skipped with the reason. One file per
// system carries it out, and holds all that differs between the systems:
//
//   runner_posix.cpp  the native program, a POSIX process; with
//                     TARVIX_TARGET_DOS defined for that file, the
//                     wrapper that runs TARVIX.COM under DOSBox, in the
//                     run's folder, and hands on its output and ERRORLEVEL
//   runner_win32.cpp  TARVIX.EXE, started by CreateProcessW, under Wine or
//                     Windows
//
// The cases themselves are the same everywhere.
#ifndef TARVIX_TESTS_RUNNER_H_
#define TARVIX_TESTS_RUNNER_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// What the system under test can and cannot do, as the cases need it.
enum ability {
  fifos,          // FIFOs in a folder, which a run reads as its list
  signals,        // POSIX signals sent to a run, and ignored ones inherited
  links,          // symbolic links, which a run follows
  owners,         // files' owners and permission bits, and another user to run as
  closedstreams,  // a run started without one of its standard streams
  goneoutput,     // a run whose standard output is a pipe nobody reads
  fulloutput,     // a run whose standard output is always full (/dev/full)
  fileflags,      // a file's append-only and immutable flags (chattr +a, +i)
  smalldisks,     // a disk of a size the test chooses, mounted in a folder
  sizelimits,     // a cap on the size of the files a run writes (ulimit -f)
  casenames,      // names that differ only in case name different files
  folderfiles,    // a folder opens as a file, and reading it fails
  unlistedfolders,  // a run in a folder that it may enter but not list finds
                    // its files there by their names
  locks,          // the table's lock, held by runs and by the tests
  slashoptions,   // options written /N and /C:NNN, and paths with backslashes
  sharemodes,     // a file held open by another program that lets no one in
  readonlyfiles,  // a file's read-only attribute, which holds a run back
  unicodenames,   // names on the command line in Unicode, beyond any code page
  unicodefiles,   // files and folders whose names are in Unicode, beyond any
                  // code page, made and found again on the disk
  dosbox,         // TARVIX.COM under DOSBox, and its wrapper's settings:
                  // DOS's memory and version, faults, disks and the probe
  systempaths,    // a list's paths opened through the system's own drives
                  // (Windows, DOS), where every run looks for its files
};

// Whether the system under test can do what.
bool platformcan(ability what);

// Why the system under test cannot do what, for a skipped case.
std::string whynot(ability what);

// Skips the rest of the test, with the reason, where the system under
// test cannot do what.
#define NEEDS(what)         \
  switch (0)                \
  case 0:                   \
  default:                  \
    if (!platformcan(what)) \
    GTEST_SKIP() << whynot(what)

// The most characters that the program's command line can hold.
size_t commandlinemost();

// How the program's output shows the e acute of a list in Windows-1252:
// in UTF-8 on a POSIX system, in the console's code page 437 on Windows
// (where a pipe gets the console's code page) and in DOSBox.
std::string eacute();

// The code page in which a pipe from the program gets the names that it
// prints, or 0 where it gets them as they were given.
int consolecodepage();

// The words in which the program names the disk of a table in the folder
// dir: "the disk of AMIICONS.TBL" on POSIX, "drive C:" on Windows (the
// folder's drive) and in DOSBox (whose C: the folder is).
std::string diskwords(const fs::path &dir);

// The signals a test sends to a run, or has it ignore.
enum signalname { interrupt, terminate, hangup, quit };

// The number by which a Result names the signal s (POSIX's), or 0 where
// the system has no such signal.
int signalnumber(signalname s);

// How a run starts, beyond its folder and its arguments: the odd starts
// that some cases hand the program. starttarvix fails the test that asks
// for one where the system cannot do it (see ability).
struct Start {
  std::vector<int> closed;              // standard streams (0 to 2) it starts without,
                                        // as a cron job's or a daemon's child may
  bool outputgone = false;              // standard output a pipe whose reader has
                                        // gone, as in tarvix | head
  bool outputfull = false;              // standard output a device that is always
                                        // full (/dev/full), as a full disk
  std::vector<signalname> ignored;      // signals ignored as it starts, as nohup
                                        // and a script's background jobs leave them
  bool unprivileged = false;            // run as the user that unprivileged() readied
  unsigned long long filesizemost = 0;  // the largest file it may write, as the
                                        // shell's ulimit -f sets it, with SIGXFSZ
                                        // as by default; 0 for any
};

// What a finished run left.
struct Result {
  int status = -1;  // the exit status, or -1 if it did not exit normally
  int signal = 0;   // the signal that ended it (signalnumber), if one did
  std::string out;  // standard output; where the program ends its lines in
                    // CR LF, given back with LF, and a line that ended in
                    // LF alone marked "<LF without CR>" so that no
                    // comparison matches
  std::string err;  // standard error, as written
};

// A run started in the background; slot is -1 where none could start.
struct Child {
  int slot = -1;
};

// The program under test: the build's, or the one that the environment
// variable TARVIX_UNDER_TEST names (a test build of it).
const char *program();

// Sets the environment variable name to value for the next runs, or
// removes it where value is nullptr.
void setvariable(const char *name, const char *value);

// Starts the program under test with args in dir, as how says. Returns
// the run, or one whose slot is -1 where it could not start (and then the
// test has failed).
Child starttarvix(const fs::path &dir, const std::vector<std::string> &args,
                  const Start &how = {});

// Waits for a run to end and returns what it printed and how it ended;
// for a run that did not start, a Result of status -1 and nothing printed.
Result collect(Child c);

// Sends s to a run that has not been collected yet. Returns whether it
// was sent.
bool sendsignal(Child c, signalname s);

// Runs the program under test with args in dir, as how says, to its end.
inline Result runtarvix(const fs::path &dir, const std::vector<std::string> &args,
                        const Start &how = {}) {
  return collect(starttarvix(dir, args, how));
}

// Takes the table's lock at path as a run does, and holds it until
// unlocktable. Returns false, holding nothing, where it cannot.
bool locktable(const fs::path &path);

// Lets go of the lock that locktable took.
void unlocktable();

// Holds the file at path open and lets no one else in, as Ami Pro and
// backup tools do, until letgo. Returns false, holding nothing, where it
// cannot.
bool holdshut(const fs::path &path);

// Closes the file that holdshut holds.
void letgo();

// Gives the file at path the read-only attribute, as files copied from a
// CD have, or takes it away. Returns whether it did.
bool setreadonly(const fs::path &path, bool readonly);

// Sets the file system's flags of the file at path, as chattr takes them
// ("+a", "-i"). Returns whether it did.
bool setflags(const fs::path &path, const char *flags);

// Mounts a new, empty disk of bytes bytes at the folder path, which it
// makes, for the folder's own files. Returns whether it did.
bool mountdisk(const fs::path &path, unsigned long long bytes);

// Unmounts the disk that mountdisk mounted at path.
void unmountdisk(const fs::path &path);

// Makes a FIFO at path. Returns false where none could be made.
bool makefifo(const fs::path &path);

// Opens the FIFO at path for writing, which waits until a run opens it to
// read. Returns the stream, or nullptr.
std::FILE *openfifo(const fs::path &path);

// Writes bytes into fifo and flushes them. Returns whether all of them
// went; a reader that has gone makes it fail, never ends the tests.
bool feed(std::FILE *fifo, const std::string &bytes);

// Readies the user that runs with Start::unprivileged run as, since root
// passes every permission: nobody when the tests run as root, else the
// tests' own user; and gives dir and the files in it to that user.
// Returns false where no such user can be had.
bool unprivileged(const fs::path &dir);

// Whether the user that unprivileged() readied reads the file at path
// (not one held to its permission bits).
bool unprivilegedreads(const fs::path &path);

// Whether the tests run as root.
bool runasroot();

// The name of a user other than the tests' own to give files to
// ("nobody"), or nullptr where there is none.
const char *otheruser();

// Gives the file at path, or the link itself where it is one, to the user
// named name. Returns whether it did.
bool giveto(const fs::path &path, const char *name);

// How a run names the user name as the owner of a file: "user nobody"; on
// Windows "another user" where the system shows every other user alike
// (Wine's ANONYMOUS LOGON).
std::string ownername(const char *name);

// Makes a symbolic link at path that leads to target (a path from the
// link's folder, with slashes, or an absolute one). Returns whether it did.
bool makelink(const std::string &target, const fs::path &path);

// Removes the link at path itself, or the file that path is. Returns
// whether it did.
bool removelink(const fs::path &path);

// Removes a scratch folder that makescratch made, whatever its files'
// permissions and links.
void removescratch(const fs::path &dir);

// Sets the permission bits of the file or folder at path to bits, as chmod
// does. Returns whether it did.
bool setpermissions(const fs::path &path, fs::perms bits);

// Whether a run sees who owns each link that it follows, and so names the
// other user whose link it did not follow; where it cannot (Wine shows a
// link as the file it leads to), it follows no link where another user
// may write.
bool linkownersshown();

// Starts a process of the user named name that swaps the entries a and b
// of one folder, links or files, in one step each time (as renameat2's
// RENAME_EXCHANGE does), again and again, until stopswapping; returns once
// it has swapped them once. Returns false, with nothing started, where it
// cannot.
bool startswapping(const fs::path &a, const fs::path &b, const char *name);

// Stops the process that startswapping started; a and b are left swapped
// or not.
void stopswapping();

// The identity that the program under test gives the file at path in its
// journal (platform_identity), identitysize bytes.
std::string identityof(const fs::path &path);

// Makes a new, empty scratch folder of this process's own. Returns its
// path, or an empty one.
fs::path makescratch();

// For the runner's files only.
namespace runner {

// Text that the program printed with CR LF, given back with LF, and a line
// that ended in LF alone marked (see Result::out).
inline std::string fromcrlf(const std::string &text) {
  std::string lines;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
      lines += "<LF without CR>";
    lines += text[i];
  }
  return lines;
}

// Whether a run can start as how says here. Fails the test, naming what
// is missing, where it cannot.
inline bool startable(const Start &how) {
  const struct {
    bool asked;
    ability needed;
  } needs[] = {
      {!how.closed.empty(), closedstreams}, {how.outputgone, goneoutput},
      {how.outputfull, fulloutput},
      {!how.ignored.empty(), signals},      {how.unprivileged, owners},
      {how.filesizemost != 0, sizelimits},
  };
  for (const auto &n : needs)
    if (n.asked && !platformcan(n.needed)) {
      ADD_FAILURE() << "a run cannot start so here: " << whynot(n.needed);
      return false;
    }
  return true;
}

// The most runs started and not yet collected at once.
constexpr int most = 64;

}  // namespace runner

#endif  // TARVIX_TESTS_RUNNER_H_
