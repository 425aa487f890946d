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

// One group of eight 1-bit lines (some possibly absent) as destination bytes: for destination
// row of source pixel q, the byte in column `col`. rows[i] is the line whose pixels become bit
// i of the destination byte (bit 0 = least significant), nullptr for a line outside the strip;
// `present` has the bits of the lines that are in the strip.
struct BitGroup {
  const uint8_t* rows[8];
  uint8_t present;
  bool right;
  size_t col;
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
  // Source bytes 0 .. lineBytes-1 of every line of one 1-bit group into the destination.
  void (*rotate1Group)(uint8_t* image, size_t stride, size_t lineBytes, const BitGroup* g);
};

// The table chosen for the active instruction set.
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
void Rotate1Group(uint8_t* image, size_t stride, size_t lineBytes, const BitGroup* g);
// Source bytes from .. lineBytes-1 of one group.
void Rotate1GroupFrom(uint8_t* image, size_t stride, size_t lineBytes, const BitGroup* g, size_t from);
}  // namespace scalar

namespace sse2 {
void FilterRows(int level, uint8_t* dst, const uint8_t* src, size_t rows, size_t stride, size_t first,
                size_t last, size_t h, bool channel);
void Rotate8(const Placement* p, const uint8_t* strip, uint32_t lines, uint32_t firstLine);
void Rotate1Group(uint8_t* image, size_t stride, size_t lineBytes, const BitGroup* g);
}  // namespace sse2

namespace ssse3 {
void Interleave(uint8_t* dst, const uint8_t* src, size_t count);
void Swap(uint8_t* p, size_t count);
void Rotate24(const Placement* p, const uint8_t* strip, size_t lineBytes, uint32_t lines, uint32_t firstLine);
}  // namespace ssse3

namespace avx2 {
void Hsl(uint8_t* p, size_t pixels, const HslCall* c, int ri);
void Lut1(uint8_t* p, const uint8_t* table, size_t count);
void Lut3(uint8_t* p, const uint8_t* table, size_t count);
}  // namespace avx2

namespace avx512 {
void Lut1(uint8_t* p, const uint8_t* table, size_t count);
void Lut3(uint8_t* p, const uint8_t* table, size_t count);
void Interleave(uint8_t* dst, const uint8_t* src, size_t count);
}  // namespace avx512

}  // namespace hv::kernel
