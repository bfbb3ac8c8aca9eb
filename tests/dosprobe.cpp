// DOSPROBE.COM: makes one call of the DOS build's system side and prints
// what it returned, for the end-to-end tests under DOSBox, which reach
// these calls no other way.
//
//   DOSPROBE CODEPAGE    platform_consolecodepage(), as a number
//   DOSPROBE ROOM bytes  platform_room("", bytes): "0", or "-1" and the reason
//   DOSPROBE KEYS n      puts n presses of Enter into the BIOS's keyboard
//                        buffer (at most 15), for a program run after it;
//                        "0", or "-1" where the buffer is full
//   DOSPROBE INT64       for each row of tests/int64cases.h, a line of the
//                        library's 64-bit helpers' results, in hex: n / d
//                        and n % d unsigned, then signed, n << shift,
//                        n >> shift unsigned and signed, and n * d
//
// Ends with status 0, or 2 on arguments it does not know.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "int64cases.h"
#include "platform.h"

// The value as 16 hex digits, behind a blank.
static char *puthex(char *at, unsigned long long v) {
  std::snprintf(at, 18, " %08lx%08lx", static_cast<unsigned long>(v >> 32),
                static_cast<unsigned long>(v));
  return at + 17;
}

int main(int argc, char *argv[]) {
  static char text[160];
  if (argc == 2 && std::strcmp(argv[1], "CODEPAGE") == 0) {
    std::snprintf(text, sizeof text, "%d\n", platform_consolecodepage());
  } else if (argc == 3 && std::strcmp(argv[1], "ROOM") == 0) {
    long bytes = std::strtol(argv[2], nullptr, 10);
    if (platform_room("", bytes) == 0)
      std::snprintf(text, sizeof text, "0\n");
    else
      std::snprintf(text, sizeof text, "-1 %s\n", std::strerror(errno));
  } else if (argc == 3 && std::strcmp(argv[1], "KEYS") == 0) {
    bool stored = true;
    for (long n = std::strtol(argv[2], nullptr, 10); n > 0 && stored; n--) {
      unsigned short ax = 0x0500;  // store a keystroke: CH its scan code, CL its character
      asm volatile("int $0x16" : "+a"(ax) : "c"(0x1c0d) : "cc", "memory");
      stored = (ax & 0xff) == 0;
    }
    std::snprintf(text, sizeof text, stored ? "0\n" : "-1\n");
  } else if (argc == 2 && std::strcmp(argv[1], "INT64") == 0) {
    for (const int64case &c : int64cases) {
      // Read through volatile, so that the compiler calls the helpers
      // instead of working the results out itself.
      volatile unsigned long long vn = c.n, vd = c.d;
      volatile int vshift = c.shift;
      unsigned long long n = vn, d = vd;
      long long sn = static_cast<long long>(vn), sd = static_cast<long long>(vd);
      int shift = vshift;
      char *at = text;
      at = puthex(at, n / d);
      at = puthex(at, n % d);
      at = puthex(at, static_cast<unsigned long long>(sn / sd));
      at = puthex(at, static_cast<unsigned long long>(sn % sd));
      at = puthex(at, n << shift);
      at = puthex(at, n >> shift);
      at = puthex(at, static_cast<unsigned long long>(sn >> shift));
      at = puthex(at, n * d);
      *at++ = '\n';
      *at = '\0';
      std::fputs(text + 1, stdout);
    }
    return 0;
  } else {
    std::fputs("usage: DOSPROBE CODEPAGE | DOSPROBE ROOM bytes | DOSPROBE KEYS n | DOSPROBE INT64\n",
               stdout);
    return 2;
  }
  std::fputs(text, stdout);
  return 0;
}
