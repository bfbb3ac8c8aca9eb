/*
 * Keeps the unread bytes in one piece: fill slides them up against the place where the next block
 * is read. It then sets listrefill, where readers must call it again. finish and quickline close a
 * line with its zero and length.
 */
#include "listfile/block.h"

#include <cstring>

unsigned char listblock[carry + blocksize + slack];
unsigned char *listhead = listblock + carry;
unsigned char *listtail = listblock + carry;
bool listended;
bool listfirst = true;
unsigned char *listrefill = listblock;
encoding listcode;

#if TARVIX_VECTORSCAN
char stage[carry + blocksize + 32];
#else
char stage[linemax + 1];
#endif

void startblock() {
  listhead = listtail = listblock + carry;
  marktail();
  listended = false;
  listfirst = true;
  // listhead already lies beyond this, so the first read goes through fill.
  listrefill = listblock;
}

bool fill(std::FILE *textfile) {
  while (listtail - listhead < window(linemax) && !listended) {
    // Fewer than window(120) = 484 bytes are unread here, so they fit in carry's 484.
    long unread = listtail - listhead;
    unsigned char *start = listblock + carry - unread;
    std::memmove(start, listhead, static_cast<std::size_t>(unread));
    listhead = start;
    std::size_t got = std::fread(listblock + carry, 1, blocksize, textfile);
    listtail = listblock + carry + got;
    marktail();
    if (static_cast<long>(got) < blocksize) {
      if (std::ferror(textfile))
        return false;
      listended = true;
    }
  }
  listrefill = listended ? listtail : listtail - window(linemax);
  return true;
}

void endlist() {
  listhead = listtail;
  listended = true;
  // With all three pointers equal, the next readlistline calls fill, which reads nothing, and
  // returns line_missing.
  listrefill = listtail;
}

linestatus finish(char *string, const char *line, long length,
                  unsigned char *next, lineread *got) {
  if (line != string)
    copyline(string, line, length);
  string[length] = '\0';
  got->length = static_cast<int>(length);
  if (next != nullptr)
    listhead = next;
  else
    endlist();
  return line_ok;
}

int quickline(char *string, long length, lineread *got) {
  copyline(string, stage, length);
  string[length] = '\0';
  got->length = static_cast<int>(length);
  return line_ok;
}
