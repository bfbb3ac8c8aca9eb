// A platform.h of the tests' own (tests/fakeplatform.cpp): one folder in
// memory, on a disk that keeps what was written since a file's last sync,
// sector by sector, apart from what it has made durable, and each name made
// or removed since the folder's last sync apart from the durable ones. A
// test can take the disk as it stands at any sync and make from it every
// disk that a power cut at that moment could leave, as SQLite's crash tests
// and ninja's VirtualFileSystem do; then run the real update code, or the
// whole run, on one of them. Any call can be made to fail.
#ifndef TARVIX_TESTS_FAKEPLATFORM_H_
#define TARVIX_TESTS_FAKEPLATFORM_H_

#include <cerrno>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fake {

// The unit in which the disk keeps track of what was written: the smallest
// sector of any disk that the tests model. A disk of larger sectors
// (model) rewrites a whole one of its own wherever one of these is written.
constexpr long long sectorsize = 512;

struct File {
  std::string data;             // what a reader sees now
  std::string durable;          // what the disk holds for certain
  std::set<long long> written;  // sectors of data written since the last sync
  std::set<long long> stuck;    // of those, the ones a failed sync dropped
};

struct Disk {
  std::map<int, File> files;            // by number
  std::map<std::string, int> names;     // the folder as a reader sees it
  std::map<std::string, int> durable;   // the folder's durable names
  int next = 1;                         // the next file's number
};

// The disk that the platform works on, and what the run printed.
extern Disk disk;
extern std::string output;

// Called at every sync (of a file or of the folder), before it takes
// effect, and counted.
extern std::function<void()> onsync;
extern int syncs;

// Called when the run is about to make a file, before it is made.
extern std::function<void()> onmake;

// The files, by number, that are no regular files (a FIFO, a device).
extern std::set<int> notregular;

// When set, a cut is taken and does nothing, as on DOSBox's disk images.
extern bool ignorecuts;

// When set, platform_cutstake says that a cut may not take, as on DOS,
// also where cuts do take; it says so too where ignorecuts is set.
extern bool cutsmaynottake;

// When set, platform_slashoptions says that options may take a slash, as
// on Windows and DOS.
extern bool slashoptions;

// How many files the run has made.
extern int made;

// The bytes that the disk has room for, as platform_room tells, or -1 for
// a disk that cannot tell.
extern long long room;

// The platform's calls that can fail, counted from the last reset or run.
enum call {
  call_realfolder,
  call_syncfolder,
  call_open,
  call_fopen,
  call_lock,
  call_remove,
  call_size,
  call_pread,
  call_pwrite,
  call_cut,
  call_sync,
  call_close,
  call_room,
  call_any  // not a call: any of them, for counts and failures
};
constexpr int callkinds = call_any;
extern const char *const callnames[callkinds + 1];

// How often each kind of call was made, and calls[call_any] all of them.
extern int calls[callkinds + 1];

// A call that fails: the nth (from 1) of its kind, or of all calls where
// kind is call_any. It does nothing and returns -1 with errno reason
// (EIO unless given); a sync that fails makes nothing durable, and the
// sectors that it left (stuck) stay so at later syncs until they are
// written again, as Linux drops the pages of a failed fsync: they may
// never reach the disk.
struct Failure {
  call kind;
  int nth;
  int reason = EIO;
};
extern std::vector<Failure> failures;

// The calls that failed since the last reset or run, by their number
// among all calls.
extern std::vector<int> failed;

// Makes name a file of bytes, already durable.
void put(const std::string &name, const std::string &bytes);

// The bytes of name as a reader sees them, or "(missing)".
std::string get(const std::string &name);

// The identity (platform_identity) of the file that name stands for.
std::string identityof(const std::string &name);

// True when a reader sees name.
bool exists(const std::string &name);

// True when what a reader sees of name is also what the disk holds for
// certain: its bytes and its name.
bool isdurable(const std::string &name);

// Starts afresh: an empty disk, nothing printed, no descriptors, no hook,
// no failures, no calls counted.
void reset();

// Runs Tarvix (main, compiled as tarvixmain) with args on the disk as it
// stands, as a fresh process would, with failures as they are set and the
// calls counted from its start. Returns its exit status; output holds
// what it printed.
int run(const std::vector<std::string> &args);

// A disk as a power cut takes it: sectors of this many bytes (a multiple
// of sectorsize), written whole or not.
struct Model {
  long long sector;
  bool atomic;
};

// Every disk that a power cut on a disk could leave, in the model: each
// file's length its durable or its current one; below that length, each
// sector written since its file's last sync old, new, or (where sectors
// are not atomic) garbled; each name made or removed since the folder's
// last sync there or not. Everything on such a disk is durable. States
// that would be the same disk are counted once per sector and name.
struct States {
  States(const Disk &before, Model model);
  // How many states there are; saturates at the largest number.
  unsigned long long count() const { return total; }
  // State number index, from 0 to count() - 1.
  Disk at(unsigned long long index) const;

 private:
  struct Sector {
    size_t start, end;                 // the bytes it holds, below the length
    std::vector<std::string> choices;  // what it may hold, no two the same
  };
  struct Shape {                       // a file at one of its lengths
    std::string base;                  // its durable bytes, at that length
    std::vector<Sector> sectors;
    unsigned long long count;
  };
  struct FileStates {
    int number;
    std::vector<Shape> shapes;
    unsigned long long count;
  };
  struct Name {
    std::string name;
    int choices[2];  // the file's number, or 0 for no such name
  };
  Disk base;
  std::vector<FileStates> files;
  std::vector<Name> names;
  unsigned long long total = 1;
};

}  // namespace fake

#endif  // TARVIX_TESTS_FAKEPLATFORM_H_
