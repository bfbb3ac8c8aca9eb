// The console: the run's own printf, which every text of the run goes
// through (messages.h holds the texts), the screenful's pause where the
// system makes one, and the check, as the run ends, that what it printed
// was written.
#ifndef TARVIX_OUTPUT_H_
#define TARVIX_OUTPUT_H_

#include <cstdarg>

/*
 * A format is text with these in it, each standing for the next argument
 * in turn, or for the system's word:
 *
 *   %s     a string, printed whole, whatever its length
 *   %d     an int, in decimal
 *   %ld    a long, in decimal
 *   %04X   an unsigned, in hexadecimal capitals, at least four digits
 *   %%     a percent sign
 *   {a|b}  a where options take a dash (Unix), b where they may take a
 *          slash (Windows, DOS: platform_slashoptions); either may hold
 *          the conversions above, and only the one printed takes its
 *          arguments. Braces do not nest.
 *   [a|b]  a where what the text counts is one, b where it is more: for
 *          printvalues given many (every other print takes a); the same
 *          as braces otherwise, and the two do not nest.
 *
 * Nothing else in a format is special: a '|', '}' or ']' outside braces
 * and brackets is printed as it stands.
 */

/// Prints format, with args, to standard output, and writes it out at
/// once, so that it stands before anything that an interrupt writes past
/// the stream (platform_say).
void vshow(const char *format, std::va_list args);
void show(const char *format, ...);

/// Prints format, with its arguments, to standard output's stream, which
/// writes it out when it will (the next show does): for lines of which a
/// run may print many, as the preview's and the judge's.
void print(const char *format, ...);

/// A value that printvalues puts in: a number, for %d, %ld and %04X, or a
/// string, for %s.
struct formatvalue {
  long number;
  const char *text;
};

/// print with the arguments in values, in their order; there a conversion
/// may also name the value that it takes, %2$ld the second, and the
/// conversions after it take the values after that one. many chooses the
/// words in brackets: b of [a|b] where it is true.
void printvalues(const char *format, const formatvalue *values, bool many = false);

/// From now on, where standard output is a console that shows a screenful
/// at a time (DOS, a Windows console), waits for a key after each
/// screenful (platform_pageoutput); elsewhere it changes nothing.
void pageoutput();

/// show with a paragraph, whole lines that belong together: where the
/// output is paged and they would not all fit in what is left of the
/// screenful, they start the next one.
void showparagraph(const char *format);

/// As the run ends: where some of what it printed could not be written (a
/// full disk, a pipe whose reader has gone), says so on the error stream,
/// and, with updated, that the table was updated all the same, and
/// returns true; else says nothing and returns false.
bool saylostoutput(bool updated);

#endif  // TARVIX_OUTPUT_H_
