// Argument checks shared by the reference and the production kernels, so that both refuse
// exactly the same calls: every extent is computed without wrapping, also where size_t is 32 bits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace hv::kernel {

// a * b + c, or false when it does not fit in size_t.
inline bool MulAdd(size_t a, size_t b, size_t c, size_t* out) {
  size_t p;
  if (__builtin_mul_overflow(a, b, &p)) return false;
  return !__builtin_add_overflow(p, c, out);
}

// Bytes reached by `count` samples `step` apart: (count-1)*step + 1 (0 for no samples).
inline bool StridedExtent(size_t count, size_t step, size_t* out) {
  if (count == 0) { *out = 0; return true; }
  return MulAdd(count - 1, step, 1, out);
}

// Whether two byte ranges share a byte.
inline bool Overlap(const void* a, size_t aSize, const void* b, size_t bSize) {
  uintptr_t pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
  if (aSize == 0 || bSize == 0) return false;
  return pa < pb + bSize && pb < pa + aSize;
}

inline bool LevelValid(int32_t level) { return level >= -2 && level <= 3 && level != 0; }

// What a sharpen call writes and reads; `work` is false when there is nothing to filter.
struct SharpenExtent {
  bool valid;
  bool work;
  size_t dstBytes;
  size_t srcBytes;
};

// One-byte form: rows of `stride` bytes.
inline SharpenExtent OneByteExtent(int32_t level, size_t dstSize, size_t srcSize, size_t rows,
                                   size_t stride) {
  SharpenExtent e{LevelValid(level), false, 0, 0};
  if (!e.valid || rows < 3 || stride < 3) return e;
  if (!MulAdd(rows, stride, 0, &e.srcBytes) || !MulAdd(rows - 2, stride, 0, &e.dstBytes)) {
    e.valid = false;
    return e;
  }
  e.valid = dstSize >= e.dstBytes && srcSize >= e.srcBytes;
  e.work = e.valid;
  return e;
}

// Three-byte forms: rows of `stride` bytes holding `pixels` 3-byte pixels, the spans ending
// `tail` bytes before the end of the last pixel (2 for one channel, 0 for all three).
inline SharpenExtent ThreeByteExtent(int32_t level, size_t dstSize, size_t srcSize, size_t rows,
                                     size_t pixels, size_t stride, size_t tail) {
  SharpenExtent e{LevelValid(level), false, 0, 0};
  if (!e.valid || rows < 3 || pixels < 3) return e;
  size_t rowPart;
  if (!MulAdd(pixels, 3, 0, &rowPart) || rowPart > stride ||
      !MulAdd(rows - 1, stride, rowPart - tail, &e.srcBytes) ||
      !MulAdd(rows - 3, stride, rowPart - tail, &e.dstBytes)) {
    e.valid = false;
    return e;
  }
  e.valid = dstSize >= e.dstBytes && srcSize >= e.srcBytes;
  e.work = e.valid;
  return e;
}

inline bool HslArgsValid(int32_t hue, int32_t saturation, int32_t lightness) {
  return hue >= 0 && hue < 360 && saturation >= 0 && saturation <= 200 && lightness >= 0 &&
         lightness <= 200;
}

// Pixels HueSatLight converts, or false when the buffer is too short.
inline bool HslPixels(size_t bufferSize, size_t byteCount, size_t rowCount, size_t* pixels) {
  size_t bytes;
  if (!MulAdd(rowCount, byteCount / 3, 0, pixels) || !MulAdd(*pixels, 3, 0, &bytes)) return false;
  return bytes <= bufferSize;
}

}  // namespace hv::kernel
