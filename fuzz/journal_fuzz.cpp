// libFuzzer target: the journal's reader and judge, and the put-back they
// lead to, on an arbitrary journal beside an arbitrary table. Checks after
// every input that the table was left byte for byte as it was unless the
// journal was judged to hold part of an update; that a put-back leaves the
// old length and the saved blocks, so that judging the same journal again
// finds nothing to do; and that no journal is removed unjudged.
//
// Input: two bytes, low first, whose value modulo 9000 is the table's
// length, the table's bytes, then the journal's bytes. A journal of the
// layout that names its table is made to name this one, and its checksum
// made again, so that its judge is reached: no input can know the file's
// identity on the disk.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>

#include "files.h"
#include "journal.h"
#include "platform.h"
#include "update.h"

[[noreturn]] static void finding(const char *what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Settles the journal beside the table as a run does.
static settleoutcome settle() {
  if (opentable("AMIICONS.TBL", true) != opened || locktable([] {}) != 0)
    std::abort();
  settleoutcome outcome = settletable(false);
  closetable();
  return outcome;
}

// journal, with the identity of the file AMIICONS.TBL where it is of the
// layout that names one, and its CRC-32 made again over it.
static std::string namingthetable(std::string journal) {
  if (journal.size() < headersize + 4 || journal.compare(0, 8, "TARVIXJ\x1a") != 0 ||
      journal[8] != 3 || journal[9] != 0)
    return journal;
  int fd = open("AMIICONS.TBL", O_RDONLY);
  unsigned char id[identitysize];
  int names;
  if (fd < 0 || platform_identity(fd, "AMIICONS.TBL", id, &names) != 0)
    std::abort();
  close(fd);
  journal.replace(24, identitysize, reinterpret_cast<char *>(id), identitysize);
  unsigned long crc = 0xffffffffUL;
  for (size_t i = 0; i + 4 < journal.size(); i++) {
    crc ^= static_cast<unsigned char>(journal[i]);
    for (int bit = 0; bit < 8; bit++)
      crc = (crc >> 1) ^ (0xedb88320UL & (0UL - (crc & 1)));
  }
  crc = ~crc & 0xffffffffUL;
  for (int i = 0; i < 4; i++)
    journal[journal.size() - 4 + i] = static_cast<char>(crc >> (8 * i) & 0xff);
  return journal;
}

static char scratch[] = "/tmp/tarvix-journal-fuzz-XXXXXX";

static void removescratch() {
  std::remove("TARVIX.JNL");
  std::remove("AMIICONS.TBL");
  rmdir(scratch);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0)
    std::abort();
  std::atexit(removescratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  size_t tablesize = (data[0] | data[1] << 8) % 9000;
  if (tablesize > size - 2)
    tablesize = size - 2;
  put("AMIICONS.TBL", data + 2, tablesize);
  const std::string named = namingthetable(
      std::string(reinterpret_cast<const char *>(data + 2 + tablesize), size - 2 - tablesize));
  const uint8_t *journal = reinterpret_cast<const uint8_t *>(named.data());
  size_t journalsize = named.size();
  put("TARVIX.JNL", journal, journalsize);
  const std::string old = slurp("AMIICONS.TBL");

  settleoutcome outcome = settle();
  const std::string now = slurp("AMIICONS.TBL");
  bool kept = access("TARVIX.JNL", F_OK) == 0;
  unsigned char header[headersize] = {};
  std::memcpy(header, journal, journalsize < headersize ? journalsize : headersize);
  switch (outcome) {
  case settle_none:
  case settle_removed:
  case settle_leftalone:
  case settle_replaced:
    if (now != old)
      finding("a journal that needed nothing changed the table");
    if (kept)
      finding("a judged journal was left");
    break;
  case settle_putback:
  case settle_finished: {
    if (kept)
      finding("a journal was left after its put-back");
    long long want = outcome == settle_putback ? journaloldsize(header) : journalnewsize(header);
    if (now.size() != static_cast<size_t>(want))
      finding("a put-back left another length than the old one, or a finished removal "
              "another than the new one");
    // Put back once, nothing more to do: the same journal again finds the
    // table as it was before the update, or as the removal left it.
    put("TARVIX.JNL", journal, journalsize);
    if (settle() != settle_removed || slurp("AMIICONS.TBL") != now)
      finding("a second settling of the same journal did something");
    break;
  }
  case settle_undecided:
  case settle_twojournals:
  case settle_unlisted:
  case settle_unreadable:
  case settle_notfile:
  case settle_notours:
  case settle_foreign:
  case settle_othertable:
  case settle_unsure:
  case settle_invalid:
    if (now != old)
      finding("a journal that was not obeyed changed the table");
    if (!kept)
      finding("a journal that was not obeyed was removed");
    break;
  case settle_failed:
  case settle_cutignored:
  case settle_notremoved:
    finding("settling failed on a plain file system");
  }
  std::remove("TARVIX.JNL");
  return 0;
}
