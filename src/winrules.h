// Windows' rules for a console program, kept free of system calls so that
// they can be tested on any system: how a command line splits into
// arguments, and when the program waits for Enter before it ends.
#ifndef TARVIX_WINRULES_H_
#define TARVIX_WINRULES_H_

/// Splits line, a whole command line as Windows hands it to the program,
/// into arguments by the rules that Microsoft gives for its C runtime's
/// start-up code ("Parsing C command-line arguments"), as MSVCRT.DLL
/// splits the program's narrow arguments:
///
/// - The program's name comes first. It runs to the next blank or tab,
///   or, when it starts with a double quote, to the next double quote; a
///   backslash means nothing in it.
/// - The other arguments are separated by blanks and tabs outside double
///   quotes. A double quote starts or ends a quoted part of an argument
///   and is dropped; two double quotes inside a quoted part give one
///   double quote and end the part.
/// - 2n backslashes before a double quote give n backslashes, and the
///   quote starts or ends a quoted part; 2n+1 backslashes before a double
///   quote give n backslashes and a double quote. Other backslashes stand
///   as they are.
///
/// The line's bytes are taken as UTF-8, or any code page in which these
/// five characters are single bytes that no other character contains.
/// Writes each argument, with a zero after it, into text, which must have
/// room for as many bytes as line holds with its zero, and its address
/// into args, followed by nullptr; args has room for most pointers.
/// Returns the number of arguments, at most most - 1: arguments beyond
/// that are left out.
int splitcommandline(const char *line, char *text, char *args[], int most);

/// Whether the program waits for Enter before it ends, so that a console
/// window that was opened for it alone (as when it is started from
/// Explorer) stays open to be read. processes is the number of processes
/// attached to the console (0 where the system cannot tell), inconsole and
/// outconsole whether standard input and output are that console, and
/// wine whether the system is Wine, where a console started from a Unix
/// terminal also holds this process alone.
bool shouldpause(unsigned long processes, bool inconsole, bool outconsole,
                 bool wine);

#endif  // TARVIX_WINRULES_H_
