// Lines read as UTF-8: those of a list marked as UTF-8, and the unmarked
// lines that turn out to be UTF-8 (ASCII among them).
#ifndef TARVIX_LISTFILE_UTF8_H_
#define TARVIX_LISTFILE_UTF8_H_

#include "listfile/reader.h"

/// How readutf8 takes a line.
enum strictness {
  strict,    ///< a marked line: the first fault ends the read
  lenient,   ///< a marked count line: what cannot be stored becomes SUB
  tentative  ///< an unmarked line: line_badutf8 for any line it cannot
             ///< convert, Windows-1252 lacking a character included, and
             ///< a NUL refused only once the line's length is known
};

/// Reads the line at listhead into string as readlistline does, as UTF-8,
/// building it in the stage; moves listhead behind the line only on
/// line_ok, and puts what else the read gave into *got.
linestatus readutf8(char *string, int maxchar, strictness how, lineread *got);

/// The short way: reads the line at listhead as readutf8 does a strict one
/// when it holds plain characters and a few others that Windows-1252 has,
/// in their commonest forms, and ends at a CR or LF: returns line_ok, or
/// line_toolong for a line of more than maxchar characters. Returns goon,
/// with listhead as it was, for a line that holds anything else. A line
/// that is UTF-8 all through, and all of whose characters Windows-1252
/// has, is converted in either kind of list, so that it serves unmarked
/// lines as well.
int quickutf8(char *string, int maxchar, lineread *got);

#endif  // TARVIX_LISTFILE_UTF8_H_
