// The list file's reader: a count line, then three lines per icon. This
// header is the reader's interface, with the code page it converts from
// (codepage.h) and the count line (count.h), which it includes; the other
// headers of src/listfile are the reader's own parts.
#ifndef TARVIX_LISTFILE_READER_H_
#define TARVIX_LISTFILE_READER_H_

#include <cstdio>

#include "listfile/codepage.h"
#include "listfile/count.h"

/// The longest line that readlistline takes, in characters: the longest
/// field.
constexpr int linemax = 120;

/// What readlistline found in the stream.
enum linestatus {
  line_ok,          ///< a line was read; it may be empty
  line_missing,     ///< the list had already ended: there was no line
  line_toolong,     ///< the line holds more than maxchar characters
  line_readerror,   ///< the stream failed; errno says why
  line_badutf8,     ///< a line of a UTF-8 list is not valid UTF-8
  line_badutf16,    ///< a line of a UTF-16 list is not valid UTF-16
  line_unstorable,  ///< a line holds a character that Windows-1252 lacks,
                    ///< in a marked list or converted from a code page;
                    ///< refused says which
  line_nul,         ///< the line holds a NUL byte (in UTF-16 a NUL code
                    ///< unit), at which Ami Pro's strings would end
  line_utf16nomark  ///< the list's first line reads as UTF-16 without a
                    ///< byte-order mark
};

/// What one read of a line gave.
struct lineread {
  linestatus status;
  /// On line_ok, the characters stored; else 0.
  int length;
  /// On line_ok, true when the line is an unmarked line that is not valid
  /// UTF-8, holds bytes above 127 and, no code page being set, was stored
  /// byte for byte, as Windows-1252; else false.
  bool raw;
  /// On line_unstorable, the character that Windows-1252 lacks; else 0.
  char32_t refused;
};

/*
 * The reader. startlist begins a list file; each readlistline then takes
 * its next line.
 *
 * Encoding. The list's first bytes choose its encoding once: EF BB BF is
 * UTF-8, FF FE UTF-16 little-endian, FE FF UTF-16 big-endian. The mark is
 * skipped; it is never stored or counted. A list without one is bytes.
 *
 * Lines. A line ends at a carriage return, a carriage return and line
 * feed, a line feed alone, or the end of the list; in UTF-16 these are
 * the code units 13 and 10. The line's end is consumed and never stored.
 * The list ends at the end of the file or at its first Ctrl-Z (byte 1A,
 * in UTF-16 the code unit 1A, U+001A in a UTF-8 list), the end-of-file
 * mark of DOS text, wherever it stands: the line it stands in ends there,
 * and nothing behind it is judged or read any more. A Ctrl-Z at a line's
 * start leaves no line (line_missing).
 *
 * What is stored is Windows-1252 text, and maxchar counts its characters.
 * No line is stored with a NUL in it.
 *
 * - A line of a marked list is decoded strictly. The first fault met from
 *   its start ends the read: a sequence that is not valid (line_badutf8,
 *   line_badutf16), a character that Windows-1252 lacks (line_unstorable),
 *   a NUL (line_nul), or the character after the first maxchar, whatever
 *   it is (line_toolong). Without a fault every character is stored as its
 *   Windows-1252 byte.
 * - A line of an unmarked list is stored as read when its bytes are all
 *   below 128, converted when it is valid UTF-8 and Windows-1252 has all
 *   its characters, refused when it is valid UTF-8 and Windows-1252 lacks
 *   one of them (but for the count line, below), and otherwise taken byte
 *   for byte, each byte one character: stored as read, or, when it is not
 *   valid UTF-8 and a code page is set (setcodepage), converted from that
 *   code page. That choice is made on the whole line; then the line is
 *   refused if it holds more than maxchar characters as it would be stored
 *   or, refused as UTF-8, as UTF-8 characters (line_toolong), else at the
 *   first from its start of a NUL (line_nul) and, converted from a code
 *   page or refused as UTF-8, a character that Windows-1252 lacks
 *   (line_unstorable). It is never refused for being no valid UTF-8.
 * - The first line after startlist is the count line. It is never refused
 *   for its encoding: in a marked list each character that Windows-1252
 *   lacks, and each byte or code unit that is not part of a valid
 *   sequence, is stored as one byte 26 (SUB), and so is each character
 *   that Windows-1252 lacks of an unmarked count line converted from a
 *   code page. An unmarked count line that reads as UTF-16 is refused
 *   before anything else (line_utf16nomark): its bytes before its end,
 *   the first 2 * maxchar + 2 of them at most, are two or more, and every
 *   other one of them is NUL, either all those at odd offsets from the
 *   line's start (little-endian) or all those at even ones (big-endian).
 *
 * Reading. The reader pulls the stream through a static block buffer of
 * its own with fread, so from startlist on it must be the stream's only
 * reader, and the stream's position says nothing about the lines read. A
 * block is read whole or up to the end of the file: from a pipe a line is
 * taken only once the block that holds it, or the end of the input, has
 * arrived. Lines behind the last one taken are read into the buffer but
 * never judged. Nothing is allocated, and what a read gave comes back in
 * its lineread alone.
 */

/// Makes textfile, at its first byte, the list that readlistline reads
/// from, forgetting all of the list before it. The code page stays as set.
void startlist(std::FILE *textfile);

/// Reads the next line of the list that startlist began on textfile into
/// string, which must have room for maxchar characters and a zero;
/// 0 <= maxchar <= linemax. Puts what the read gave into *got, and
/// returns its status.
///
/// On line_ok string holds the line and a zero, and nothing else of string
/// is touched, so bytes behind the zero keep what they held before. On any
/// other status string's contents are unspecified and the reader is
/// somewhere inside the line.
linestatus readlistline(char *string, int maxchar, std::FILE *textfile,
                        lineread *got);

/// Moves past the next line of the list, after its count line, without
/// judging it; *empty says whether the line holds nothing before its end.
/// Returns line_ok, line_missing when the list had already ended (*empty
/// then true), or line_readerror with errno set. Reads as readlistline
/// does.
linestatus skipline(std::FILE *textfile, bool *empty);

#endif  // TARVIX_LISTFILE_READER_H_
