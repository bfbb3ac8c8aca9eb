// The list file ("manifest"): a count line, then three lines per icon.
#ifndef TARVIX_MANIFEST_H_
#define TARVIX_MANIFEST_H_

#include <cstdio>

/// The longest count line, in characters.
constexpr int countmax = 80;

/// The count line as read; room for countmax characters and a zero.
extern char fileline[countmax + 1];

/// What mygets found in the stream.
enum linestatus {
  line_ok,        ///< a line was read; it may be empty
  line_missing,   ///< the file had already ended: there was no line
  line_toolong,   ///< the line holds more than maxchar characters
  line_readerror  ///< the stream failed; errno says why
};

/// Reads one line of textfile into string, which must have room for
/// maxchar characters and a zero.
///
/// A line ends at a carriage return, a carriage return and line feed, a
/// line feed alone, or the end of the file; its end is consumed and never
/// stored. Every other byte, NUL and Ctrl-Z included, is stored as read.
///
/// On line_ok string holds the line and a zero, and nothing else of string
/// is touched, so bytes behind the zero keep what they held before. On any
/// other result string's contents are unspecified and the stream's position
/// is somewhere inside the line.
linestatus mygets(char *string, int maxchar, std::FILE *textfile);

/// Returns the decimal integer at the start of line, after leading white
/// space and one optional sign; 0 if there are no digits there. Whatever
/// follows the digits is ignored. A number beyond the range of long comes
/// back as LONG_MAX or LONG_MIN.
long countparse(const char *line);

#endif  // TARVIX_MANIFEST_H_
