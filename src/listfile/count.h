// The list's count line: the longest it may be, where the run keeps it,
// and the number at its start.
#ifndef TARVIX_LISTFILE_COUNT_H_
#define TARVIX_LISTFILE_COUNT_H_

/// The longest count line, in characters.
constexpr int countmax = 80;

/// The count line as read; room for countmax characters and a zero.
extern char fileline[countmax + 1];

/// Reads the count at the start of line: the decimal integer after leading
/// white space and one optional sign; whatever follows its digits is
/// ignored, and a number beyond the range of long comes back as LONG_MAX or
/// LONG_MIN. Returns true with the number in *count, or false, leaving
/// *count as it was, when no digit follows the white space and the sign.
bool countparse(const char *line, long *count);

#endif  // TARVIX_LISTFILE_COUNT_H_
