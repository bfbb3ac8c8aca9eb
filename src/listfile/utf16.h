// Lines of a list marked as UTF-16, little-endian or big-endian.
#ifndef TARVIX_LISTFILE_UTF16_H_
#define TARVIX_LISTFILE_UTF16_H_

#include "listfile/reader.h"

/// Reads the line at listhead into string as readlistline does, as UTF-16,
/// big-endian when big, building it in the stage, as readutf8 reads a
/// marked UTF-8 line, the count line when count; moves listhead behind the
/// line only on line_ok, and puts what else the read gave into *got. The
/// byte order is an argument, not a template's, since the short way reads
/// most lines: TARVIX.COM keeps one copy.
linestatus readutf16(char *string, int maxchar, bool big, bool count, lineread *got);

/// The short way, as quickutf8's: reads a line of plain code units and
/// others that Windows-1252 has, ended by a CR or LF, as readutf16 does;
/// returns line_ok or line_toolong, or goon, with listhead as it was, for
/// any other line.
template <bool big>
int quickutf16(char *string, int maxchar, lineread *got);

#endif  // TARVIX_LISTFILE_UTF16_H_
