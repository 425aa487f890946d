// Size arithmetic on values that come from outside (device geometry, application blocks):
// every product or sum that sizes a buffer goes through these, so a wrap is an error, not a
// small allocation.
#pragma once
#include <cstdint>

namespace hv {

// a * b into *out; false when the result does not fit in 32 bits.
inline bool MulU32(uint32_t a, uint32_t b, uint32_t* out) {
  uint64_t r = uint64_t(a) * b;
  if (r > 0xFFFFFFFFull) return false;
  *out = uint32_t(r);
  return true;
}

inline bool AddU32(uint32_t a, uint32_t b, uint32_t* out) {
  uint64_t r = uint64_t(a) + b;
  if (r > 0xFFFFFFFFull) return false;
  *out = uint32_t(r);
  return true;
}

// Clamps v into [lo, hi].
template <class T>
constexpr T Clamp(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace hv
