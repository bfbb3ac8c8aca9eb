// The judge of a list's icons: what in them is refused, and what is only
// probably not what the list's writer meant, each finding with its line.
// The dry run and the real run call the same judge, icon by icon as they
// read the list and once at its end, so that the two never disagree.
// Every warning fits 79 columns and goes out through platform_print.
#ifndef TARVIX_JUDGE_H_
#define TARVIX_JUDGE_H_

/// Begins judging a list for a table whose count takes in tablecount
/// records (none where it is 0 or less), which read puts into a record
/// buffer by their index from 0, returning true, or false where the table
/// ends before that record (read handles a failure itself). The judge
/// reads them once, at the first icon, and again only to be sure of a
/// record that seems to be one of the list's, or, past the records whose
/// hashes it keeps, for each icon.
void judgestart(int tablecount, bool (*read)(int index, char *record));

/// Judges icon number, whose bitmap is on line lineno, from record, its
/// fields as the table would store them, of lengths[0] to lengths[2]
/// characters (the length of each line's lineread); bit i of rawlines is
/// set when line lineno + i is an unmarked line stored byte for byte (raw
/// in its lineread).
///
/// Returns nullptr when the icon may be added, after printing a warning
/// for each of these, with its line: blanks at a field's start or end, a
/// note behind " <- " as the list-file help screen shows one, a field in
/// double quotes, a bitmap whose name does not end in .bmp and a macro
/// whose file (before any '!') does not end in .smm (case ignored, and
/// judged on the field without its blanks, note and quotes), a line in
/// rawlines, and an icon whose three fields are a record of the table's.
///
/// Returns the refusal's message, without a line end, printing nothing,
/// when the icon's bitmap or macro is empty: an icon cannot work without
/// either. The message stays until the next call.
const char *judgeicon(int number, long lineno, const char *record, const int lengths[3],
                      unsigned rawlines);

/// Warns, once the last icon is read, that lines lines after it, from
/// line firstline on, hold something; says nothing when lines is 0.
void judgeleftover(long firstline, long lines);

#endif  // TARVIX_JUDGE_H_
