// DOSPROBE.COM: makes one call of the DOS build's system side and prints
// what it returned, for the end-to-end tests under DOSBox, which reach
// these calls no other way.
//
//   DOSPROBE CODEPAGE    platform_consolecodepage(), as a number
//   DOSPROBE ROOM bytes  platform_room(bytes): "0", or "-1" and the reason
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
    if (platform_room(bytes) == 0)
      std::snprintf(text, sizeof text, "0\n");
    else
      std::snprintf(text, sizeof text, "-1 %s\n", std::strerror(errno));
  } else {
    std::fputs("usage: DOSPROBE CODEPAGE | DOSPROBE ROOM bytes\n", stdout);
    return 2;
  }
  std::fputs(text, stdout);
  return 0;
}
