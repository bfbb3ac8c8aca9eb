// The helpers that the compiler calls for 64-bit shifts, products and
// quotients on a 386, written with 32-bit halves (shifts by 32 are taken
// apart by the compiler without a call).

namespace {
using u32 = unsigned int;
using u64 = unsigned long long;

u32 low(u64 v) { return static_cast<u32>(v); }
u32 high(u64 v) { return static_cast<u32>(v >> 32); }
u64 join(u32 hi, u32 lo) { return static_cast<u64>(hi) << 32 | lo; }

// The quotient of n by d (not 0), with the remainder in *rest: one bit
// at a time.
u64 divide(u64 n, u64 d, u64 *rest) {
  u64 q = 0, r = 0;
  for (int bit = 63; bit >= 0; bit--) {
    r = join(high(r) << 1 | low(r) >> 31, low(r) << 1);
    u32 top = bit >= 32 ? high(n) >> (bit - 32) : low(n) >> bit;
    r |= top & 1;
    if (r >= d) {
      r -= d;
      if (bit >= 32)
        q |= join(1U << (bit - 32), 0);
      else
        q |= 1U << bit;
    }
  }
  *rest = r;
  return q;
}

u64 magnitude(long long v) { return v < 0 ? 0 - static_cast<u64>(v) : static_cast<u64>(v); }
}  // namespace

extern "C" {

u64 __ashldi3(u64 v, int n) {
  if (n == 0)
    return v;
  if (n >= 32)
    return join(low(v) << (n - 32), 0);
  return join(high(v) << n | low(v) >> (32 - n), low(v) << n);
}

u64 __lshrdi3(u64 v, int n) {
  if (n == 0)
    return v;
  if (n >= 32)
    return join(0, high(v) >> (n - 32));
  return join(high(v) >> n, low(v) >> n | high(v) << (32 - n));
}

long long __ashrdi3(long long v, int n) {
  u64 bits = __lshrdi3(static_cast<u64>(v), n);
  if (v < 0 && n > 0)
    bits |= __ashldi3(~0ULL, 64 - n);
  return static_cast<long long>(bits);
}

u64 __muldi3(u64 a, u64 b) {
  u64 product = static_cast<u64>(low(a)) * low(b);
  return product + join(low(a) * high(b) + high(a) * low(b), 0);
}

u64 __udivdi3(u64 n, u64 d) {
  u64 rest;
  return divide(n, d, &rest);
}

u64 __umoddi3(u64 n, u64 d) {
  u64 rest;
  divide(n, d, &rest);
  return rest;
}

}  // extern "C"

namespace {
// The signed quotient of n by d, or with remainder its remainder, both
// rounded toward zero as C has them.
long long signeddivide(long long n, long long d, bool remainder) {
  u64 rest;
  u64 q = divide(magnitude(n), magnitude(d), &rest);
  bool negative = remainder ? n < 0 : (n < 0) != (d < 0);
  u64 value = remainder ? rest : q;
  return static_cast<long long>(negative ? 0 - value : value);
}
}  // namespace

extern "C" {

long long __divdi3(long long n, long long d) { return signeddivide(n, d, false); }

long long __moddi3(long long n, long long d) { return signeddivide(n, d, true); }
}
