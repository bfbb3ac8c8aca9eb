// The command line, from the command tail that DOS keeps in the program
// segment prefix at 80h: a length byte, then the text after the program's
// name as the user typed it, ended by a carriage return.
//
// Arguments are separated by blanks and tabs; a double quote starts or
// ends a part in which blanks belong to the argument, and is itself left
// out, so that "No Such.lst" is one argument, as the other builds' C
// libraries read it. Nothing else is changed: case and backslashes stay
// as typed.

#include <dosapi.h>

extern "C" {
char *__dos_argv[66];
int __dos_args();
}

// The tail is copied out first: 80h is also where DOS puts the results
// of FindFirst, and where platform_findfiles takes them from.
static char tail[128];
static char programname[] = "TARVIX";

int __dos_args() {
  const unsigned char *psp = __psp;
  int length = psp[0x80] < 127 ? psp[0x80] : 127;
  for (int i = 0; i < length && psp[0x81 + i] != '\r'; i++)
    tail[i] = static_cast<char>(psp[0x81 + i]);
  int argc = 0;
  __dos_argv[argc++] = programname;
  char *from = tail, *to = tail;
  while (argc < 65) {
    while (*from == ' ' || *from == '\t')
      from++;
    if (*from == '\0')
      break;
    __dos_argv[argc++] = to;
    bool quoted = false;
    for (; *from != '\0' && (quoted || (*from != ' ' && *from != '\t')); from++) {
      if (*from == '"')
        quoted = !quoted;
      else
        *to++ = *from;
    }
    if (*from != '\0')
      from++;
    *to++ = '\0';
  }
  __dos_argv[argc] = nullptr;
  return argc;
}
