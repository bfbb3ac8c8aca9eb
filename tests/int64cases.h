// The 64-bit values on which DOSPROBE.COM runs the DOS library's helpers
// for shifts, products, quotients and remainders (DOSPROBE INT64), and
// against which tests/run_dos_test.cpp checks what it printed: signs,
// halves that carry into each other, divisors of one half and of both,
// divisors past 2^63, and shifts by 0, 31, 32 and 63.

#ifndef TARVIX_INT64CASES_H
#define TARVIX_INT64CASES_H

struct int64case {
  unsigned long long n, d;
  int shift;
};

constexpr int64case int64cases[] = {
    {0, 1, 0},
    {1234567890123ULL, 285, 1},
    {0x123456789abcdef0ULL, 512, 31},
    {0x123456789abcdef0ULL, 4096, 32},
    {0xffffffffffffffffULL, 1, 63},
    {0xffffffffffffffffULL, 0xffffffffffffffffULL, 33},
    {0xfedcba9876543210ULL, 0x8000000000000001ULL, 5},
    {0x8000000000000000ULL, 0x7fffffffffffffffULL, 40},
    {0xffffffffffff0000ULL, 0x100000000ULL, 16},
    {0x00000001fffffffeULL, 0xffffffffULL, 2},
    {static_cast<unsigned long long>(-7LL), 2, 1},
    {7, static_cast<unsigned long long>(-2LL), 62},
    {static_cast<unsigned long long>(-7LL), static_cast<unsigned long long>(-2LL), 3},
    {static_cast<unsigned long long>(-1000000000000LL), 285, 47},
    {0x8000000000000000ULL, 3, 32},
};

#endif
