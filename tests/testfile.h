// Scratch streams holding given bytes, for tests of the readers, and the
// bytes of lists in each encoding.
#ifndef TARVIX_TESTS_TESTFILE_H_
#define TARVIX_TESTS_TESTFILE_H_

#include <cstdio>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <process.h>
#endif

// Returns a temporary stream holding bytes, positioned at its start, or
// nullptr. The stream is removed when closed.
inline std::FILE *streamof(const std::string &bytes) {
#if defined(_WIN32)
  // msvcrt's tmpfile gives every process the same names, so that tests
  // that run side by side would share their files: a name of this
  // process's own, with "D" to remove the file when it is closed.
  static int made;
  std::string path = (std::filesystem::temp_directory_path() /
                      ("tarvix-stream-" + std::to_string(_getpid()) + "-" +
                       std::to_string(++made)))
                         .string();
  std::FILE *f = std::fopen(path.c_str(), "w+bD");
#else
  std::FILE *f = std::tmpfile();
#endif
  if (f == nullptr)
    return nullptr;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
      std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

// Returns every byte of f, from its start.
inline std::string contentsof(std::FILE *f) {
  std::string bytes;
  if (std::fseek(f, 0, SEEK_SET) != 0)
    return "(seek failed)";
  for (int c; (c = std::getc(f)) != EOF;)
    bytes += static_cast<char>(c);
  return bytes;
}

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

#endif  // TARVIX_TESTS_TESTFILE_H_
