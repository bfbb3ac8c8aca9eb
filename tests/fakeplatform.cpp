// The tests' platform: see fakeplatform.h.

#include "fakeplatform.h"

#include <cerrno>
#include <cstring>

#include "names.h"
#include "platform.h"
#include "testfile.h"

namespace fake {

Disk disk;
std::string output;
std::function<void()> onsync;
int syncs;
bool ignorecuts;
int made;
long long room = -1;

static std::map<int, int> open;  // descriptor -> file number
static int nextfd = 3;

void reset() {
  disk = Disk();
  output.clear();
  onsync = nullptr;
  syncs = 0;
  ignorecuts = false;
  made = 0;
  room = -1;
  open.clear();
  nextfd = 3;
}

void put(const std::string &name, const std::string &bytes) {
  int number = disk.next++;
  disk.files[number] = File{bytes, bytes, {}};
  disk.names[name] = number;
  disk.durable[name] = number;
}

std::string get(const std::string &name) {
  auto found = disk.names.find(name);
  return found == disk.names.end() ? "(missing)" : disk.files[found->second].data;
}

// The identity of file number: a POSIX one, whose inode is the number.
static void identify(int number, unsigned char id[identitysize]) {
  std::memset(id, 0, identitysize);
  id[0] = identity_posix;
  id[16] = static_cast<unsigned char>(number & 0xff);
  id[17] = static_cast<unsigned char>(number >> 8 & 0xff);
}

std::string identityof(const std::string &name) {
  unsigned char id[identitysize];
  identify(disk.names.at(name), id);
  return std::string(reinterpret_cast<char *>(id), identitysize);
}

bool exists(const std::string &name) { return disk.names.count(name) != 0; }

// A file as a power cut leaves it.
static File cut(const File &before, kind disktype, std::mt19937 &random) {
  std::uniform_int_distribution<int> pick(0, disktype == torn ? 2 : 1);
  std::uniform_int_distribution<int> byte(0, 255);
  size_t length = before.durable.size();
  if (before.data.size() != length && pick(random) % 2 == 1)
    length = before.data.size();
  std::string bytes = before.durable;
  bytes.resize(std::max(bytes.size(), length), '\0');
  for (long long sector : before.written) {
    size_t start = static_cast<size_t>(sector * sectorsize);
    if (start >= length)
      continue;
    size_t end = std::min(length, start + static_cast<size_t>(sectorsize));
    switch (pick(random)) {
    case 0:  // the old bytes stayed
      break;
    case 1:  // the new bytes arrived
      for (size_t at = start; at < end; at++)
        bytes[at] = at < before.data.size() ? before.data[at] : '\0';
      break;
    default:  // lost whole while it was written
      for (size_t at = start; at < end; at++)
        bytes[at] = static_cast<char>(byte(random));
      break;
    }
  }
  bytes.resize(length);
  return File{bytes, bytes, {}};
}

Disk powercut(const Disk &before, kind disktype, std::mt19937 &random) {
  std::bernoulli_distribution coin(0.5);
  Disk after;
  after.next = before.next;
  for (const auto &entry : before.files)
    after.files[entry.first] = cut(entry.second, disktype, random);
  std::set<std::string> all;
  for (const auto &entry : before.names)
    all.insert(entry.first);
  for (const auto &entry : before.durable)
    all.insert(entry.first);
  for (const std::string &name : all) {
    auto now = before.names.find(name), kept = before.durable.find(name);
    int number;
    if (now != before.names.end() && kept != before.durable.end())
      number = now->second == kept->second || coin(random) ? now->second : kept->second;
    else if (coin(random))
      number = now != before.names.end() ? now->second : kept->second;
    else
      continue;  // made and lost, or removed for good
    after.names[name] = number;
  }
  after.durable = after.names;
  return after;
}

static File *fileof(int fd) {
  auto found = open.find(fd);
  if (found == open.end()) {
    errno = EBADF;
    return nullptr;
  }
  return &disk.files[found->second];
}

static void synced() {
  if (onsync)
    onsync();
  syncs++;
}

}  // namespace fake

using namespace fake;

void platform_start(int *, char ***) {}

void platform_catchinterrupts(int (*)()) {}

void platform_print(const char *text) { output += text; }

void platform_pageoutput() {}

void platform_say(const char *text) { output += text; }

void platform_finish() {}

int platform_findfiles(const char *folder, const char *name, bool, char found[][13],
                       int most) {
  int count = 0;
  if (*folder != '\0')
    return 0;
  for (const auto &entry : disk.names)
    if (entry.first.size() <= 12 && samename(entry.first.c_str(), name) && count < most)
      std::strcpy(found[count++], entry.first.c_str());
  return count;
}

int platform_realfile(const char *name, char *path, char *folder, char *) {
  std::strcpy(path, name);
  folder[0] = '\0';
  return 0;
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
  disk.durable = disk.names;
  return 0;
}

int platform_open(const char *path, openmode mode, int) {
  auto found = disk.names.find(path);
  if (mode == open_new) {
    if (found != disk.names.end()) {
      errno = EEXIST;
      return -1;
    }
    int number = disk.next++;
    disk.files[number] = File();
    disk.names[path] = number;
    made++;
    fake::open[nextfd] = number;
    return nextfd++;
  }
  if (found == disk.names.end()) {
    errno = ENOENT;
    return -1;
  }
  fake::open[nextfd] = found->second;
  return nextfd++;
}

int platform_maywrite(const char *, const char *) { return 0; }

std::FILE *platform_fopen(const char *name, const char *) {
  auto found = disk.names.find(name);
  if (found == disk.names.end()) {
    errno = ENOENT;
    return nullptr;
  }
  std::FILE *stream = streamof(disk.files[found->second].data);
  if (stream == nullptr)
    errno = EIO;
  return stream;
}

filekind platform_filekind(const char *, int, char *) { return file_ours; }

int platform_lock(int fd, void (*)()) { return fileof(fd) != nullptr ? 0 : -1; }

int platform_remove(const char *path) {
  if (disk.names.erase(path) == 0) {
    errno = ENOENT;
    return -1;
  }
  return 0;
}

int platform_size(int fd, long long *size) {
  File *file = fileof(fd);
  if (file == nullptr)
    return -1;
  *size = static_cast<long long>(file->data.size());
  return 0;
}

int platform_pread(int fd, long long offset, void *data, int size) {
  File *file = fileof(fd);
  if (file == nullptr)
    return -1;
  long long length = static_cast<long long>(file->data.size());
  int got = offset >= length ? 0 : static_cast<int>(std::min<long long>(size, length - offset));
  std::memcpy(data, file->data.data() + offset, static_cast<size_t>(got));
  return got;
}

int platform_pwrite(int fd, long long offset, const void *data, int size) {
  File *file = fileof(fd);
  if (file == nullptr)
    return -1;
  size_t end = static_cast<size_t>(offset) + static_cast<size_t>(size);
  if (file->data.size() < end)
    file->data.resize(end, '\0');
  std::memcpy(&file->data[static_cast<size_t>(offset)], data, static_cast<size_t>(size));
  for (long long sector = offset / sectorsize; size > 0 && sector <= (offset + size - 1) / sectorsize;
       sector++)
    file->written.insert(sector);
  return 0;
}

int platform_cut(int fd, long long size) {
  File *file = fileof(fd);
  if (file == nullptr)
    return -1;
  if (!ignorecuts)
    file->data.resize(static_cast<size_t>(size), '\0');
  return 0;
}

int platform_sync(int fd) {
  File *file = fileof(fd);
  if (file == nullptr)
    return -1;
  synced();
  file->durable = file->data;
  file->written.clear();
  return 0;
}

int platform_close(int fd) {
  if (fake::open.erase(fd) == 0) {
    errno = EBADF;
    return -1;
  }
  return 0;
}

void platform_poll() {}

int platform_room(long long bytes) {
  if (fake::room >= 0 && bytes > fake::room) {
    errno = ENOSPC;
    return -1;
  }
  return 0;
}

bool platform_isfile(std::FILE *) { return true; }

bool platform_slashoptions() { return false; }

int platform_consolecodepage() { return 65001; }
