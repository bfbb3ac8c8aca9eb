// libFuzzer target: runs the whole of tarvix's main on an arbitrary list
// file and a small made-up table, and checks after every input that the
// table is either as it was or fully updated, and that no journal is left.
//
// Input: one byte whose value modulo 64 is the table's length, the table's
// bytes, then the list file's bytes.

#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files.h"
#include "icontable.h"
#include "listfile/count.h"

int tarvixmain(int argc, char *argv[]);

static std::jmp_buf back;
static int status;

// Takes the place of the process's exit in the run under test.
[[noreturn]] void quit(int code) {
  status = code;
  std::longjmp(back, 1);
}

static int countof(const std::string &table) {
  int count = static_cast<unsigned char>(table[6]) |
              static_cast<unsigned char>(table[7]) << 8;
  return count > 32767 ? count - 65536 : count;
}

// Ends the fuzzer with a finding when the table is in neither state.
static void check(const std::string &old, const std::string &now) {
  if (now == old)
    return;
  bool updated = status == 0 && old.size() >= 8 && now.size() > old.size() &&
                 (now.size() - old.size()) % recordsize == 0 &&
                 now.compare(0, 6, old, 0, 6) == 0 &&
                 now.compare(8, old.size() - 8, old, 8) == 0 &&
                 countof(now) == countof(old) +
                     static_cast<int>((now.size() - old.size()) / recordsize);
  if (!updated) {
    std::fprintf(stderr, "status %d left the table neither old nor updated\n",
                 status);
    std::abort();
  }
}

static char scratch[] = "/tmp/tarvix-fuzz-XXXXXX";

static void removescratch() {
  std::remove("TARVIX.JNL");
  std::remove("AMIICONS.TBL");
  std::remove("icons.lst");
  rmdir(scratch);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0)
    std::abort();
  std::atexit(removescratch);
  // The run's messages are not what is checked here.
  if (std::freopen("/dev/null", "w", stdout) == nullptr)
    std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  size_t tablesize = data[0] % 64;
  if (tablesize > size - 1)
    tablesize = size - 1;
  put("AMIICONS.TBL", data + 1, tablesize);
  put("icons.lst", data + 1 + tablesize, size - 1 - tablesize);
  const std::string old = slurp("AMIICONS.TBL");

  // A fresh process starts with its buffers zeroed.
  std::memset(buffer, 0, sizeof buffer);
  std::memset(fileline, 0, sizeof fileline);
  char name[] = "tarvix", list[] = "icons.lst";
  char *argv[] = {name, list, nullptr};
  status = 0;
  if (setjmp(back) == 0)
    status = tarvixmain(2, argv);
  check(old, slurp("AMIICONS.TBL"));
  if (access("TARVIX.JNL", F_OK) == 0) {
    std::fprintf(stderr, "status %d left the journal behind\n", status);
    std::abort();
  }
  return 0;
}
