// The inner loops of the line kernels and rotations, one set per instruction set, and the table
// of function pointers the public kernels call through (filled once by SelectKernels).
//
// Each instruction set's loops live in a file of their own compiled with that set's flags
// (kernels_sse2.cpp, kernels_ssse3.cpp, kernels_avx2.cpp, kernels_avx512.cpp); kernels_scalar.cpp
// holds the plain forms and the tails, built with the flags of the rest of the library. Those
// files see raw pointers only: the public functions have checked every argument first. Nothing
// they share may have external linkage and a body in a header (inline functions, templates,
// member functions defined in a class): the linker keeps one copy of such a function for every
// caller, and it might be the AVX2 one, run on a processor without AVX2.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hv::kernel {

// The settings of one HueSatLight call, already checked.
struct HslCall {
  int hue;                    // 0..359
  int saturation, lightness;  // 0..200, 100 neutral
};

// Where a rotated 8 or 24-bit pixel goes: destination row of source pixel x and column of
// source line k (see PlacementRow / PlacementCol).
struct Placement {
  uint8_t* image;
  size_t stride;        // destination row bytes
  uint32_t pixels;      // source pixels per line
  uint32_t totalLines;
  bool right;
};
static inline size_t PlacementRow(const Placement& p, size_t x) { return p.right ? x : p.pixels - 1 - x; }
static inline size_t PlacementCol(const Placement& p, size_t k) { return p.right ? p.totalLines - 1 - k : k; }

// Up to sixteen neighbouring destination byte columns of a 1-bit rotation, each filled from a
// group of eight source lines (some possibly absent): for the destination row of source pixel
// q, the byte in column col0 + i takes bit b from pixel q of rows[8i + b] (bit 0 = least
// significant), nullptr for a line outside the strip; present[i] has the bits of column i whose
// lines are in the strip, the others keep their value. Column order is memory order, so one
// destination row's bytes of all the columns are written together.
struct BitColumns {
  static constexpr size_t kMax = 16;
  const uint8_t* rows[8 * kMax];
  uint8_t present[kMax];
  size_t count;  // 1 .. kMax
  size_t col0;
  bool right;    // destination row of pixel q: q (right) or 8 * lineBytes - 1 - q
};

struct KernelTable {
  // ApplyLut with samples 1 and 3 bytes apart (other steps are scalar everywhere).
  void (*lut1)(uint8_t* p, const uint8_t* table, size_t count);
  void (*lut3)(uint8_t* p, const uint8_t* table, size_t count);
  // HueSatLight over `pixels` pixels; red at byte ri, blue at 2 - ri.
  void (*hsl)(uint8_t* p, size_t pixels, const HslCall* c, int ri);
  // The sharpen / soften filter over every destination row, positions first .. last, horizontal
  // neighbours h bytes apart; `channel` writes only positions first, first+3, ...
  void (*filterRows)(int level, uint8_t* dst, const uint8_t* src, size_t rows, size_t stride, size_t first,
                     size_t last, size_t h, bool channel);
  void (*interleave)(uint8_t* dst, const uint8_t* src, size_t count);
  void (*swap)(uint8_t* p, size_t count);
  // Rotation of `lines` lines of a strip starting at source line firstLine.
  void (*rotate8)(const Placement* p, const uint8_t* strip, uint32_t lines, uint32_t firstLine);
  void (*rotate24)(const Placement* p, const uint8_t* strip, size_t lineBytes, uint32_t lines, uint32_t firstLine);
  // Source bytes 0 .. lineBytes-1 of the lines of some 1-bit columns into the destination.
  void (*rotate1)(uint8_t* image, size_t stride, size_t lineBytes, const BitColumns* c);
};

// The table chosen for the active path (which set's form serves each entry: kernel_dispatch.cpp).
const KernelTable& Kernels();

namespace scalar {
void Lut1(uint8_t* p, const uint8_t* table, size_t count);
void Lut3(uint8_t* p, const uint8_t* table, size_t count);
void LutStep(uint8_t* p, const uint8_t* table, size_t count, size_t step);
void Histogram(const uint8_t* p, uint32_t* counters, size_t count, size_t step);
void Hsl(uint8_t* p, size_t pixels, const HslCall* c, int ri);
void FilterRows(int level, uint8_t* dst, const uint8_t* src, size_t rows, size_t stride, size_t first,
                size_t last, size_t h, bool channel);
void FilterSpan(int level, uint8_t* out, const uint8_t* up, const uint8_t* own, const uint8_t* down,
                size_t first, size_t last, size_t h, size_t every);
void Interleave(uint8_t* dst, const uint8_t* src, size_t count);
void Swap(uint8_t* p, size_t count);
void Rotate8(const Placement* p, const uint8_t* strip, uint32_t lines, uint32_t firstLine);
void Rotate24(const Placement* p, const uint8_t* strip, size_t lineBytes, uint32_t lines, uint32_t firstLine);
void Rotate1(uint8_t* image, size_t stride, size_t lineBytes, const BitColumns* c);
// Source bytes from .. lineBytes-1 of columns first .. first+n-1 of c.
void Rotate1From(uint8_t* image, size_t stride, size_t lineBytes, const BitColumns* c, size_t first, size_t n,
                 size_t from);
}  // namespace scalar

namespace sse2 {
void FilterRows(int level, uint8_t* dst, const uint8_t* src, size_t rows, size_t stride, size_t first,
                size_t last, size_t h, bool channel);
void Rotate8(const Placement* p, const uint8_t* strip, uint32_t lines, uint32_t firstLine);
void Rotate1(uint8_t* image, size_t stride, size_t lineBytes, const BitColumns* c);
}  // namespace sse2

namespace ssse3 {
void Hsl(uint8_t* p, size_t pixels, const HslCall* c, int ri);
void Interleave(uint8_t* dst, const uint8_t* src, size_t count);
void Swap(uint8_t* p, size_t count);
void Rotate24(const Placement* p, const uint8_t* strip, size_t lineBytes, uint32_t lines, uint32_t firstLine);
}  // namespace ssse3

namespace avx2 {
void Hsl(uint8_t* p, size_t pixels, const HslCall* c, int ri);
void Lut1(uint8_t* p, const uint8_t* table, size_t count);
void Lut3(uint8_t* p, const uint8_t* table, size_t count);
void Rotate1(uint8_t* image, size_t stride, size_t lineBytes, const BitColumns* c);
}  // namespace avx2

namespace avx512 {
void Lut1(uint8_t* p, const uint8_t* table, size_t count);
void Lut3(uint8_t* p, const uint8_t* table, size_t count);
void Hsl(uint8_t* p, size_t pixels, const HslCall* c, int ri);
}  // namespace avx512

}  // namespace hv::kernel
