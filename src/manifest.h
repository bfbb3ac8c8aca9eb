// The list file ("manifest"): a count line, then three lines per icon.
#ifndef TARVIX_MANIFEST_H_
#define TARVIX_MANIFEST_H_

#include <cstdio>

/// The longest count line, in characters.
constexpr int countmax = 80;

/// The longest line that mygets takes, in characters: the longest field.
constexpr int linemax = 120;

/// The count line as read; room for countmax characters and a zero.
extern char fileline[countmax + 1];

/// What mygets found in the stream.
enum linestatus {
  line_ok,          ///< a line was read; it may be empty
  line_missing,     ///< the list had already ended: there was no line
  line_toolong,     ///< the line holds more than maxchar characters
  line_readerror,   ///< the stream failed; errno says why
  line_badutf8,     ///< a line of a UTF-8 list is not valid UTF-8
  line_badutf16,    ///< a line of a UTF-16 list is not valid UTF-16
  line_unstorable,  ///< a line holds a character that Windows-1252 lacks,
                    ///< in a marked list or converted from a code page;
                    ///< badchar says which
  line_nul,         ///< the line holds a NUL byte (in UTF-16 a NUL code
                    ///< unit), at which Ami Pro's strings would end
  line_utf16nomark  ///< the list's first line reads as UTF-16 without a
                    ///< byte-order mark
};

/// The character that the last line_unstorable refers to.
extern char32_t badchar;

/// The characters stored of the last line that mygets read with line_ok.
extern int linelength;

/// True when the last line that mygets read with line_ok is an unmarked
/// line that is not valid UTF-8, holds bytes above 127 and, no code page
/// being set, was stored byte for byte, as Windows-1252; false after any
/// other call of mygets.
extern bool lineraw;

/*
 * The reader. startlist begins a list file; each mygets then takes its
 * next line.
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
 * never judged. Nothing is allocated.
 */

/// Makes textfile, at its first byte, the list that mygets reads from,
/// forgetting all of the list before it. The code page stays as set.
void startlist(std::FILE *textfile);

/// Sets the code page that unmarked lines that are not UTF-8 are converted
/// from: 437, 850, 858 or 1252, or 0 for none (they are then stored byte
/// for byte, as read), which is how the reader starts. Returns false, with
/// the setting unchanged, for a code page it does not know. The setting
/// holds for every list until it is set again.
bool setcodepage(int codepage);

/// Reads the next line of the list that startlist began on textfile into
/// string, which must have room for maxchar characters and a zero;
/// 0 <= maxchar <= linemax.
///
/// On line_ok string holds the line and a zero, and nothing else of string
/// is touched, so bytes behind the zero keep what they held before. On any
/// other result string's contents are unspecified and the reader is
/// somewhere inside the line.
linestatus mygets(char *string, int maxchar, std::FILE *textfile);

/// Moves past the next line of the list, after its count line, without
/// judging it; *empty says whether the line holds nothing before its end.
/// Returns line_ok, line_missing when the list had already ended (*empty
/// then true), or line_readerror with errno set. Reads as mygets does.
linestatus skipline(std::FILE *textfile, bool *empty);

/// Reads the count at the start of line: the decimal integer after leading
/// white space and one optional sign; whatever follows its digits is
/// ignored, and a number beyond the range of long comes back as LONG_MAX or
/// LONG_MIN. Returns true with the number in *count, or false, leaving
/// *count as it was, when no digit follows the white space and the sign.
bool countparse(const char *line, long *count);

#endif  // TARVIX_MANIFEST_H_
