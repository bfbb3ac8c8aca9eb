// The bytes of lists in each encoding: UTF-8's byte-order mark, and text in
// UTF-16 either way round behind its mark.
#ifndef TARVIX_TESTS_ENCODINGS_H_
#define TARVIX_TESTS_ENCODINGS_H_

#include <string>

// The byte-order mark of UTF-8.
inline const std::string utf8mark = "\xef\xbb\xbf";

// text in UTF-16 behind its byte-order mark, big-endian or little-endian.
inline std::string utf16(const std::u16string &text, bool big) {
  std::string bytes = big ? "\xfe\xff" : "\xff\xfe";
  for (char16_t unit : text) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xff);
    bytes += big ? high : low;
    bytes += big ? low : high;
  }
  return bytes;
}
inline std::string le(const std::u16string &text) { return utf16(text, false); }
inline std::string be(const std::u16string &text) { return utf16(text, true); }

#endif  // TARVIX_TESTS_ENCODINGS_H_
