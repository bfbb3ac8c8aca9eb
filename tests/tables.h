// Made-up tables and the journals that runs on them write, for the tests
// of the update and the journal.
#ifndef TARVIX_TESTS_TABLES_H_
#define TARVIX_TESTS_TABLES_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "icontable.h"
#include "journal.h"

// Whether got is want, said briefly where it is not: the lengths, the
// first byte that differs, and the count fields.
inline testing::AssertionResult same(const std::string &got, const std::string &want) {
  if (got == want)
    return testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at])
    at++;
  auto count = [](const std::string &t) {
    return t.size() < 8 ? std::string("none")
                        : std::to_string(static_cast<unsigned char>(t[6]) |
                                         static_cast<unsigned char>(t[7]) << 8);
  };
  return testing::AssertionFailure()
         << got.size() << " bytes where " << want.size() << " were due, the first difference at "
         << at << ", count " << count(got) << " where " << count(want) << " was due";
}

// A table of size bytes, at least 8, whose count field holds count, and
// whose other bytes are told apart by their places.
inline std::string sizedtable(int count, size_t size) {
  std::string t(size, '\0');
  for (size_t i = 0; i < size; i++)
    t[i] = static_cast<char>(i * 7 + i / 251 + 1);
  t.replace(0, 6, "DEMO\x01\x00", 6);
  unsigned char field[2];
  countbytes(count, field);
  t[6] = static_cast<char>(field[0]);
  t[7] = static_cast<char>(field[1]);
  return t;
}

// table with count in its count field.
inline std::string withcount(std::string table, int count) {
  unsigned char field[2];
  countbytes(count, field);
  table[6] = static_cast<char>(field[0]);
  table[7] = static_cast<char>(field[1]);
  return table;
}

// bytes with the 512-byte sector from at (or what of it they hold) garbled.
inline std::string garbled(std::string bytes, size_t at) {
  std::string sector = bytes.substr(at, 512);
  for (char &c : sector)
    c = static_cast<char>(c ^ 0x5a);
  return bytes.replace(at, sector.size(), sector);
}

// bytes with the one at at changed.
inline std::string flipped(std::string bytes, size_t at) {
  bytes.replace(at, 1, 1, static_cast<char>(bytes.at(at) ^ 0x40));
  return bytes;
}

// bytes followed by their CRC-32, low byte first, as a journal ends.
inline std::string withcrc(std::string bytes) {
  unsigned long crc = 0xffffffffUL;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int bit = 0; bit < 8; bit++)
      crc = (crc >> 1) ^ (0xedb88320UL & (0UL - (crc & 1)));
  }
  crc = ~crc & 0xffffffffUL;
  for (int i = 0; i < 4; i++)
    bytes += static_cast<char>(crc >> (8 * i) & 0xff);
  return bytes;
}

// The header of a journal, as journal.cpp lays it out: the magic, version,
// the old length, the count field of the table old, and records.
inline std::string journalhead(int version, const std::string &old, int records) {
  std::string j("TARVIXJ\x1a", 8);
  j += static_cast<char>(version);
  j += '\0';
  unsigned long long size = old.size();
  for (int i = 0; i < 8; i++)
    j += static_cast<char>(size >> (8 * i) & 0xff);
  j += (old + std::string(8, '\0')).substr(6, 2);  // a count field even in a short one
  j += static_cast<char>(records & 0xff);
  j += static_cast<char>(records >> 8 & 0xff);
  return j;
}

// The journal that a run writes before it appends records records to a
// table of old's bytes whose identity (platform_identity) is identity,
// laid out here afresh from its description in journal.cpp, apart from
// the code that writes it (makeheader, savedblocks): the header, the kind
// of update (1, appending) and the identity, the count's block (the
// table's first 4096 bytes, or all of a shorter one), the old end's block
// (from the old length rounded down to 4096, unless that is 0), the
// checksum. Without an identity, in the layout before it, version 2,
// which named no table and went from the header straight to the blocks.
inline std::string makejournalfor(const std::string &old, int records,
                                  const std::string &identity = "") {
  const size_t block = 4096;
  const size_t endat = old.size() / block * block;
  std::string head = journalhead(identity.empty() ? 2 : 3, old, records);
  if (!identity.empty())
    head += std::string("\x01\x00", 2) + identity;
  return withcrc(head + old.substr(0, block) + (endat == 0 ? "" : old.substr(endat)));
}

// The journal of a run that takes records records off the end of a table
// of old's bytes whose identity is identity, laid out afresh: the header
// with kind 2, the count's block, and the block of the new end (from the
// new length rounded down to 4096, unless that is 0), the checksum.
inline std::string makeremovaljournalfor(const std::string &old, int records,
                                         const std::string &identity) {
  const size_t block = 4096;
  const size_t end = old.size() - static_cast<size_t>(records) * 285;
  const size_t endat = end / block * block;
  std::string head = journalhead(3, old, records) + std::string("\x02\x00", 2) + identity;
  return withcrc(head + old.substr(0, block) +
                 (endat == 0 ? "" : old.substr(endat, end - endat)));
}

// The journal that Tarvix 1.0 wrote for the same: 26 bytes, no blocks.
inline std::string makeoldjournalfor(const std::string &old, int records) {
  return withcrc(journalhead(1, old, records));
}

// The bytes of the file name in tests/data, which hold what released
// builds wrote; none where it cannot be read.
inline std::string testdata(const std::string &name) {
  std::string bytes;
  if (std::FILE *f = std::fopen((TARVIX_TESTDATA "/" + name).c_str(), "rb")) {
    for (int c; (c = std::getc(f)) != EOF;)
      bytes += static_cast<char>(c);
    std::fclose(f);
  }
  return bytes;
}

#endif  // TARVIX_TESTS_TABLES_H_
