// Whole files for the fuzz targets, which give the run its table, list and
// journal as files in a scratch folder of their own.
#ifndef TARVIX_FUZZ_FILES_H_
#define TARVIX_FUZZ_FILES_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The bytes of the file at path; none where it cannot be read.
inline std::string slurp(const char *path) {
  std::string bytes;
  if (std::FILE *f = std::fopen(path, "rb")) {
    for (int c; (c = std::getc(f)) != EOF;)
      bytes += static_cast<char>(c);
    std::fclose(f);
  }
  return bytes;
}

// Makes the file at path hold the size bytes at data; aborts where it
// cannot, since the input would then test nothing.
inline void put(const char *path, const uint8_t *data, size_t size) {
  std::FILE *f = std::fopen(path, "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
    std::abort();
}

#endif
