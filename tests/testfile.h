// A scratch stream holding given bytes, for tests of the readers.
#ifndef TARVIX_TESTS_TESTFILE_H_
#define TARVIX_TESTS_TESTFILE_H_

#include <cstdio>
#include <string>

// Returns a temporary stream holding bytes, positioned at its start, or
// nullptr. The stream is removed when closed.
inline std::FILE *streamof(const std::string &bytes) {
  std::FILE *f = std::tmpfile();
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
