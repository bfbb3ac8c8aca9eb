// DOSPROBE.COM: makes one call of the DOS build's system side and prints
// what it returned, for the end-to-end tests under DOSBox, which reach
// these calls no other way.
//
//   DOSPROBE CODEPAGE    platform_consolecodepage(), as a number
//   DOSPROBE ROOM bytes  platform_room("", bytes): "0", or "-1" and the reason
//   DOSPROBE KEYS n      puts n presses of Enter into the BIOS's keyboard
//                        buffer (at most 15), for a program run after it;
//                        "0", or "-1" where the buffer is full
//
// Ends with status 0, or 2 on arguments it does not know.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"

int main(int argc, char *argv[]) {
  static char text[80];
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
  } else {
    std::fputs("usage: DOSPROBE CODEPAGE | DOSPROBE ROOM bytes | DOSPROBE KEYS n\n", stdout);
    return 2;
  }
  std::fputs(text, stdout);
  return 0;
}
