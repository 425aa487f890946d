// The per-pixel line kernels of the image pipeline and the adjustment previews: table lookup,
// histogram, hue/saturation/lightness, the sharpen and soften filters and the byte shufflers.
//
// Every kernel exists twice with the same signature: hv::ref is the plain form that follows the
// arithmetic step by step and is the definition of the result; hv:: is the production form
// (unrolled, table-driven, vector loops of the instruction set chosen at run time, see
// kernel_table.h) and gives the same bytes for every input. Buffers are spans; a kernel touches only the bytes its arguments name and returns 0,
// touching nothing, when the span is too short for them or an argument is outside its range.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace hv {

// Filter levels of the Sharp tool: three sharpen levels and two soften levels.
enum SharpenLevel : int32_t {
  kSoften2 = -2,   // mean of the 3 x 3 neighbourhood
  kSoften1 = -1,   // (c + n/4) / 2
  kSharpen1 = 1,   // c + c/2 - n/8
  kSharpen2 = 2,   // 2c - n/4
  kSharpen3 = 3,   // 2c + c/2 - 3n/8
};

// Byte order flag of HueSatLight: red in the first or in the third byte of each pixel.
constexpr int32_t kRedFirst = 0;
constexpr int32_t kBlueFirst = 1;

// Instruction sets the production kernels may use. The best the processor (and the system, for
// the wider registers) offers is chosen once, by SelectKernels at library attach or else at the
// first kernel call; LimitKernelIsa caps it and chooses again (tests and benchmarks run every
// path on one machine). kIsaAvx512Vbmi: AVX-512 F + BW + VBMI.
enum KernelIsa : int32_t { kIsaScalar = 0, kIsaSse2 = 1, kIsaSsse3 = 2, kIsaAvx2 = 3, kIsaAvx512Vbmi = 4 };
KernelIsa DetectedKernelIsa();
KernelIsa ActiveKernelIsa();
// Both are safe from any thread: every path's table is constant and the choice is one pointer.
void SelectKernels();                // active = min(cap, detected)
void LimitKernelIsa(KernelIsa cap);  // sets the cap (kIsaAvx512Vbmi: none) and selects again
const char* KernelIsaName(KernelIsa isa);

// The kernels whose inner loop comes in a form per instruction set, and which set's form serves
// one on a path: the path's own set or a lower one, whichever measured faster for that kernel
// (kIsaScalar for an unknown entry or path).
enum KernelEntry : int32_t {
  kEntryLut1, kEntryLut3, kEntryHsl, kEntryFilterRows, kEntryInterleave, kEntrySwap,
  kEntryRotate8, kEntryRotate24, kEntryRotate1, kEntryCount
};
KernelIsa KernelFormIsa(KernelEntry entry, KernelIsa path);

namespace ref {
int ApplyLut(std::span<uint8_t> buffer, std::span<const uint8_t, 256> table, size_t count, size_t step);
int CountHistogram(std::span<const uint8_t> buffer, std::span<uint32_t, 256> counters, size_t count,
                   size_t step);
int HueSatLight(std::span<uint8_t> buffer, size_t byteCount, size_t rowCount, int32_t hue,
                int32_t saturation, int32_t lightness, int32_t order);
int SharpenOneByte(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                   size_t stride);
int SharpenThreeByte(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                     size_t pixels, size_t stride);
int SharpenPixels(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                  size_t pixels, size_t stride);
int InterleavePlane(std::span<uint8_t> dst, std::span<const uint8_t> src, size_t count);
int PadRows(std::span<uint8_t> buffer, size_t rowBytes, size_t padBytes, size_t rows);
int SwapRedBlue(std::span<uint8_t> buffer, size_t count);
}  // namespace ref

// buffer[i*step] = table[buffer[i*step]] for i < count. Needs (count-1)*step + 1 bytes, step >= 1.
int ApplyLut(std::span<uint8_t> buffer, std::span<const uint8_t, 256> table, size_t count, size_t step);

// counters[buffer[i*step]] += 1 for i < count; the counters are plain little-endian 32-bit
// counts (low word first), so a count passes 65535 without loss. Needs (count-1)*step + 1 bytes.
int CountHistogram(std::span<const uint8_t> buffer, std::span<uint32_t, 256> counters, size_t count,
                   size_t step);

// Rotates the hue by `hue` degrees (0..359), scales the saturation (0..200, 100 neutral) and the
// lightness (0..200, 100 neutral) of rowCount * (byteCount / 3) consecutive 3-byte pixels in
// place; `order` is kRedFirst or non-zero for blue first.
int HueSatLight(std::span<uint8_t> buffer, size_t byteCount, size_t rowCount, int32_t hue,
                int32_t saturation, int32_t lightness, int32_t order);

// Sharpen / soften, one-byte form: src holds `rows` rows of `stride` bytes; destination row i
// (i = 0 .. rows-3) is filtered from source rows i, i+1, i+2 and stands for source row i+1.
// Bytes 1 .. stride-2 of each destination row are written; for the sharpen levels a result
// outside 0..255 leaves the destination byte as it was. src needs rows*stride bytes, dst
// (rows-2)*stride; they must not overlap. Fewer than 3 rows or bytes write nothing.
int SharpenOneByte(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                   size_t stride);

// Three-byte form: one channel of 3-byte pixels (the spans start at the channel's byte),
// positions 1 .. pixels-2 at bytes 3x, neighbours 3 bytes apart horizontally and `stride`
// vertically. src needs (rows-1)*stride + 3*pixels - 2 bytes, dst (rows-3)*stride + 3*pixels - 2.
int SharpenThreeByte(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                     size_t pixels, size_t stride);

// The three channels at once: the same bytes as SharpenThreeByte at offsets 0, 1 and 2 (which
// is how band processing filters colour lines), in one pass. src needs (rows-1)*stride +
// 3*pixels bytes, dst (rows-3)*stride + 3*pixels.
int SharpenPixels(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                  size_t pixels, size_t stride);

// dst[3i] = src[i] for i < count (one plane into every third byte); dst needs 3*count - 2 bytes.
int InterleavePlane(std::span<uint8_t> dst, std::span<const uint8_t> src, size_t count);

// Widens `rows` packed rows of rowBytes bytes in place to rows of rowBytes + padBytes bytes,
// each ending in padBytes zeros. buffer needs rows * (rowBytes + padBytes) bytes.
int PadRows(std::span<uint8_t> buffer, size_t rowBytes, size_t padBytes, size_t rows);

// Swaps bytes 0 and 2 of each of `count` consecutive 3-byte pixels.
int SwapRedBlue(std::span<uint8_t> buffer, size_t count);

}  // namespace hv
