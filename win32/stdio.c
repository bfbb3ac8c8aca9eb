/*
 * TARVIX.EXE's vsnprintf, from MSVCRT.DLL. MinGW-w64's headers send C++
 * code's vsnprintf to __mingw_vsnprintf, MinGW-w64's own formatting, which
 * Debian builds for the Pentium Pro (it uses CMOV and FCOMI, a 486 has
 * neither) and which brings its floating-point and wide-character
 * conversions along. The program formats only %s, %d, %ld and %04X, which
 * MSVCRT.DLL's _vsnprintf writes the same; this definition takes the place
 * of MinGW-w64's.
 */

#include <stdarg.h>
#include <stdio.h>

/* Formats as vsnprintf does into text, size bytes: at most size - 1 bytes
   of the text, then a null (nothing at all when size is 0). Returns the
   length of the text, or -1 when it was cut short to fit, or when the
   runtime fails it. */
int __cdecl __mingw_vsnprintf(char *__restrict__ text, size_t size,
                              const char *__restrict__ format, va_list args) {
  if (size == 0)
    return -1;
  int length = _vsnprintf(text, size, format, args);
  if (length < 0 || (size_t)length >= size) {
    text[size - 1] = '\0';
    return -1;
  }
  return length;
}
