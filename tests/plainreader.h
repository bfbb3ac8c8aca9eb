// A second list reader, for the tests: the contract of listfile/reader.h's
// startlist, setcodepage and readlistline, written as plainly as it reads, a
// byte or a code unit at a time, over a list held in memory, converting
// through charts of the code pages of its own, not charset.cpp's. The fuzz
// targets reader_fuzz* run it beside the real reader on the same bytes,
// and the unit tests hold both to the same expected lines.
#ifndef TARVIX_TESTS_PLAINREADER_H_
#define TARVIX_TESTS_PLAINREADER_H_

#include "listfile/reader.h"

/// Begins the list of the size bytes at bytes, which must stay as they are
/// while it is read, with unmarked lines that are not UTF-8 converted from
/// codepage (0 for none, else one that setcodepage takes).
void plainstart(const unsigned char *bytes, long size, int codepage);

/// Reads the next line as readlistline does, with the same results.
linestatus plaingets(char *string, int maxchar, lineread *got);

#endif  // TARVIX_TESTS_PLAINREADER_H_
