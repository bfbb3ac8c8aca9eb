/*
 * Cuts a command line into zero-ended arguments in one pass, and decides from the caller's facts
 * whether to wait before ending.
 */
#include "winrules.h"

static bool isblank(char c) { return c == ' ' || c == '\t'; }

int splitcommandline(const char *line, char *text, char *args[], int most) {
  const char *in = line;
  char *out = text;
  int count = 0;
  if (most <= 0)
    return 0;

  // The program's name.
  if (*in != '\0') {
    char *start = out;
    if (*in == '"') {
      for (in++; *in != '\0' && *in != '"'; in++)
        *out++ = *in;
      // Text right after the closing quote starts the next argument: "a"b gives a and b.
      if (*in == '"')
        in++;
    } else {
      for (; *in != '\0' && !isblank(*in); in++)
        *out++ = *in;
    }
    *out++ = '\0';
    if (count < most - 1)
      args[count++] = start;
  }

  for (;;) {
    while (isblank(*in))
      in++;
    if (*in == '\0')
      break;
    char *start = out;
    bool quoted = false;
    for (;;) {
      int backslashes = 0;
      while (*in == '\\') {
        in++;
        backslashes++;
      }
      bool copy = true;
      if (*in == '"') {
        if (backslashes % 2 == 0) {
          if (quoted && in[1] == '"')
            in++;  // "" inside quotes: one double quote, and the part ends
          else
            copy = false;
          quoted = !quoted;
        }
        // With three backslashes before a quote, 3 is odd, so copy stays true, and 3 / 2 leaves
        // one backslash ahead of the quote.
        backslashes /= 2;
      }
      while (backslashes-- > 0)
        *out++ = '\\';
      if (*in == '\0' || (!quoted && isblank(*in)))
        break;
      if (copy)
        *out++ = *in;
      in++;
    }
    *out++ = '\0';
    // An argument past the limit still goes into text but gets no pointer; the last slot is kept
    // for nullptr.
    if (count < most - 1)
      args[count++] = start;
  }
  args[count] = nullptr;
  return count;
}

bool shouldpause(unsigned long processes, bool inconsole, bool outconsole,
                 bool wine) {
  // An unknown count, 0, means no wait.
  return processes == 1 && inconsole && outconsole && !wine;
}
