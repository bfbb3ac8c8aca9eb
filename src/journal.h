// TARVIX.JNL, the rollback journal: what an update is about to do to the
// table, kept in the table's folder while the update runs, so that a run
// cut off by a kill or a power cut can be put right by the next one.
//
// A journal names the table as it was before the update by its length
// (oldsize) and its count field's two bytes (oldcount), and says how many
// records (records) the update appends.
#ifndef TARVIX_JOURNAL_H_
#define TARVIX_JOURNAL_H_

/// The name the journal is written under; it is found in any case.
constexpr char journalname[] = "TARVIX.JNL";

/// The journal's length in bytes; its layout is described in journal.cpp.
constexpr int journalsize = 26;

/// Lays a journal out in bytes.
void makejournal(long long oldsize, const unsigned char oldcount[2],
                 int records, unsigned char bytes[journalsize]);

/// Takes a journal of size bytes apart. Returns true when it is whole;
/// false, leaving the outputs unspecified, when it is short, long, or has
/// a wrong magic, version or checksum, as one torn while being written.
bool parsejournal(const unsigned char *bytes, int size, long long *oldsize,
                  unsigned char oldcount[2], int *records);

/// Writes a journal as a new file named journalname and makes it and its
/// folder entry durable. Returns 0, or -1 with errno set and no journal
/// left.
int writejournal(long long oldsize, const unsigned char oldcount[2],
                 int records);

/// Reads the journal name. Returns true when it could be read and is
/// whole (see parsejournal).
bool readjournal(const char *name, long long *oldsize,
                 unsigned char oldcount[2], int *records);

/// What to do about a whole journal, given the table as it is now.
enum settlement {
  settle_drop,     ///< the table is as before or as after the update
  settle_putback,  ///< the table holds part of the update: cut it back
  settle_stale     ///< the table was changed since by something else
};

/// Judges a whole journal against a table of size bytes whose count field
/// holds count, or nullptr when the table is too short to have one.
settlement judgejournal(long long oldsize, const unsigned char oldcount[2],
                        int records, long long size, const unsigned char *count);

#endif  // TARVIX_JOURNAL_H_
