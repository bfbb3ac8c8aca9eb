#include "manifest.h"

#include <cstdlib>

char fileline[countmax + 1];

// The reader is the only user of its stream, so it takes bytes without
// the stream lock where the C library offers that.
#if defined(_WIN32)
#define readbyte std::getc
#else
#define readbyte getc_unlocked
#endif

linestatus mygets(char *string, int maxchar, std::FILE *textfile) {
  for (int i = 0;; i++) {
    int c = readbyte(textfile);
    if (c == EOF) {
      if (std::ferror(textfile))
        return line_readerror;
      if (i == 0)
        return line_missing;
      string[i] = '\0';
      return line_ok;
    }
    if (c == '\r') {
      int next = readbyte(textfile);
      if (next == EOF && std::ferror(textfile))
        return line_readerror;
      if (next != '\n' && next != EOF)
        std::ungetc(next, textfile);
      string[i] = '\0';
      return line_ok;
    }
    if (c == '\n') {
      string[i] = '\0';
      return line_ok;
    }
    if (i == maxchar)
      return line_toolong;
    string[i] = static_cast<char>(c);
  }
}

long countparse(const char *line) {
  return std::strtol(line, nullptr, 10);
}
