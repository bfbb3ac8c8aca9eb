// Scratch streams holding given bytes, for tests of the readers, and the
// bytes of lists in each encoding (encodings.h).
#ifndef TARVIX_TESTS_TESTFILE_H_
#define TARVIX_TESTS_TESTFILE_H_

#include <cstdio>
#include <filesystem>
#include <string>

#include "encodings.h"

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

#endif  // TARVIX_TESTS_TESTFILE_H_
