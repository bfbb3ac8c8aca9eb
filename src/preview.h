// The dry run's view of a list: each icon's three fields as the table would
// store them, shown in the console's own characters at most 79 columns a
// line. Nothing here reads or writes a file; the judge (judge.h) says what
// in them looks wrong.
#ifndef TARVIX_PREVIEW_H_
#define TARVIX_PREVIEW_H_

/// The most columns that a line of the preview takes.
constexpr int previewwidth = 79;

/// Shows icon number, whose bitmap is on line lineno of the list, with the
/// fields of record as the table would store them (Windows-1252). Prints
/// through platform_print, in
/// the code page that platform_consolecodepage names.
void previewicon(int number, int lineno, const char *record);

/// Shows icon number of the table, its fields as record holds them
/// (Windows-1252), in the layout of previewicon, without lines or
/// warnings.
void showicon(int number, const char *record);

/// Shows a field of a record, text, of size bytes (to its first zero),
/// behind its name, in the layout of previewicon: as the table stores it,
/// in the console of codepage (platform_consolecodepage's), or with
/// codepage 0 as its bytes are, but controls as '?'.
void showfield(const char *name, const char *text, int size, int codepage);

/// Puts into shown (room for 5 bytes) the character that the stored byte
/// b stands for as the console of codepage shows it: in UTF-8 for 65001
/// (where the build's console may take more than a byte a character,
/// TARVIX_CONSOLECHAR), else as its byte in that code page; a control, or a character that the
/// code page lacks, as '?'. Returns the number of bytes put.
int showchar(unsigned char b, int codepage, char *shown);

#endif  // TARVIX_PREVIEW_H_
