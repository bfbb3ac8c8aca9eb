// libFuzzer target: the journal's reader and judge, and the put-back they
// lead to, on an arbitrary journal beside an arbitrary table. Checks after
// every input that the table was left byte for byte as it was unless the
// journal was judged to hold part of an update; that a put-back leaves the
// old length and the saved blocks, so that judging the same journal again
// finds nothing to do; and that no journal is removed unjudged.
//
// Input: two bytes, low first, whose value modulo 9000 is the table's
// length, the table's bytes, then the journal's bytes.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files.h"
#include "journal.h"
#include "update.h"

[[noreturn]] static void finding(const char *what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Settles the journal beside the table as a run does.
static settleoutcome settle() {
  if (opentable("AMIICONS.TBL") != 0 || locktable() != 0)
    std::abort();
  settleoutcome outcome = settletable();
  closetable();
  return outcome;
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
  const uint8_t *journal = data + 2 + tablesize;
  size_t journalsize = size - 2 - tablesize;
  put("AMIICONS.TBL", data + 2, tablesize);
  put("TARVIX.JNL", journal, journalsize);
  const std::string old = slurp("AMIICONS.TBL");

  settleoutcome outcome = settle();
  const std::string now = slurp("AMIICONS.TBL");
  bool kept = access("TARVIX.JNL", F_OK) == 0;
  switch (outcome) {
  case settle_none:
  case settle_leftalone:
    if (now != old)
      finding("a journal that needed nothing changed the table");
    if (kept)
      finding("a judged journal was left");
    break;
  case settle_putback: {
    if (kept)
      finding("a journal was left after its put-back");
    unsigned char header[headersize];
    std::memcpy(header, journal, headersize);
    if (now.size() != static_cast<size_t>(journaloldsize(header)))
      finding("a put-back left another length than the old one");
    // Put back once, nothing more to do: the same journal again finds the
    // table as it was before the update.
    put("TARVIX.JNL", journal, journalsize);
    if (settle() != settle_none || slurp("AMIICONS.TBL") != now)
      finding("a second put-back of the same journal did something");
    break;
  }
  case settle_twojournals:
  case settle_unreadable:
  case settle_notfile:
  case settle_notours:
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
