/*
 * Parses a count with strtol, which leaves end at line without digits.
 */
#include "listfile/count.h"

#include <cstdlib>

char fileline[countmax + 1];

bool countparse(const char *line, long *count) {
  char *end;
  long number = std::strtol(line, &end, 10);
  if (end == line)
    return false;
  *count = number;
  return true;
}
