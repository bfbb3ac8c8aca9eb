// The tests' platform: see fakeplatform.h.

#include "fakeplatform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "icontable.h"
#include "listfile/count.h"
#include "names.h"
#include "platform.h"
#include "testfile.h"

// Runs the program's own main inside the test process, on an in-memory disk in place of the real
// one. run starts tarvixmain, the platform functions below act on fake::disk and its descriptor
// table, and quit jumps back to run with the exit status. The disk holds two versions of its
// contents, the current one and the one sure to survive a crash: writes, cuts, creations and
// removals change only the first, and syncs copy it to the second. States takes a disk caught
// between syncs and numbers the disks a crash could leave, which at builds one by one. Tests set
// failures, limits and hooks before a run; reset clears them, while run itself keeps the disk, so
// that one run can follow another on it.
int tarvixmain(int argc, char *argv[]);

namespace fake {

// Holds file numbers, not names, so a file stays marked whichever name leads to it.
std::set<int> notregular;

Disk disk;
std::string output;
// Called at the start of each file or folder sync, before that sync changes anything, so a test
// can copy the disk while the pending writes are still undecided.
std::function<void()> onsync;
// Called when a new file is about to be made, after the check that its name is unused and before
// its number is taken.
std::function<void()> onmake;
// Counts failed syncs too. Like made, it runs on from one run to the next until reset.
int syncs;
// Makes platform_cut report success and leave the file as it was.
bool ignorecuts;
// Changes only what platform_cutstake answers; platform_cut still cuts.
bool cutsmaynottake;
bool slashoptions;
int made;
// The most bytes platform_room grants; a negative value means no limit.
long long room = -1;
int calls[callkinds + 1];
std::vector<Failure> failures;
// The position of each failed call among all the run's calls, counted from 1.
std::vector<int> failed;
// Must keep the order of the call kinds that index calls, with the count of all calls last.
const char *const callnames[callkinds + 1] = {
    "realfolder", "syncfolder", "open", "fopen", "lock",  "remove", "size",
    "pread",      "pwrite",     "cut",  "sync",  "close", "room",   "any call"};

static std::map<int, int> open;  // descriptor -> file number
// Starts after 0, 1 and 2, the standard streams' descriptors. Numbers are not used again before
// reset, so a closed descriptor stays invalid and gives EBADF.
static int nextfd = 3;

static void closestreams();

void reset() {
  notregular.clear();
  disk = Disk();
  output.clear();
  onsync = nullptr;
  onmake = nullptr;
  syncs = 0;
  ignorecuts = false;
  cutsmaynottake = false;
  slashoptions = false;
  made = 0;
  room = -1;
  failures.clear();
  failed.clear();
  std::fill(std::begin(calls), std::end(calls), 0);
  closestreams();
  open.clear();
  nextfd = 3;
}

// Stores the file as already synced, both its bytes and its name. An existing name gets a new file
// number, so its identity changes and descriptors open on the old file keep the old bytes.
void put(const std::string &name, const std::string &bytes) {
  int number = disk.next++;
  disk.files[number] = File{bytes, bytes, {}, {}};
  disk.names[name] = number;
  disk.durable[name] = number;
}

// Gives the current bytes, synced or not. A missing file gives a text of its own, so that it can
// be told from an empty one.
std::string get(const std::string &name) {
  auto found = disk.names.find(name);
  return found == disk.names.end() ? "(missing)" : disk.files[found->second].data;
}

// The identity of file number: a POSIX one, whose inode is the number.
static void identify(int number, unsigned char id[identitysize]) {
  std::memset(id, 0, identitysize);
  id[0] = identity_posix;
  // The number goes in low byte first: 300 gives 44 here and 1 in the next byte. Two bytes keep
  // identities distinct for numbers below 65536.
  id[16] = static_cast<unsigned char>(number & 0xff);
  id[17] = static_cast<unsigned char>(number >> 8 & 0xff);
}

// The name must exist: at throws otherwise.
std::string identityof(const std::string &name) {
  unsigned char id[identitysize];
  identify(disk.names.at(name), id);
  return std::string(reinterpret_cast<char *>(id), identitysize);
}

bool exists(const std::string &name) { return disk.names.count(name) != 0; }

// The name must lead to the same file in both versions of the folder; a file removed and made
// again under its old name fails this until the folder is synced.
bool isdurable(const std::string &name) {
  auto now = disk.names.find(name), kept = disk.durable.find(name);
  if (now == disk.names.end() || kept == disk.durable.end() || now->second != kept->second)
    return false;
  const File &file = disk.files[now->second];
  // Both tests are needed. Rewriting a sector with the same bytes leaves data equal though a crash
  // could still garble the sector, and a cut at a sector boundary changes data without marking a
  // sector as written.
  return file.written.empty() && file.data == file.durable;
}

// The run's way out (tarvix.cpp's leave, for main compiled as tarvixmain).
static std::jmp_buf back;
// Set by quit just before it jumps. tarvixmain's return value is not used, so a run must end
// through quit.
static int status;

// The disk, the failures and the limits stay as the test set them, but the call counts restart, so
// a failure's nth counts from the start of this run.
int run(const std::vector<std::string> &args) {
  // Runs share one process, so what an earlier run left in these two must be cleared by hand.
  std::memset(buffer, 0, sizeof buffer);
  std::memset(fileline, 0, sizeof fileline);
  output.clear();
  failed.clear();
  std::fill(std::begin(calls), std::end(calls), 0);
  static std::vector<std::string> strings;
  static std::vector<char *> argv;
  // All the strings are in place before pointers to them are taken, since a growing vector would
  // move them.
  strings.assign(1, "tarvix");
  strings.insert(strings.end(), args.begin(), args.end());
  argv.clear();
  for (std::string &arg : strings)
    argv.push_back(&arg[0]);
  // C promises main a null pointer after the last argument.
  argv.push_back(nullptr);
  // setjmp gives 0 when called directly and 1 when quit jumps back, which skips the call and goes
  // on to the clean-up. The jump runs no destructors in the frames it leaves.
  if (setjmp(back) == 0)
    tarvixmain(static_cast<int>(strings.size()), argv.data());  // ends through leave
  // What the process held ends with it.
  closestreams();
  open.clear();
  return status;
}

// The garbled contents of a sector of size bytes from start. A sector lost
// while it was written may come back as anything; the journal's blocks are
// compared with the table whole, so a few garblings that differ from both
// the old and the new bytes stand for the rest: zeros (as many disks give
// for a sector they cannot read) and a fixed pseudo-random pattern.
static std::string garbling(int which, size_t start, size_t size) {
  std::string bytes(size, '\0');
  if (which == 1) {
    // Seeding with the start gives a sector the same garbling each time, so a state can be built
    // again from its index, while different sectors get different patterns.
    unsigned long seed = 0x9e3779b9UL ^ static_cast<unsigned long>(start);
    for (char &c : bytes) {
      // The mask keeps 32 bits where unsigned long is wider, so the pattern is the same on all
      // platforms. The byte comes from the middle bits, as the low bits of such a generator repeat
      // soon.
      seed = (seed * 1103515245UL + 12345UL) & 0xffffffffUL;
      c = static_cast<char>(seed >> 16 & 0xff);
    }
  }
  return bytes;
}

// Multiplies, but stops at ULLONG_MAX instead of wrapping round, so a huge number of states cannot
// pass for a small one.
static unsigned long long times(unsigned long long a, unsigned long long b) {
  return b != 0 && a > ULLONG_MAX / b ? ULLONG_MAX : a * b;
}

// Adds with the same ceiling as times.
static unsigned long long plus(unsigned long long a, unsigned long long b) {
  return a > ULLONG_MAX - b ? ULLONG_MAX : a + b;
}

// Only counts the states and records their choices; at builds the disks. Files and names are
// independent, so their counts multiply: one file with 3 states and one undecided name give 6
// disks.
States::States(const Disk &before, Model model) : base(before) {
  for (const auto &entry : before.files) {
    const File &file = entry.second;
    FileStates states{entry.first, {}, 0};
    std::set<long long> sectors;  // the model's sectors that were written
    // Turns written pieces of sectorsize bytes into the model's sectors. Were sectorsize 512 and
    // model.sector 4096, piece 9 would start at byte 4608 and fall in sector 1; the set merges
    // pieces that share a sector.
    for (long long piece : file.written)
      sectors.insert(piece * sectorsize / model.sector);
    // The new length may reach the disk or not, apart from the data, so a file whose size changed
    // gets one shape for each length.
    std::vector<size_t> lengths{file.durable.size()};
    if (file.data.size() != file.durable.size())
      lengths.push_back(file.data.size());
    for (size_t length : lengths) {
      Shape shape{file.durable, {}, 1};
      // Bytes the durable file never had read as zeros until a written sector replaces them.
      shape.base.resize(length, '\0');
      for (long long sector : sectors) {
        size_t start = static_cast<size_t>(sector * model.sector);
        // A sector past this shape's end has no bytes to choose.
        if (start >= length)
          continue;
        // The last sector may be short: with length 1000 and sectors of 512, sector 1 is bytes 512
        // to 999.
        size_t end = std::min(length, start + static_cast<size_t>(model.sector));
        std::string now = file.data.size() > start ? file.data.substr(start, end - start) : "";
        // In the shape with the old, longer length, the current data may end inside this sector or
        // before it; the rest counts as zeros.
        now.resize(end - start, '\0');
        Sector choices{start, end, {shape.base.substr(start, end - start), now}};
        // A sector that is not written atomically can also come back as neither its old nor its
        // new bytes.
        if (!model.atomic)
          for (int which = 0; which < 2; which++)
            choices.choices.push_back(garbling(which, start, end - start));
        // Equal choices, such as zeros written over zeros, would count the same disk more than
        // once.
        std::vector<std::string> distinct;
        for (const std::string &choice : choices.choices)
          if (std::find(distinct.begin(), distinct.end(), choice) == distinct.end())
            distinct.push_back(choice);
        choices.choices = distinct;
        // With one choice left the base already holds the right bytes. Otherwise the choices
        // multiply: sectors with 2 and 4 choices give the shape 8 states.
        if (choices.choices.size() > 1) {
          shape.count = times(shape.count, choices.choices.size());
          shape.sectors.push_back(choices);
        }
      }
      // Shapes exclude one another, so their counts add up where those of sectors multiply.
      states.count = plus(states.count, shape.count);
      states.shapes.push_back(shape);
    }
    total = times(total, states.count);
    files.push_back(states);
  }
  base.names.clear();
  std::set<std::string> all;
  for (const auto &entry : before.names)
    all.insert(entry.first);
  for (const auto &entry : before.durable)
    all.insert(entry.first);
  for (const std::string &name : all) {
    auto now = before.names.find(name), kept = before.durable.find(name);
    // 0 stands for a name that is not there.
    int numbers[2] = {now != before.names.end() ? now->second : 0,
                      kept != before.durable.end() ? kept->second : 0};
    // A name made, removed or moved to another file since the last folder sync may be found either
    // way, independently of the other names. Names that agree go into base, which each state
    // shares.
    if (numbers[0] != numbers[1]) {
      names.push_back(Name{name, {numbers[0], numbers[1]}});
      total = times(total, 2);
    } else {
      base.names[name] = numbers[0];
    }
  }
}

// Reads the index as a number whose digits have different bases: first one digit for each file,
// then one for each undecided name. With one file of 3 states and one name, index 4 gives file
// state 1 (4 % 3) and then name choice 1 (4 / 3). The order must match the constructor's, and the
// index must be below total.
Disk States::at(unsigned long long index) const {
  Disk after;
  after.next = base.next;
  after.names = base.names;
  for (const FileStates &states : files) {
    unsigned long long digit = index % states.count;
    index /= states.count;
    const Shape *shape = &states.shapes[0];
    for (const Shape &each : states.shapes) {
      shape = &each;
      // Finds the shape the digit falls in: with counts 4 and 8, digit 5 passes over the first
      // shape and is state 1 of the second.
      if (digit < each.count)
        break;
      digit -= each.count;
    }
    std::string bytes = shape->base;
    for (const Sector &sector : shape->sectors) {
      // The digit is split again, one part for each sector; choice 0 is the old bytes.
      const std::string &choice = sector.choices[digit % sector.choices.size()];
      digit /= sector.choices.size();
      bytes.replace(sector.start, sector.end - sector.start, choice);
    }
    after.files[states.number] = File{bytes, bytes, {}, {}};
  }
  for (const Name &name : names) {
    int number = name.choices[index % 2];
    index /= 2;
    if (number != 0)
      after.names[name.name] = number;
  }
  // What is found after a crash is what the disk holds, so the new disk starts with nothing
  // pending and can serve for another run.
  after.durable = after.names;
  return after;
}

// Counts a call of kind, and says whether it is to fail (errno set).
static bool fails(call kind) {
  calls[kind]++;
  calls[call_any]++;
  for (const Failure &failure : failures)
    if (failure.nth == calls[failure.kind] && (failure.kind == kind || failure.kind == call_any)) {
      errno = failure.reason;
      fake::failed.push_back(calls[call_any]);
      return true;
    }
  return false;
}

// The pointer leads into disk.files, so changes made through it show at once to other descriptors
// of the same file. On nullptr errno is already set, and callers just return -1.
static File *fileof(int fd) {
  auto found = open.find(fd);
  if (found == open.end()) {
    errno = EBADF;
    return nullptr;
  }
  return &disk.files[found->second];
}

static void synced() {
  // The hook runs before the count goes up, so in it syncs is the number of earlier syncs.
  if (onsync)
    onsync();
  syncs++;
}

// The list files' streams: read from memory where the C library lets a
// stream be made so, and closed with the process that opened them.
#if defined(__GLIBC__)
struct Stream {
  // A copy of the file's bytes at opening, so later writes to the disk do not show in the stream.
  std::string bytes;
  size_t at;
  std::FILE *file;
};
static std::set<Stream *> streams;

static ssize_t readstream(void *cookie, char *data, size_t size) {
  Stream *stream = static_cast<Stream *>(cookie);
  // The inner min keeps the subtraction from wrapping when a seek went past the end: with 10 bytes
  // and at 15, it gives 10 - 10 = 0, which stdio takes as the end of the file.
  size_t n = std::min(size, stream->bytes.size() - std::min(stream->at, stream->bytes.size()));
  std::memcpy(data, stream->bytes.data() + stream->at, n);
  stream->at += n;
  return static_cast<ssize_t>(n);
}

static int seekstream(void *cookie, off64_t *offset, int whence) {
  Stream *stream = static_cast<Stream *>(cookie);
  // The offset counts from the start, the current position or the end: -4 with SEEK_END in 100
  // bytes gives 96. The C library expects the resulting position back through the same pointer.
  long long to = *offset + (whence == SEEK_CUR   ? static_cast<long long>(stream->at)
                            : whence == SEEK_END ? static_cast<long long>(stream->bytes.size())
                                                 : 0);
  if (to < 0)
    return -1;
  stream->at = static_cast<size_t>(to);
  *offset = to;
  return 0;
}

// Called by fclose, whether the program or closestreams closes the stream. Leaving the set here
// keeps a stream from being closed twice.
static int closestream(void *cookie) {
  Stream *stream = static_cast<Stream *>(cookie);
  streams.erase(stream);
  delete stream;
  return 0;
}

static std::FILE *openstream(const std::string &bytes) {
  Stream *stream = new Stream{bytes, 0, nullptr};
  // With no write function, the stream can only be read.
  cookie_io_functions_t io = {readstream, nullptr, seekstream, closestream};
  stream->file = fopencookie(stream, "rb", io);
  if (stream->file == nullptr) {
    delete stream;
    return nullptr;
  }
  streams.insert(stream);
  return stream->file;
}

static void closestreams() {
  // Each fclose reaches closestream, which takes the stream out of the set, so the loop ends.
  while (!streams.empty())
    std::fclose((*streams.begin())->file);
}
#else
// Elsewhere a file of the bytes, made once for each list and read again
// (under Wine, making a file for each run would take most of the tests'
// time); removed when the tests end.
static std::map<std::string, std::string> copies;  // bytes -> their file

static void removecopies() {
#if defined(_WIN32)
  _fcloseall();  // a file that a run left open cannot be removed
#endif
  for (const auto &copy : copies)
    std::remove(copy.second.c_str());
}

static std::FILE *openstream(const std::string &bytes) {
  auto found = copies.find(bytes);
  if (found == copies.end()) {
    // Registers the removal with the first copy, so a process that opens no list has nothing to
    // remove.
    if (copies.empty())
      std::atexit(removecopies);
    // Named apart from other test processes' by a random number.
    static const std::string prefix = "tarvix-fake-" + std::to_string(std::random_device()()) + "-";
    std::string path = (std::filesystem::temp_directory_path() /
                        (prefix + std::to_string(copies.size())))
                           .string();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
      return nullptr;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even when the write fell short. A failed copy is not recorded, so a later
    // call does not read a partial file.
    if (std::fclose(f) != 0 || !written)
      return nullptr;
    found = copies.emplace(bytes, path).first;
  }
  return std::fopen(found->second.c_str(), "rb");
}

static void closestreams() {}
#endif

}  // namespace fake

using namespace fake;

// The status is stored first because longjmp does not return. It may be called only while run is
// active, since back is valid only then.
[[noreturn]] void quit(int code) {
  fake::status = code;
  std::longjmp(fake::back, 1);
}

void platform_start(int *, char ***) {}

bool platform_outputlost() { return false; }

void platform_catchinterrupts(int (*)()) {}

// Shares output with platform_say, so a test sees both kinds of text in the order they came.
void platform_print(const char *text) { output += text; }

void platform_pageoutput() {}

void platform_keep(int) {}

const char *platform_drive() { return ""; }

void platform_say(const char *text) { output += text; }

void platform_finish() {}

int platform_findfiles(const char *folder, const char *name, bool, char found[][13],
                       int most) {
  int count = 0;
  if (*folder != '\0')
    return 0;
  // Names over 12 characters are passed over, as each place in found holds 12 and the closing
  // null. Matches beyond most are dropped.
  for (const auto &entry : disk.names)
    if (entry.first.size() <= 12 && samename(entry.first.c_str(), name) && count < most)
      std::strcpy(found[count++], entry.first.c_str());
  return count;
}

// The disk's one folder is the current one, /disk/, in a root that holds
// it alone: no Wine prefix.
static const char diskfolder[] = "/disk/";

listpaths platform_listpaths() { return listpaths_foreign; }

int platform_namecodepage() { return 65001; }

int platform_fullpath(const char *path, char *full, int size) {
  std::string whole = (path[0] == '/' ? "" : diskfolder) + std::string(path);
  // The closing null needs a place too: "a" becomes "/disk/a", 7 characters, and needs a size of
  // at least 8.
  if (whole.size() >= static_cast<size_t>(size)) {
    errno = ERANGE;
    return -1;
  }
  std::strcpy(full, whole.c_str());
  return 0;
}

// The disk's file name in the folder path ("" or /disk/), or nullptr.
static const File *filein(const char *folder, const char *name) {
  if (*folder != '\0' && std::strcmp(folder, diskfolder) != 0)
    return nullptr;
  auto found = disk.names.find(name);
  return found == disk.names.end() ? nullptr : &disk.files[found->second];
}

entrykind platform_entrykind(const char *path, unsigned char id[identitysize]) {
  std::string p = path;
  if (p == "/" || p == "/disk" || p == diskfolder) {
    if (id != nullptr) {
      std::memset(id, 0, identitysize);
      id[0] = identity_posix;
      // Files leave this byte zero, so a folder's identity cannot equal a file's.
      id[8] = p == "/" ? 1 : 2;
    }
    return entry_folder;
  }
  if (p.rfind(diskfolder, 0) != 0)
    return entry_none;
  // sizeof counts the closing null, so 6 characters are cut off: "/disk/a.txt" is looked up as
  // "a.txt".
  auto found = disk.names.find(p.substr(sizeof diskfolder - 1));
  if (found == disk.names.end())
    return entry_none;
  return notregular.count(found->second) != 0 ? entry_other : entry_file;
}

// The callback can end the listing early by returning false, which still counts as success.
int platform_listfolder(const char *folder, bool (*each)(const char *name, entrykind kind)) {
  if (std::strcmp(folder, "/") == 0) {
    each("disk", entry_folder);
    return 0;
  }
  if (std::strcmp(folder, diskfolder) != 0) {
    errno = ENOENT;
    return -1;
  }
  for (const auto &entry : disk.names)
    if (!each(entry.first.c_str(), notregular.count(entry.second) != 0 ? entry_other : entry_file))
      break;
  return 0;
}

int platform_readhead(const char *folder, const char *name, unsigned char *head, int size) {
  const File *file = filein(folder, name);
  if (file == nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (notregular.count(disk.names[name]) != 0) {
    errno = ENODEV;
    return -1;
  }
  // A file shorter than size gives fewer bytes, and the result says how many.
  int got = static_cast<int>(std::min(file->data.size(), static_cast<size_t>(size)));
  std::memcpy(head, file->data.data(), static_cast<size_t>(got));
  return got;
}

// There are no links here: a name is its own real path, in the current folder.
realfinding platform_realfile(const char *name, char *path, char *folder, char *) {
  std::strcpy(path, name);
  folder[0] = '\0';
  return fails(call_realfolder) ? real_failed : real_found;
}

identitysearch platform_findidentity(const char *, bool (*wanted)(const unsigned char *id),
                                     char *name) {
  for (const auto &entry : disk.names) {
    unsigned char id[identitysize];
    identify(entry.second, id);
    if (wanted(id)) {
      std::strcpy(name, entry.first.c_str());
      return search_found;
    }
  }
  return search_none;
}

int platform_identity(int fd, const char *, unsigned char id[identitysize], int *names) {
  auto found = fake::open.find(fd);
  if (found == fake::open.end()) {
    errno = EBADF;
    return -1;
  }
  identify(found->second, id);
  *names = 1;
  return 0;
}

int platform_syncfolder(const char *) {
  synced();
  if (fails(call_syncfolder))
    return -1;
  // Makes all creations and removals so far durable at once, but no file's contents. After a
  // failure the old names stay, and States treats the differences as undecided.
  disk.durable = disk.names;
  return 0;
}

int platform_open(const char *path, openmode mode, int) {
  if (fails(call_open))
    return -1;
  auto found = disk.names.find(path);
  if (mode == open_new) {
    if (found != disk.names.end()) {
      errno = EEXIST;
      return -1;
    }
    if (onmake)
      onmake();
    int number = disk.next++;
    disk.files[number] = File();
    // Only the current folder gets the name, so a crash before the next folder sync may lose the
    // file.
    disk.names[path] = number;
    made++;
    fake::open[nextfd] = number;
    return nextfd++;
  }
  if (found == disk.names.end()) {
    errno = ENOENT;
    return -1;
  }
  // Each open gets its own descriptor, but those of one file share its bytes.
  fake::open[nextfd] = found->second;
  return nextfd++;
}

int platform_maywrite(const char *, const char *) { return 0; }

std::FILE *platform_fopen(const char *name, const char *) {
  if (fails(call_fopen))
    return nullptr;
  auto found = disk.names.find(name);
  if (found == disk.names.end()) {
    errno = ENOENT;
    return nullptr;
  }
  std::FILE *stream = openstream(disk.files[found->second].data);
  if (stream == nullptr)
    errno = EIO;
  return stream;
}

filekind platform_filekind(const char *, int fd, char *) {
  auto found = fake::open.find(fd);
  return found != fake::open.end() && fake::notregular.count(found->second) ? file_notregular
                                                                             : file_ours;
}

int platform_lock(int fd, void (*)()) {
  if (fails(call_lock))
    return -1;
  // There is no other process to hold a lock, so an open descriptor gets it at once and the
  // callback is not used.
  return fileof(fd) != nullptr ? 0 : -1;
}

int platform_remove(const char *path) {
  if (fails(call_remove))
    return -1;
  // Takes away only the name. The file stays in disk.files, so open descriptors still work and a
  // crash can bring the name back until the folder is synced.
  if (disk.names.erase(path) == 0) {
    errno = ENOENT;
    return -1;
  }
  return 0;
}

int platform_size(int fd, long long *size) {
  if (fails(call_size))
    return -1;
  File *file = fileof(fd);
  if (file == nullptr)
    return -1;
  *size = static_cast<long long>(file->data.size());
  return 0;
}

int platform_pread(int fd, long long offset, void *data, int size) {
  if (fails(call_pread))
    return -1;
  File *file = fileof(fd);
  if (file == nullptr)
    return -1;
  long long length = static_cast<long long>(file->data.size());
  // Reading at or past the end gives 0, and a read across it is cut short: 512 bytes from offset
  // 900 of a 1000-byte file give 100.
  int got = offset >= length ? 0 : static_cast<int>(std::min<long long>(size, length - offset));
  std::memcpy(data, file->data.data() + offset, static_cast<size_t>(got));
  return got;
}

int platform_pwrite(int fd, long long offset, const void *data, int size) {
  if (fails(call_pwrite))
    return -1;
  File *file = fileof(fd);
  if (file == nullptr)
    return -1;
  size_t end = static_cast<size_t>(offset) + static_cast<size_t>(size);
  // A write that starts past the end fills the gap with zeros.
  if (file->data.size() < end)
    file->data.resize(end, '\0');
  std::memcpy(&file->data[static_cast<size_t>(offset)], data, static_cast<size_t>(size));
  // Marks each sector the write touches, even in part: with 512-byte sectors, 100 bytes at offset
  // 1000 touch sectors 1 and 2. The test of size keeps an empty write from marking one.
  for (long long sector = offset / sectorsize; size > 0 && sector <= (offset + size - 1) / sectorsize;
       sector++) {
    file->written.insert(sector);
    // The sector has been written afresh since a failed sync, so the next successful sync carries
    // it to the disk.
    file->stuck.erase(sector);
  }
  return 0;
}

int platform_cut(int fd, long long size) {
  if (fails(call_cut))
    return -1;
  File *file = fileof(fd);
  if (file == nullptr)
    return -1;
  if (!ignorecuts) {
    // Changes only the current length; until a sync, a crash may leave the old one.
    file->data.resize(static_cast<size_t>(size), '\0');
    // A file system clears the rest of the sector that holds the new end:
    // that sector is written again.
    if (size % sectorsize != 0) {
      file->written.insert(size / sectorsize);
      file->stuck.erase(size / sectorsize);
    }
  }
  return 0;
}

// The hook runs while file points into disk.files, so it must not take this file out of the disk.
int platform_sync(int fd) {
  File *file = fileof(fd);
  if (file == nullptr)
    return -1;
  synced();
  if (fails(call_sync)) {
    // A system may drop the pending data when a sync fails and still report success for the next
    // one. These sectors are therefore held back until they are written again.
    file->stuck.insert(file->written.begin(), file->written.end());
    return -1;
  }
  // What a failed sync dropped keeps its durable bytes.
  std::string durable = file->data;
  // The new length becomes durable, but stuck sectors keep their old bytes, or zeros where the
  // durable file had none.
  for (long long sector : file->stuck)
    for (size_t at = static_cast<size_t>(sector * sectorsize);
         at < durable.size() && at < static_cast<size_t>((sector + 1) * sectorsize); at++)
      durable[at] = at < file->durable.size() ? file->durable[at] : '\0';
  file->durable = durable;
  // Past the end, nothing is left to reach the disk.
  for (auto *sectors : {&file->written, &file->stuck})
    sectors->erase(sectors->lower_bound((static_cast<long long>(durable.size()) + sectorsize - 1) /
                                        sectorsize),
                   sectors->end());
  // Stuck sectors stay pending, so isdurable remains false and States still offers both their old
  // and new bytes.
  file->written = file->stuck;
  return 0;
}

int platform_close(int fd) {
  if (fails(call_close)) {
    fake::open.erase(fd);  // as POSIX has it: the descriptor is gone
    return -1;
  }
  if (fake::open.erase(fd) == 0) {
    errno = EBADF;
    return -1;
  }
  return 0;
}

void platform_poll() {}

int platform_room(const char *, long long bytes) {
  if (fails(call_room))
    return -1;
  // A request for exactly the room left is granted; nothing is used up, as writes do not lower
  // room.
  if (fake::room >= 0 && bytes > fake::room) {
    errno = ENOSPC;
    return -1;
  }
  return 0;
}

bool platform_isfile(std::FILE *) { return true; }

// Says no when cuts are ignored, and also when a test wants the program to doubt cuts that do
// work.
bool platform_cutstake() { return !ignorecuts && !cutsmaynottake; }

bool platform_slashoptions() { return slashoptions; }

int platform_consolecodepage() { return 65001; }
