// The order of a tiled rotation's tiles, the prefetches that run one tile ahead and the copy of a
// tile row, shared by the SSE2 and SSSE3 files of the 8 and 24-bit rotations. Internal linkage
// only (see kernel_table.h); included only where SSE2 is enabled.
#pragma once
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pipeline/kernel_table.h"

namespace hv::kernel {
namespace {

// A tall strip is rotated a block of lines by pixels (a tile) at a time: transposed into a buffer
// that stays in the first-level cache, then each of its rows goes to its destination row in one
// piece. Every source line and destination row of a tile is then one run of bytes (one address
// translation each) where the direct transpose touches another page with almost every store.
// The tiles of one column of source pixels follow each other down the strip (in runs of lines,
// so that the source lines of a run stay in cache and in the address translation buffer), so a
// destination cache line one tile leaves part-written is completed by the next while it is still
// in cache. Tiles at the right and bottom edges overlap the ones before them instead of falling
// back to single bytes.

// The lines and pixels of one tile, lines l0 .. l0+n-1 of the strip by pixels x0 .. x0+w-1.
struct TileSpan {
  uint32_t l0, n;
  size_t x0, w;
};

// Brings the source lines of a tile towards the processor (into the second-level cache, which
// holds them until their turn) while the tile before it is worked on: no hardware prefetcher
// follows dozens of source lines at once.
inline void PrefetchLines(const uint8_t* strip, size_t lineBytes, size_t pixelBytes, const TileSpan& t) {
  const uint8_t* line = strip + size_t(t.l0) * lineBytes + t.x0 * pixelBytes;
  const size_t last = t.w * pixelBytes - 1;
  for (uint32_t j = 0; j < t.n; ++j, line += lineBytes) {
    __builtin_prefetch(line, 0, 2);
    __builtin_prefetch(line + last, 0, 2);
  }
}

// The same for the destination rows of a tile, one row at a time between the stores of the tile
// before (a burst of them would hold up its loads): row x of tile t.
inline void PrefetchRow(const Placement& p, size_t pixelBytes, uint32_t firstLine, const TileSpan& t, size_t x) {
  if (x >= t.w) return;
  const size_t col = pixelBytes * PlacementCol(p, firstLine + (p.right ? t.l0 + t.n - 1 : t.l0));
  const uint8_t* d = p.image + PlacementRow(p, t.x0 + x) * p.stride + col;
  __builtin_prefetch(d, 0, 2);
  __builtin_prefetch(d + t.n * pixelBytes - 1, 0, 2);
}

// The tiles of a strip in the order they are worked on: down each column of tiles within a run
// of lines, then the next column, then the next run. Returns false after the last.
inline bool NextTile(size_t pixels, uint32_t lines, size_t tilePixels, uint32_t tileLines, uint32_t runLines,
                     TileSpan* t) {
  const uint32_t run = t->l0 - t->l0 % runLines;
  const uint32_t runEnd = lines - run < runLines ? lines : run + runLines;
  uint32_t l0 = t->l0 + t->n;
  size_t x0 = t->x0;
  if (l0 >= runEnd) {
    l0 = run;
    x0 += t->w;
    if (x0 >= pixels) {
      if (runEnd >= lines) return false;
      l0 = runEnd;
      x0 = 0;
    }
  }
  const uint32_t end = lines - (l0 - l0 % runLines) < runLines ? lines : l0 - l0 % runLines + runLines;
  t->l0 = l0;
  t->n = end - l0 < tileLines ? end - l0 : tileLines;
  t->x0 = x0;
  t->w = pixels - x0 < tilePixels ? pixels - x0 : tilePixels;
  return true;
}

// For a right rotation the tiles of a run are taken bottom up, so that the tiles a destination
// row receives one after another lie at rising addresses, as they do to the left: the run's
// tile t mirrored within the run.
inline TileSpan Mirrored(const TileSpan& t, uint32_t lines, uint32_t runLines) {
  const uint32_t run = t.l0 - t.l0 % runLines;
  const uint32_t runEnd = lines - run < runLines ? lines : run + runLines;
  TileSpan m = t;
  m.l0 = run + (runEnd - (t.l0 + t.n));
  return m;
}

inline TileSpan FirstTile(size_t pixels, uint32_t lines, size_t tilePixels, uint32_t tileLines, uint32_t runLines) {
  const uint32_t end = lines < runLines ? lines : runLines;
  return TileSpan{0, end < tileLines ? end : tileLines, 0, pixels < tilePixels ? pixels : tilePixels};
}

// Copies n bytes, from 16 on in 16-byte blocks, the last overlapping the one before.
inline void CopyRow(uint8_t* d, const uint8_t* s, size_t n) {
  if (n < 16) {
    std::memcpy(d, s, n);
    return;
  }
  auto copy16 = [&](size_t i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
  };
  size_t i = 0;
  for (; i + 16 <= n; i += 16) copy16(i);
  if (i < n) copy16(n - 16);
}

}  // namespace
}  // namespace hv::kernel
