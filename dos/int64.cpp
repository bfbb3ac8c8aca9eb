// The helper that the compiler calls for 64-bit products on a 386, written
// with 32-bit halves; the shifts and quotients are in int64.S.

namespace {
using u32 = unsigned int;
using u64 = unsigned long long;

u32 low(u64 v) { return static_cast<u32>(v); }
u32 high(u64 v) { return static_cast<u32>(v >> 32); }
u64 join(u32 hi, u32 lo) { return static_cast<u64>(hi) << 32 | lo; }

}  // namespace

extern "C" {

// In C's convention, as the compiler calls it (-mrtd would have it take
// b off the stack itself).
__attribute__((cdecl)) u64 __muldi3(u64 a, u64 b) {
  u64 product = static_cast<u64>(low(a)) * low(b);
  return product + join(low(a) * high(b) + high(a) * low(b), 0);
}

}  // extern "C"
