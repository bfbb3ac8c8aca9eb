// Lines of a list without a byte-order mark: UTF-8 where they are, else
// bytes, stored as read or converted from the code page (setcodepage).
#ifndef TARVIX_LISTFILE_UNMARKED_H_
#define TARVIX_LISTFILE_UNMARKED_H_

#include "listfile/reader.h"

/// Reads the line at listhead of an unmarked list into string as
/// readlistline does, the count line when count; moves listhead behind
/// the line only on line_ok, and puts what else the read gave into *got.
linestatus readunmarked(char *string, int maxchar, bool count, lineread *got);

#endif  // TARVIX_LISTFILE_UNMARKED_H_
