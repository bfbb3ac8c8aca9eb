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
  line_missing,     ///< the file had already ended: there was no line
  line_toolong,     ///< the line holds more than maxchar characters
  line_readerror,   ///< the stream failed; errno says why
  line_badutf8,     ///< a line of a UTF-8 list is not valid UTF-8
  line_badutf16,    ///< a line of a UTF-16 list is not valid UTF-16
  line_unstorable   ///< a line of a marked list holds a character that
                    ///< Windows-1252 lacks; badchar says which
};

/// The character that the last line_unstorable refers to.
extern char32_t badchar;

/*
 * The reader. startlist begins a list file; each mygets then takes its
 * next line.
 *
 * Encoding. The list's first bytes choose its encoding once: EF BB BF is
 * UTF-8, FF FE UTF-16 little-endian, FE FF UTF-16 big-endian. The mark is
 * skipped; it is never stored or counted. A list without one is bytes.
 *
 * Lines. A line ends at a carriage return, a carriage return and line
 * feed, a line feed alone, or the end of the file; in UTF-16 these are the
 * code units 13 and 10. The line's end is consumed and never stored.
 *
 * What is stored is Windows-1252 text, and maxchar counts its characters:
 *
 * - A line of a marked list is decoded strictly. The first fault met from
 *   its start ends the read: a sequence that is not valid (line_badutf8,
 *   line_badutf16), a character that Windows-1252 lacks (line_unstorable),
 *   or the character after the first maxchar, whatever it is
 *   (line_toolong). Without a fault every character is stored as its
 *   Windows-1252 byte.
 * - A line of an unmarked list is stored as read when its bytes are all
 *   below 128, converted when it is valid UTF-8 and Windows-1252 has all
 *   its characters, and otherwise stored byte for byte as read, each byte
 *   one character. It is never refused for its encoding.
 * - The first line after startlist is the count line. In a marked list it
 *   is never refused for its encoding either: each character that
 *   Windows-1252 lacks, and each byte or code unit that is not part of a
 *   valid sequence, is stored as one byte 26 (SUB).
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
/// forgetting all of the list before it.
void startlist(std::FILE *textfile);

/// Reads the next line of the list that startlist began on textfile into
/// string, which must have room for maxchar characters and a zero;
/// 0 <= maxchar <= linemax.
///
/// On line_ok string holds the line and a zero, and nothing else of string
/// is touched, so bytes behind the zero keep what they held before. On any
/// other result string's contents are unspecified and the reader is
/// somewhere inside the line.
linestatus mygets(char *string, int maxchar, std::FILE *textfile);

/// Returns the decimal integer at the start of line, after leading white
/// space and one optional sign; 0 if there are no digits there. Whatever
/// follows the digits is ignored. A number beyond the range of long comes
/// back as LONG_MAX or LONG_MIN.
long countparse(const char *line);

#endif  // TARVIX_MANIFEST_H_
