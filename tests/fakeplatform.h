// A platform.h of the tests' own (tests/fakeplatform.cpp): one folder in
// memory, on a disk that keeps what was written since a file's last sync,
// sector by sector, apart from what it has made durable, and each name made
// or removed since the folder's last sync apart from the durable ones. A
// test can take the disk as it stands at any sync and make from it the
// disks that a power cut at that moment could leave, as SQLite's crash
// tests and ninja's VirtualFileSystem do; then run the real update code, or
// the whole run, on one of them.
#ifndef TARVIX_TESTS_FAKEPLATFORM_H_
#define TARVIX_TESTS_FAKEPLATFORM_H_

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

namespace fake {

// The unit the disk writes in.
constexpr long long sectorsize = 512;

struct File {
  std::string data;             // what a reader sees now
  std::string durable;          // what the disk holds for certain
  std::set<long long> written;  // sectors of data written since the last sync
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

// Called at every sync, before it takes effect, and counted.
extern std::function<void()> onsync;
extern int syncs;

// When set, a cut is taken and does nothing, as on DOSBox's disk images.
extern bool ignorecuts;

// How many files the run has made.
extern int made;

// The bytes that the disk has room for, as platform_room tells, or -1 for
// a disk that cannot tell.
extern long long room;

// Makes name a file of bytes, already durable.
void put(const std::string &name, const std::string &bytes);

// The bytes of name as a reader sees them, or "(missing)".
std::string get(const std::string &name);

// The identity (platform_identity) of the file that name stands for.
std::string identityof(const std::string &name);

// True when a reader sees name.
bool exists(const std::string &name);

// Starts afresh: an empty disk, nothing printed, no descriptors, no hook.
void reset();

// How a disk loses power: every sector written since its file's last sync
// keeps its old bytes or takes the new ones, and on a disk that does not
// write sectors whole a sector may also come back garbled, bytes the run
// did not change included.
enum kind { atomic, torn };

// The disk that a power cut on before could leave, chosen by random: each
// written sector old, new or (torn) garbled; each file's length its durable
// or its current one; each name made or removed since the folder's sync
// there or not. Everything on it is durable.
Disk powercut(const Disk &before, kind disktype, std::mt19937 &random);

}  // namespace fake

#endif  // TARVIX_TESTS_FAKEPLATFORM_H_
