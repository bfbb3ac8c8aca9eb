// The list's bytes in memory, on which every reader of a line works: the
// block buffer, the stop mark behind the bytes read, the line being built,
// and the ends of lines and of the list.
#ifndef TARVIX_LISTFILE_BLOCK_H_
#define TARVIX_LISTFILE_BLOCK_H_

#include <cstdio>

#include "charset.h"
#include "listfile/reader.h"
#include "listfile/scan.h"

/// The most bytes that the reader looks at to judge a line of maxchar
/// characters, its end included: four per character (an astral character
/// in UTF-8, a surrogate pair in UTF-16) and four for a UTF-16 CR LF.
constexpr long window(int maxchar) { return 4L * maxchar + 4; }

/*
 * The block buffer. Each read puts one block behind the first carry bytes;
 * the unread bytes before it, fewer than a window, are moved in front of
 * it first, so that every line the reader judges lies in one piece. A
 * block is as large as a stream's buffer where the build sets that size;
 * the fuzz target sets a small one of its own, so that its lines cross
 * blocks.
 */
#if defined(TARVIX_READERBLOCK)
constexpr long blocksize = TARVIX_READERBLOCK;
#elif defined(TARVIX_STREAMBUFFER)
constexpr long blocksize = TARVIX_STREAMBUFFER;
#else
constexpr long blocksize = 64 * 1024;
#endif
constexpr long carry = 4L * linemax + 4;
/// Behind the bytes read: the stop mark, and the bytes that the scans may
/// read beyond it.
constexpr long slack = 48;
extern unsigned char listblock[carry + blocksize + slack];
extern unsigned char *listhead;  ///< the next byte to take
extern unsigned char *listtail;  ///< behind the last byte read
extern bool listended;           ///< the list has no bytes beyond listtail
extern bool listfirst;           ///< the list's mark and count line are unread
/// readlistline takes its short way while listhead lies before listrefill:
/// while the block holds a window for the longest line, the list's first
/// line is read, and bytes are left.
extern unsigned char *listrefill;
extern encoding listcode;

/*
 * The stop mark. Two bytes 01 lie at listtail, behind the last byte read,
 * so that the scans and the short ways stop there without a test of
 * their own: byte 01 is a control, no line end, and in UTF-8 no
 * continuation byte; every UTF-16 code unit that takes one of them (both,
 * or the last byte read and the first of them) is a control or has a
 * high byte. Whatever the readers meet at listtail they take for the end
 * of the list.
 */
inline void marktail() { listtail[0] = listtail[1] = 1; }

/// The line being read, where the readers build it before they copy it
/// out. With vector scans a run of plain bytes ends only at the stop mark,
/// so the stage takes all that a block may hold, and what the scans store
/// beyond it.
#if TARVIX_VECTORSCAN
extern char stage[carry + blocksize + 32];
#else
extern char stage[linemax + 1];
#endif

/// Empties the buffer for a list that starts at the stream's next byte.
void startblock();

/// Reads blocks until at least a window for the longest line lies behind
/// listhead, or the list has no more bytes, and sets listrefill. Returns
/// false, with errno set, if a read fails.
bool fill(std::FILE *textfile);

/// Ends the list at a Ctrl-Z: nothing behind it is read.
void endlist();

/// Ends a line of length characters in string, copied there from line
/// unless that is string itself, records its length in *got, and makes
/// the line after it start at next; a null next ends the list. Returns
/// line_ok.
linestatus finish(char *string, const char *line, long length,
                  unsigned char *next, lineread *got);

/// Ends a line of length characters that a short way built in the stage,
/// recording its length in *got. Returns line_ok.
int quickline(char *string, long length, lineread *got);

/// Where the line after a line end at s starts: s is a CR or LF byte, and
/// the byte behind it may be the stop mark.
inline unsigned char *behindbyte(unsigned char *s) {
  return s + (s[0] == '\r' && s[1] == '\n' ? 2 : 1);
}

/// The byte stored for a character that a count line cannot store.
constexpr char sub = 26;

/// What the short ways, and the step before a line, return when
/// readlistline is to go on.
constexpr int goon = -1;

#endif  // TARVIX_LISTFILE_BLOCK_H_
