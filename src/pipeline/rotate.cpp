// Production rotation: blocked transposition. 8-bit strips go through 8 x 16 and 4 x 16 byte
// transposes (SSE2), 24-bit strips through 4 x 4 pixel transposes (SSSE3), 1-bit strips through
// an 8 x 16 byte transpose whose bit planes movemask peels off; short remainders are scalar.
#include <algorithm>
#include <cstring>

#include "pipeline/line_kernels.h"
#include "pipeline/rotate.h"
#include "pipeline/simd.h"

namespace hv {
namespace {

// Where a rotated pixel goes: destination row of source pixel x and column of source line k.
struct Placement {
  uint8_t* image;
  size_t stride;        // destination row bytes
  uint32_t pixels;      // source pixels per line (8 and 24 bit)
  uint32_t totalLines;
  bool right;
  size_t Row(size_t x) const { return right ? x : pixels - 1 - x; }
  size_t Col(size_t k) const { return right ? totalLines - 1 - k : k; }
};

// ---- 8 and 24 bits per pixel, scalar ----

void PlaceScalar(const Placement& p, const uint8_t* line, uint32_t k, size_t bytesPerPixel) {
  size_t col = p.Col(k) * bytesPerPixel;
  for (uint32_t x = 0; x < p.pixels; ++x) {
    uint8_t* d = p.image + p.Row(x) * p.stride + col;
    const uint8_t* s = line + size_t(x) * bytesPerPixel;
    for (size_t c = 0; c < bytesPerPixel; ++c) d[c] = s[c];
  }
}

#if HV_SSE2

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreLow8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline void StoreHigh8(uint8_t* p, __m128i v) { StoreLow8(p, _mm_unpackhi_epi64(v, v)); }
inline void Store4(uint8_t* p, __m128i v) {
  int32_t w = _mm_cvtsi128_si32(v);
  std::memcpy(p, &w, 4);
}

// Eight rows of 16 bytes into out[m] = columns 2m (low half) and 2m+1 (high half), each the
// eight row bytes in row order.
inline void Transpose8x16(const __m128i r[8], __m128i out[8]) {
  __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpackhi_epi8(r[0], r[1]);
  __m128i a2 = _mm_unpacklo_epi8(r[2], r[3]), a3 = _mm_unpackhi_epi8(r[2], r[3]);
  __m128i a4 = _mm_unpacklo_epi8(r[4], r[5]), a5 = _mm_unpackhi_epi8(r[4], r[5]);
  __m128i a6 = _mm_unpacklo_epi8(r[6], r[7]), a7 = _mm_unpackhi_epi8(r[6], r[7]);
  __m128i b0 = _mm_unpacklo_epi16(a0, a2), b1 = _mm_unpackhi_epi16(a0, a2);
  __m128i b2 = _mm_unpacklo_epi16(a1, a3), b3 = _mm_unpackhi_epi16(a1, a3);
  __m128i b4 = _mm_unpacklo_epi16(a4, a6), b5 = _mm_unpackhi_epi16(a4, a6);
  __m128i b6 = _mm_unpacklo_epi16(a5, a7), b7 = _mm_unpackhi_epi16(a5, a7);
  out[0] = _mm_unpacklo_epi32(b0, b4);
  out[1] = _mm_unpackhi_epi32(b0, b4);
  out[2] = _mm_unpacklo_epi32(b1, b5);
  out[3] = _mm_unpackhi_epi32(b1, b5);
  out[4] = _mm_unpacklo_epi32(b2, b6);
  out[5] = _mm_unpackhi_epi32(b2, b6);
  out[6] = _mm_unpacklo_epi32(b3, b7);
  out[7] = _mm_unpackhi_epi32(b3, b7);
}

// Lines first .. first+n-1 of the strip as the rows of a block, in destination column order
// (reversed for a right rotation); returns the source line of the block's first column.
inline uint32_t BlockLines(const uint8_t* strip, size_t lineBytes, uint32_t first, uint32_t n,
                           bool right, const uint8_t** rows) {
  for (uint32_t i = 0; i < n; ++i)
    rows[i] = strip + size_t(right ? first + n - 1 - i : first + i) * lineBytes;
  return right ? first + n - 1 : first;
}

// Source columns are taken in chunks, and within a chunk every line of the strip, so that a tall
// strip fills whole cache lines of each destination row before moving on (and touches few
// pages at a time); a short strip is just one pass per chunk.
constexpr size_t kChunkPixels = 64;

// 8-bit: eight lines at a time, then four, then one.
void Rotate8(const Placement& p, const uint8_t* strip, uint32_t lines, uint32_t firstLine) {
  const size_t B = p.pixels;
  for (size_t x0 = 0; x0 < B; x0 += kChunkPixels) {
    const size_t x1 = std::min(B, x0 + kChunkPixels);
    uint32_t l = 0;
    for (; l + 8 <= lines; l += 8) {
      const uint8_t* rows[8];
      uint32_t kCol = firstLine + BlockLines(strip, B, l, 8, p.right, rows);
      uint8_t* col = p.image + p.Col(kCol);
      size_t x = x0;
      for (; x + 16 <= x1; x += 16) {
        __m128i r[8], t[8];
        for (int i = 0; i < 8; ++i) r[i] = Load16(rows[i] + x);
        Transpose8x16(r, t);
        for (int m = 0; m < 8; ++m) {
          StoreLow8(col + p.Row(x + 2 * m) * p.stride, t[m]);
          StoreHigh8(col + p.Row(x + 2 * m + 1) * p.stride, t[m]);
        }
      }
      for (; x < x1; ++x) {
        uint8_t* d = col + p.Row(x) * p.stride;
        for (int i = 0; i < 8; ++i) d[i] = rows[i][x];
      }
    }
    for (; l + 4 <= lines; l += 4) {
      const uint8_t* rows[4];
      uint32_t kCol = firstLine + BlockLines(strip, B, l, 4, p.right, rows);
      uint8_t* col = p.image + p.Col(kCol);
      size_t x = x0;
      for (; x + 16 <= x1; x += 16) {
        __m128i r0 = Load16(rows[0] + x), r1 = Load16(rows[1] + x);
        __m128i r2 = Load16(rows[2] + x), r3 = Load16(rows[3] + x);
        __m128i a0 = _mm_unpacklo_epi8(r0, r1), a1 = _mm_unpackhi_epi8(r0, r1);
        __m128i a2 = _mm_unpacklo_epi8(r2, r3), a3 = _mm_unpackhi_epi8(r2, r3);
        __m128i b[4] = {_mm_unpacklo_epi16(a0, a2), _mm_unpackhi_epi16(a0, a2),
                        _mm_unpacklo_epi16(a1, a3), _mm_unpackhi_epi16(a1, a3)};
        for (int m = 0; m < 4; ++m) {
          __m128i v = b[m];
          for (int q = 0; q < 4; ++q) {
            Store4(col + p.Row(x + 4 * m + q) * p.stride, v);
            v = _mm_srli_si128(v, 4);
          }
        }
      }
      for (; x < x1; ++x) {
        uint8_t* d = col + p.Row(x) * p.stride;
        for (int i = 0; i < 4; ++i) d[i] = rows[i][x];
      }
    }
    for (; l < lines; ++l) {
      const uint8_t* line = strip + size_t(l) * B;
      size_t c = p.Col(firstLine + l);
      for (size_t x = x0; x < x1; ++x) p.image[p.Row(x) * p.stride + c] = line[x];
    }
  }
}

// 24-bit: four lines by four pixels at a time through 32-bit lanes.
HV_TARGET_SSSE3 void Rotate24Ssse3(const Placement& p, const uint8_t* strip, size_t lineBytes,
                                   uint32_t lines, uint32_t firstLine) {
  const __m128i expand = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
  const size_t P = p.pixels;
  for (size_t x0 = 0; x0 < P; x0 += kChunkPixels / 2) {
    const size_t x1 = std::min(P, x0 + kChunkPixels / 2);
    uint32_t l = 0;
    for (; l + 4 <= lines; l += 4) {
      const uint8_t* rows[4];
      uint32_t kCol = firstLine + BlockLines(strip, lineBytes, l, 4, p.right, rows);
      uint8_t* col = p.image + 3 * p.Col(kCol);
      size_t x = x0;
      for (; x + 4 <= x1; x += 4) {
        __m128i e[4];
        for (int i = 0; i < 4; ++i) {
          // Exactly the twelve bytes of the four pixels.
          const uint8_t* s = rows[i] + 3 * x;
          int32_t tail;
          std::memcpy(&tail, s + 8, 4);
          __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)),
                                         _mm_cvtsi32_si128(tail));
          e[i] = _mm_shuffle_epi8(v, expand);
        }
        __m128i t0 = _mm_unpacklo_epi32(e[0], e[1]), t1 = _mm_unpacklo_epi32(e[2], e[3]);
        __m128i t2 = _mm_unpackhi_epi32(e[0], e[1]), t3 = _mm_unpackhi_epi32(e[2], e[3]);
        __m128i o[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                        _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
        for (int q = 0; q < 4; ++q) {
          __m128i v = _mm_shuffle_epi8(o[q], pack);
          uint8_t* d = col + p.Row(x + q) * p.stride;
          StoreLow8(d, v);
          Store4(d + 8, _mm_srli_si128(v, 8));
        }
      }
      for (; x < x1; ++x) {
        uint8_t* d = col + p.Row(x) * p.stride;
        for (int i = 0; i < 4; ++i) std::memcpy(d + 3 * i, rows[i] + 3 * x, 3);
      }
    }
    for (; l < lines; ++l) {
      const uint8_t* line = strip + size_t(l) * lineBytes;
      size_t c = 3 * p.Col(firstLine + l);
      for (size_t x = x0; x < x1; ++x) std::memcpy(p.image + p.Row(x) * p.stride + c, line + 3 * x, 3);
    }
  }
}

#endif  // HV_SSE2

// ---- 1 bit per pixel ----

// One group of eight lines (some possibly absent) as destination bytes: for destination row
// of source pixel q, the byte in column `col`; `lineBit[i]` is the bit that line i of the group
// takes (i for right, 7-i for left); `present` has those bits of the lines in this strip.
struct BitGroup {
  const uint8_t* rows[8];  // nullptr for a line outside the strip
  uint8_t present;
  bool right;
  size_t col;
};

inline void PutBits(uint8_t* image, size_t stride, size_t rowsTotal, const BitGroup& g, size_t q,
                    uint8_t v) {
  size_t row = g.right ? q : rowsTotal - 1 - q;
  uint8_t* d = image + row * stride + g.col;
  *d = g.present == 0xFF ? v : uint8_t((*d & ~g.present) | (v & g.present));
}

// Source byte x of every line of the group into its eight destination bytes.
inline void GroupByteScalar(uint8_t* image, size_t stride, size_t rowsTotal, const BitGroup& g, size_t x) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = g.rows[i] ? g.rows[i][x] : 0;
  for (int j = 0; j < 8; ++j) {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
      int bit = g.right ? i : 7 - i;
      v = uint8_t(v | (((b[i] >> (7 - j)) & 1) << bit));
    }
    PutBits(image, stride, rowsTotal, g, 8 * x + j, v);
  }
}

void RotateGroup1(uint8_t* image, size_t stride, size_t lineBytes, const BitGroup& g, bool simd) {
  const size_t rowsTotal = lineBytes * 8;
  size_t x = 0;
#if HV_SSE2
  if (simd) {
    for (; x + 16 <= lineBytes; x += 16) {
      // Rows in the order of their destination bits, so that movemask's bit i is line bit i.
      __m128i r[8], t[8];
      for (int b = 0; b < 8; ++b) {
        const uint8_t* row = g.rows[g.right ? b : 7 - b];
        r[b] = row ? Load16(row + x) : _mm_setzero_si128();
      }
      Transpose8x16(r, t);
      for (int m = 0; m < 8; ++m) {
        __m128i v = t[m];
        size_t q = 8 * (x + 2 * m);
        for (int j = 0; j < 8; ++j) {
          int bits = _mm_movemask_epi8(v);
          PutBits(image, stride, rowsTotal, g, q + j, uint8_t(bits));
          PutBits(image, stride, rowsTotal, g, q + 8 + j, uint8_t(bits >> 8));
          v = _mm_add_epi8(v, v);
        }
      }
    }
  }
#endif
  for (; x < lineBytes; ++x) GroupByteScalar(image, stride, rowsTotal, g, x);
}

void Rotate1(uint8_t* image, const RotatedShape& shape, uint32_t totalLines, const uint8_t* strip,
             size_t lineBytes, uint32_t lines, uint32_t firstLine, bool right, bool simd) {
  // Right: line k sits at padded position k + pad (pad = 8C - T) and fills byte column
  // C-1-group; left: position k, byte column = group.
  const int64_t C = shape.rowBytes;
  const int64_t pad = right ? C * 8 - totalLines : 0;
  const int64_t begin = int64_t(firstLine), end = begin + lines;
  for (int64_t g = (begin + pad) / 8; g <= (end - 1 + pad) / 8; ++g) {
    BitGroup grp{};
    grp.right = right;
    grp.col = size_t(right ? C - 1 - g : g);
    for (int i = 0; i < 8; ++i) {
      int64_t k = 8 * g + i - pad;
      if (k >= begin && k < end) {
        grp.rows[i] = strip + size_t(k - begin) * lineBytes;
        grp.present = uint8_t(grp.present | (1u << (right ? i : 7 - i)));
      }
    }
    RotateGroup1(image, shape.rowBytes, lineBytes, grp, simd);
  }
}

int Rotate(std::span<uint8_t> image, std::span<const uint8_t> strip, uint32_t lineBytes, uint32_t lines,
           uint32_t totalLines, uint32_t firstLine, int32_t bitsPerPixel, bool right) {
  RotatedShape shape;
  if (!rotate::CheckArgs(image, strip, lineBytes, lines, totalLines, firstLine, bitsPerPixel, &shape))
    return 0;
  if (lines == 0) return 1;
  const KernelIsa isa = ActiveKernelIsa();
  if (bitsPerPixel == 1) {
    Rotate1(image.data(), shape, totalLines, strip.data(), lineBytes, lines, firstLine, right,
            isa >= kIsaSse2);
    return 1;
  }
  const size_t bytesPerPixel = bitsPerPixel == 24 ? 3 : 1;
  Placement p{image.data(), shape.rowBytes, shape.rows, totalLines, right};
#if HV_SSE2
  if (bytesPerPixel == 1 && isa >= kIsaSse2) {
    Rotate8(p, strip.data(), lines, firstLine);
    return 1;
  }
  if (bytesPerPixel == 3 && isa >= kIsaSsse3) {
    Rotate24Ssse3(p, strip.data(), lineBytes, lines, firstLine);
    return 1;
  }
#endif
  for (uint32_t l = 0; l < lines; ++l)
    PlaceScalar(p, strip.data() + size_t(l) * lineBytes, firstLine + l, bytesPerPixel);
  return 1;
}

}  // namespace

int RotateRight(std::span<uint8_t> image, std::span<const uint8_t> strip, uint32_t lineBytes,
                uint32_t lines, uint32_t totalLines, uint32_t firstLine, int32_t bitsPerPixel) {
  return Rotate(image, strip, lineBytes, lines, totalLines, firstLine, bitsPerPixel, true);
}

int RotateLeft(std::span<uint8_t> image, std::span<const uint8_t> strip, uint32_t lineBytes,
               uint32_t lines, uint32_t totalLines, uint32_t firstLine, int32_t bitsPerPixel) {
  return Rotate(image, strip, lineBytes, lines, totalLines, firstLine, bitsPerPixel, false);
}

}  // namespace hv
