// The reader's scans: runs of plain characters copied without a look at
// each, and a line copied out to the caller.
#ifndef TARVIX_LISTFILE_SCAN_H_
#define TARVIX_LISTFILE_SCAN_H_

/*
 * A byte is plain when it is printable ASCII, 20 to 7F; a UTF-16 code
 * unit is plain when it is stored as its own value and is printable:
 * U+0020 to U+007F and U+00A0 to U+00FF. Everything else that the readers
 * must look at (line ends, Ctrl-Z, NUL, what is not ASCII, the stop mark)
 * is not.
 *
 * Where the processor has 16-byte vectors (and keeps the first byte
 * lowest), the scans take 16 bytes or code units at a time through GCC's
 * and clang's vector extensions, and copy them whether plain or not: to
 * a line of its own, whose bytes behind the run do not count yet, or,
 * exactly, to the caller's. Elsewhere, TARVIX.COM included (its 386 has
 * no SSE2), they take one at a time; TARVIX_SCALARSCAN builds those on
 * any processor, for the fuzz target that checks TARVIX.COM's scans.
 */
#if defined(__GNUC__) && (defined(__SSE2__) || defined(__ARM_NEON)) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !defined(TARVIX_SCALARSCAN)
#define TARVIX_VECTORSCAN 1
#endif

/// Copies the n <= linemax bytes of a line at from, the stage, to to, and
/// nothing else.
void copyline(char *to, const char *from, long n);

/// Copies the plain bytes at the start of from to to, but no more than
/// most, and returns how many it copied. Stores nothing else; may read up
/// to 32 bytes beyond the last byte it copies.
int plaincopy(char *to, const unsigned char *from, int most);

/// Copies the plain bytes at the start of from to to, the stage, and
/// returns how many there are, but may stop counting at room + 1 of them.
/// May store up to 16 bytes beyond those it counts, and reads up to 16
/// beyond the first that is not plain.
long plainbytes(char *to, const unsigned char *from, long room);

/// Stores the plain UTF-16 code units at the start of from, big-endian or
/// not, as bytes at to, the stage, and returns how many there are, but may
/// stop counting at room + 1 of them. May store up to 16 bytes beyond those
/// it counts, and reads up to 32 beyond the first unit that is not plain.
template <bool big>
long plainunits(char *to, const unsigned char *from, long room);

/// Returns how many of the n characters at text, from the first, a name of
/// a file on DOS and Windows may hold: up to the first control (below 20)
/// or one of < > " | ? *, or n. Reads only those n.
long namelength(const char *text, long n);

#endif  // TARVIX_LISTFILE_SCAN_H_
