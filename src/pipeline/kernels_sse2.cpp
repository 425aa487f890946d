// SSE2 inner loops: the sharpen / soften filter, the 8-bit rotation and the 1-bit rotation's
// bit transpose. Compiled with SSE2 enabled (the baseline of x86-64 and of the i686 data source).
#include <emmintrin.h>

#include <cstring>

#include "pipeline/kernel_table.h"
#include "pipeline/rotate_tiles.h"

namespace hv::kernel::sse2 {
namespace {

// ---- sharpen / soften --------------------------------------------------------------------

// Sixteen outputs in 16-bit lanes: v, and in *valid the lanes whose result is to be written.
template <int Level>
inline __m128i Filter16(__m128i c, __m128i n, __m128i d, __m128i* valid) {
  __m128i v;
  if constexpr (Level == 1) {
    v = _mm_sub_epi16(_mm_add_epi16(c, _mm_srli_epi16(c, 1)), _mm_srli_epi16(n, 3));
  } else if constexpr (Level == 2) {
    v = _mm_sub_epi16(_mm_add_epi16(c, c), _mm_srli_epi16(n, 2));
  } else if constexpr (Level == 3) {
    __m128i n3 = _mm_add_epi16(_mm_add_epi16(n, n), n);
    v = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(c, c), _mm_srli_epi16(c, 1)), _mm_srli_epi16(n3, 3));
  } else if constexpr (Level == -1) {
    v = _mm_srli_epi16(_mm_add_epi16(c, _mm_srli_epi16(n, 2)), 1);
  } else {
    // s / 9 == (s * 7282) >> 16 for every s <= 9 * 255.
    v = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(c, n), d), _mm_set1_epi16(7282));
  }
  if constexpr (Level > 0) {
    *valid = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(int16_t(0xFF00))), _mm_setzero_si128());
  } else {
    *valid = _mm_set1_epi16(-1);
  }
  return v;
}

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Writes the 16 positions at x of one row where `lanes` is set (and the result is in range).
template <int Level>
inline void FilterBlock(uint8_t* out, const uint8_t* up, const uint8_t* own, const uint8_t* down, size_t x,
                        size_t h, __m128i lanes, bool allLanes) {
  const __m128i z = _mm_setzero_si128();
  __m128i u = Load16(up + x), l = Load16(own + x - h), c = Load16(own + x), r = Load16(own + x + h);
  __m128i dn = Load16(down + x);
  __m128i nlo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(u, z), _mm_unpacklo_epi8(l, z)),
                              _mm_add_epi16(_mm_unpacklo_epi8(r, z), _mm_unpacklo_epi8(dn, z)));
  __m128i nhi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(u, z), _mm_unpackhi_epi8(l, z)),
                              _mm_add_epi16(_mm_unpackhi_epi8(r, z), _mm_unpackhi_epi8(dn, z)));
  __m128i dlo = z, dhi = z;
  if constexpr (Level == -2) {
    __m128i a = Load16(up + x - h), b = Load16(up + x + h), e = Load16(down + x - h), f = Load16(down + x + h);
    dlo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z)),
                        _mm_add_epi16(_mm_unpacklo_epi8(e, z), _mm_unpacklo_epi8(f, z)));
    dhi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z)),
                        _mm_add_epi16(_mm_unpackhi_epi8(e, z), _mm_unpackhi_epi8(f, z)));
  }
  __m128i mlo, mhi;
  __m128i vlo = Filter16<Level>(_mm_unpacklo_epi8(c, z), nlo, dlo, &mlo);
  __m128i vhi = Filter16<Level>(_mm_unpackhi_epi8(c, z), nhi, dhi, &mhi);
  __m128i res = _mm_packus_epi16(vlo, vhi);
  __m128i* dst = reinterpret_cast<__m128i*>(out + x);
  if (Level < 0 && allLanes) {
    _mm_storeu_si128(dst, res);
    return;
  }
  __m128i m = _mm_and_si128(_mm_packs_epi16(mlo, mhi), lanes);
  __m128i old = _mm_loadu_si128(dst);
  _mm_storeu_si128(dst, _mm_or_si128(_mm_and_si128(m, res), _mm_andnot_si128(m, old)));
}

// Lane masks of a one-channel call: lane l of a block starting at byte j holds a position of
// the channel when (j + l) % 3 == 0.
inline __m128i ChannelLanes(size_t phase) {
  alignas(16) uint8_t m[16];
  for (size_t l = 0; l < 16; ++l) m[l] = (phase + l) % 3 == 0 ? 0xFF : 0;
  return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

// Blocks of 16, the last one overlapping the one before (recomputing a position gives the same
// byte), short rows scalar.
template <int Level>
void FilterRowsLevel(uint8_t* dst, const uint8_t* src, size_t rows, size_t stride, size_t first, size_t last,
                     size_t h, bool channel) {
  const __m128i all = _mm_set1_epi8(-1);
  const __m128i lanes[3] = {channel ? ChannelLanes(0) : all, channel ? ChannelLanes(1) : all,
                            channel ? ChannelLanes(2) : all};
  const size_t every = channel ? 3 : 1;
  for (size_t i = 0; i + 2 < rows; ++i) {
    const uint8_t* up = src + i * stride;
    const uint8_t* own = up + stride;
    const uint8_t* down = own + stride;
    uint8_t* out = dst + i * stride;
    if (last - first + 1 < 16) {
      scalar::FilterSpan(Level, out, up, own, down, first, last, h, every);
      continue;
    }
    size_t x = first;
    for (; x + 15 <= last; x += 16) FilterBlock<Level>(out, up, own, down, x, h, lanes[x % 3], !channel);
    if (x <= last) {
      x = last - 15;
      FilterBlock<Level>(out, up, own, down, x, h, lanes[x % 3], !channel);
    }
  }
}

// ---- transposes --------------------------------------------------------------------------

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
inline uint32_t BlockLines(const uint8_t* strip, size_t lineBytes, uint32_t first, uint32_t n, bool right,
                           const uint8_t** rows) {
  for (uint32_t i = 0; i < n; ++i) rows[i] = strip + size_t(right ? first + n - 1 - i : first + i) * lineBytes;
  return right ? first + n - 1 : first;
}

// Source columns are taken in chunks, and within a chunk every line of the strip, so that a tall
// strip fills whole cache lines of each destination row before moving on (and touches few
// pages at a time); a short strip is just one pass per chunk.
constexpr size_t kChunkPixels = 64;

// A strip of at least this many lines goes through tiles (Rotate8Tiled); a shorter one gives each
// destination row too few bytes for the copy out of a tile to pay.
constexpr uint32_t kTiledLines = 16;
// Tall, narrow tiles: each destination row takes 128 bytes from a tile (two whole cache lines
// when aligned), and a tile's 160 lines and rows stay within what the address translation
// buffers hold (measured against 64 x 64, 128 x 64, 32 x 64 and 32 x 32).
constexpr uint32_t kTileLines = 128;  // tile columns (source lines)
constexpr size_t kTilePixels = 32;    // tile rows (source pixels)

// Tiles follow each other down runs of this many lines (see rotate_tiles.h).
constexpr uint32_t kRunLines = 512;

// One tile through the buffer; `next` (if any) is the tile after it.
void Rotate8Tile(const Placement& p, const uint8_t* strip, uint32_t firstLine, const TileSpan& s, const TileSpan* next,
                 uint8_t* tile) {
  const uint32_t n = s.n;
  const size_t x0 = s.x0, w = s.w;
  // Tile column j in destination order: source line l0 + j, or l0 + n - 1 - j to the right.
  const uint8_t* rows[kTileLines];
  const size_t col = PlacementCol(p, firstLine + BlockLines(strip, p.pixels, s.l0, n, p.right, rows));
  if (w < 16 || n < 8) {
    for (size_t x = 0; x < w; ++x)
      for (uint32_t j = 0; j < n; ++j) tile[x * kTileLines + j] = rows[j][x0 + x];
  } else {
    for (uint32_t j0 = 0; j0 < n; j0 += 8) {
      const uint32_t j = j0 + 8 <= n ? j0 : n - 8;
      for (size_t xs = 0; xs < w; xs += 16) {
        const size_t x = xs + 16 <= w ? xs : w - 16;
        __m128i r[8], t[8];
        for (int i = 0; i < 8; ++i) r[i] = Load16(rows[j + i] + x0 + x);
        Transpose8x16(r, t);
        for (int m = 0; m < 8; ++m) {
          StoreLow8(tile + (x + 2 * m) * kTileLines + j, t[m]);
          StoreHigh8(tile + (x + 2 * m + 1) * kTileLines + j, t[m]);
        }
      }
    }
  }
  if (next) PrefetchLines(strip, p.pixels, 1, *next);
  for (size_t x = 0; x < w; ++x) {
    if (next) PrefetchRow(p, 1, firstLine, *next, x);
    CopyRow(p.image + PlacementRow(p, x0 + x) * p.stride + col, tile + x * kTileLines, n);
  }
  if (next)
    for (size_t x = w; x < next->w; ++x) PrefetchRow(p, 1, firstLine, *next, x);
}

void Rotate8Tiled(const Placement& p, const uint8_t* strip, uint32_t lines, uint32_t firstLine) {
  alignas(64) uint8_t tile[kTileLines * kTilePixels];
  TileSpan t = FirstTile(p.pixels, lines, kTilePixels, kTileLines, kRunLines);
  for (bool more = true; more;) {
    TileSpan next = t;
    more = NextTile(p.pixels, lines, kTilePixels, kTileLines, kRunLines, &next);
    if (p.right) {
      const TileSpan a = Mirrored(t, lines, kRunLines), b = Mirrored(next, lines, kRunLines);
      Rotate8Tile(p, strip, firstLine, a, more ? &b : nullptr, tile);
    } else {
      Rotate8Tile(p, strip, firstLine, t, more ? &next : nullptr, tile);
    }
    t = next;
  }
}

}  // namespace

void FilterRows(int level, uint8_t* dst, const uint8_t* src, size_t rows, size_t stride, size_t first,
                size_t last, size_t h, bool channel) {
  switch (level) {
    case 1: return FilterRowsLevel<1>(dst, src, rows, stride, first, last, h, channel);
    case 2: return FilterRowsLevel<2>(dst, src, rows, stride, first, last, h, channel);
    case 3: return FilterRowsLevel<3>(dst, src, rows, stride, first, last, h, channel);
    case -1: return FilterRowsLevel<-1>(dst, src, rows, stride, first, last, h, channel);
    default: return FilterRowsLevel<-2>(dst, src, rows, stride, first, last, h, channel);
  }
}

// 8-bit: tall strips by tiles; short ones eight lines at a time, then four, then one.
void Rotate8(const Placement* pp, const uint8_t* strip, uint32_t lines, uint32_t firstLine) {
  const Placement& p = *pp;
  if (lines >= kTiledLines) return Rotate8Tiled(p, strip, lines, firstLine);
  const size_t B = p.pixels;
  for (size_t x0 = 0; x0 < B; x0 += kChunkPixels) {
    const size_t x1 = B < x0 + kChunkPixels ? B : x0 + kChunkPixels;
    uint32_t l = 0;
    for (; l + 8 <= lines; l += 8) {
      const uint8_t* rows[8];
      uint32_t kCol = firstLine + BlockLines(strip, B, l, 8, p.right, rows);
      uint8_t* col = p.image + PlacementCol(p, kCol);
      size_t x = x0;
      for (; x + 16 <= x1; x += 16) {
        __m128i r[8], t[8];
        for (int i = 0; i < 8; ++i) r[i] = Load16(rows[i] + x);
        Transpose8x16(r, t);
        for (int m = 0; m < 8; ++m) {
          StoreLow8(col + PlacementRow(p, x + 2 * m) * p.stride, t[m]);
          StoreHigh8(col + PlacementRow(p, x + 2 * m + 1) * p.stride, t[m]);
        }
      }
      for (; x < x1; ++x) {
        uint8_t* d = col + PlacementRow(p, x) * p.stride;
        for (int i = 0; i < 8; ++i) d[i] = rows[i][x];
      }
    }
    for (; l + 4 <= lines; l += 4) {
      const uint8_t* rows[4];
      uint32_t kCol = firstLine + BlockLines(strip, B, l, 4, p.right, rows);
      uint8_t* col = p.image + PlacementCol(p, kCol);
      size_t x = x0;
      for (; x + 16 <= x1; x += 16) {
        __m128i r0 = Load16(rows[0] + x), r1 = Load16(rows[1] + x);
        __m128i r2 = Load16(rows[2] + x), r3 = Load16(rows[3] + x);
        __m128i a0 = _mm_unpacklo_epi8(r0, r1), a1 = _mm_unpackhi_epi8(r0, r1);
        __m128i a2 = _mm_unpacklo_epi8(r2, r3), a3 = _mm_unpackhi_epi8(r2, r3);
        __m128i b[4] = {_mm_unpacklo_epi16(a0, a2), _mm_unpackhi_epi16(a0, a2), _mm_unpacklo_epi16(a1, a3),
                        _mm_unpackhi_epi16(a1, a3)};
        for (int m = 0; m < 4; ++m) {
          __m128i v = b[m];
          for (int q = 0; q < 4; ++q) {
            Store4(col + PlacementRow(p, x + 4 * m + q) * p.stride, v);
            v = _mm_srli_si128(v, 4);
          }
        }
      }
      for (; x < x1; ++x) {
        uint8_t* d = col + PlacementRow(p, x) * p.stride;
        for (int i = 0; i < 4; ++i) d[i] = rows[i][x];
      }
    }
    for (; l < lines; ++l) {
      const uint8_t* line = strip + size_t(l) * B;
      size_t c = PlacementCol(p, firstLine + l);
      for (size_t x = x0; x < x1; ++x) p.image[PlacementRow(p, x) * p.stride + c] = line[x];
    }
  }
}

// Sixteen source bytes of sixteen lines (two neighbouring columns) at a time: a byte transpose
// makes each vector one source byte of the sixteen lines, and movemask peels off one
// destination row's two bytes per shift. All the columns of one block of source bytes are done
// before the next block, so the destination rows they share stay in cache.
void Rotate1(uint8_t* image, size_t stride, size_t lineBytes, const BitColumns* c) {
  if (lineBytes < 16) return scalar::Rotate1(image, stride, lineBytes, c);
  const size_t rowsTotal = lineBytes * 8;
  const ptrdiff_t step = c->right ? ptrdiff_t(stride) : -ptrdiff_t(stride);
  for (size_t x0 = 0; x0 < lineBytes; x0 += 16) {
    // The last block overlaps the one before: writing a destination byte again gives the same byte.
    const size_t x = x0 + 16 <= lineBytes ? x0 : lineBytes - 16;
    // Plain stores first, so that the merges at the strip's edges read rows already in cache
    // instead of waiting for each one.
    for (int merging = 0; merging < 2; ++merging)
      for (size_t i = 0; i < c->count; i += 2) {
        const bool pair = i + 1 < c->count;
        if ((pair && c->present[i] == 0xFF && c->present[i + 1] == 0xFF) == bool(merging)) continue;
        const uint8_t* const* rows = c->rows + 8 * i;
        __m128i r[8], lo[8], hi[8];
        for (int k = 0; k < 8; ++k) r[k] = rows[k] ? Load16(rows[k] + x) : _mm_setzero_si128();
        Transpose8x16(r, lo);
        for (int k = 0; k < 8; ++k) r[k] = pair && rows[8 + k] ? Load16(rows[8 + k] + x) : _mm_setzero_si128();
        Transpose8x16(r, hi);
        const unsigned present = c->present[i] | (pair ? unsigned(c->present[i + 1]) << 8 : 0xFF00u);
        uint8_t* const col = image + c->col0 + i;
        for (int m = 0; m < 16; ++m) {
          // Source byte x + m of the sixteen lines, then its eight pixels' destination rows.
          __m128i v = m % 2 ? _mm_unpackhi_epi64(lo[m / 2], hi[m / 2]) : _mm_unpacklo_epi64(lo[m / 2], hi[m / 2]);
          const size_t q = 8 * (x + size_t(m));
          uint8_t* d = col + (c->right ? q : rowsTotal - 1 - q) * stride;
          if (pair && present == 0xFFFF) {
            for (int j = 0; j < 8; ++j, d += step) {
              const uint16_t bits = uint16_t(_mm_movemask_epi8(v));
              std::memcpy(d, &bits, 2);
              v = _mm_add_epi8(v, v);
            }
          } else if (pair) {
            for (int j = 0; j < 8; ++j, d += step) {
              uint16_t old;
              std::memcpy(&old, d, 2);
              const uint16_t bits = uint16_t((old & ~present) | (unsigned(_mm_movemask_epi8(v)) & present));
              std::memcpy(d, &bits, 2);
              v = _mm_add_epi8(v, v);
            }
          } else {
            for (int j = 0; j < 8; ++j, d += step) {
              *d = uint8_t((*d & ~present) | (unsigned(_mm_movemask_epi8(v)) & present));
              v = _mm_add_epi8(v, v);
            }
          }
        }
      }
  }
}

}  // namespace hv::kernel::sse2
