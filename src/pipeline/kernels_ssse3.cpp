// SSSE3 inner loops (byte shuffles): hue / saturation / lightness, plane interleave, red/blue
// swap and the 24-bit rotation.
// Compiled with -mssse3; run only where the processor has SSSE3.
#include <tmmintrin.h>

#include <cstring>

#include "pipeline/kernel_table.h"
#include "pipeline/rotate_tiles.h"

namespace hv::kernel::ssse3 {
namespace {

// pshufb masks that place source byte i at 3i within three 16-byte output vectors.
struct InterleaveMasks {
  alignas(16) uint8_t place[3][16];
  alignas(16) uint8_t keep[3][16];
};
constexpr InterleaveMasks MakeInterleaveMasks() {
  InterleaveMasks m{};
  for (int v = 0; v < 3; ++v)
    for (int l = 0; l < 16; ++l) {
      int j = 16 * v + l;
      bool mine = j % 3 == 0;
      m.place[v][l] = mine ? uint8_t(j / 3) : 0x80;
      m.keep[v][l] = mine ? 0 : 0xFF;
    }
  return m;
}
constexpr InterleaveMasks kInterleave = MakeInterleaveMasks();

// pshufb masks for swapping bytes 0 and 2 of sixteen pixels held in three vectors: output vector
// v takes its lanes from input vectors v-1, v and v+1.
struct SwapMasks {
  alignas(16) uint8_t from[3][3][16];  // [output vector][input vector][lane]
};
constexpr SwapMasks MakeSwapMasks() {
  SwapMasks m{};
  for (int v = 0; v < 3; ++v)
    for (int u = 0; u < 3; ++u)
      for (int l = 0; l < 16; ++l) {
        int j = 16 * v + l;
        int s = j % 3 == 0 ? j + 2 : (j % 3 == 2 ? j - 2 : j);
        m.from[v][u][l] = (s >= 16 * u && s < 16 * u + 16) ? uint8_t(s - 16 * u) : 0x80;
      }
  return m;
}
constexpr SwapMasks kSwap = MakeSwapMasks();

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreLow8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline void Store4(uint8_t* p, __m128i v) {
  int32_t w = _mm_cvtsi128_si32(v);
  std::memcpy(p, &w, 4);
}

// ---- HueSatLight: sixteen pixels, two sets of eight 16-bit lanes --------------------------
//
// The AVX2 form's steps (kernels_avx2.cpp, where the arithmetic is argued) on 128-bit vectors.
// What SSSE3 lacks is made of what it has: every channel value is 0..255 and every intermediate
// fits a signed 16-bit lane, so the signed 16-bit minimum and maximum and the signed 32-to-16-bit
// pack give the same results as the unsigned forms, and a select is and / andnot / or.

inline __m128i Mask(const uint8_t (&m)[16]) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); }
inline __m128i Set(int v) { return _mm_set1_epi16(int16_t(v)); }
inline __m128i MulHi(__m128i x, __m128i m) { return _mm_mulhi_epu16(x, m); }
inline __m128i Pick(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128i Gt(__m128i a, __m128i b) { return _mm_cmpgt_epi16(a, b); }
inline __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
inline __m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }

struct HslConsts {
  // Indexed by the ordering case (see HslLanes) as 16-bit entries of a byte shuffle: the hue base
  // plus the call's hue, and whether the numerator is mx - mid.
  __m128i base, odd;
  __m128i sat;    // the saturation step's multiplier (see Hsl)
  __m128i light;  // floor(v * |l - 100| / 100) = mulhi(2v, light)
};

// Lightness: 0 leaves the value, -1 darkens, +1 brightens.
template <int Lightness>
inline __m128i Light(const HslConsts& c, __m128i v) {
  if constexpr (Lightness < 0) return Sub(v, MulHi(Add(v, v), c.light));
  if constexpr (Lightness > 0) {
    const __m128i up = Sub(Set(255), v);
    return Add(v, MulHi(Add(up, up), c.light));
  }
  return v;
}

// a / b for 0 <= a <= 15300 and 1 <= b <= 255, truncated, through two sets of four floats.
inline __m128i DivLanes(__m128i a, __m128i b) {
  const __m128i z = _mm_setzero_si128();
  auto q = [](__m128i x, __m128i y) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(x), _mm_cvtepi32_ps(y)));
  };
  return _mm_packs_epi32(q(_mm_unpacklo_epi16(a, z), _mm_unpacklo_epi16(b, z)),
                             q(_mm_unpackhi_epi16(a, z), _mm_unpackhi_epi16(b, z)));
}

template <bool Desaturate, int Lightness>
[[gnu::always_inline]] inline void HslLanes(const HslConsts& c, __m128i& r, __m128i& g, __m128i& b) {
  const __m128i mx = _mm_max_epi16(_mm_max_epi16(r, g), b);
  const __m128i mn = _mm_min_epi16(_mm_min_epi16(r, g), b);
  const __m128i sum = Add(Add(r, g), b);
  const __m128i mid = Sub(Sub(sum, mx), mn);
  const __m128i spread = Sub(mx, mn);
  // Which of the six orderings the reference's chain picks, from three comparisons (g>r, b>g,
  // b>r as index bits 0, 1, 2), made directly into the byte pair (2i, 2i+1) that reads entry i
  // of a 16-bit table.
  const __m128i pair = Or(Or(And(Gt(g, r), Set(0x0202)), And(Gt(b, g), Set(0x0404))),
                          Or(And(Gt(b, r), Set(0x0808)), Set(0x0100)));
  const __m128i base = _mm_shuffle_epi8(c.base, pair);
  const __m128i num = Pick(_mm_shuffle_epi8(c.odd, pair), Sub(mx, mid), Sub(mid, mn));
  // One multiply, not the shifts and subtractions the compiler would make of a known 60.
  __m128i times60 = Set(60);
  __asm__("" : "+x"(times60));
  __m128i hh = Add(base, DivLanes(_mm_mullo_epi16(num, times60), _mm_max_epi16(spread, Set(1))));
  hh = Sub(hh, And(Gt(hh, Set(359)), Set(360)));

  __m128i bigM, smallM;
  if constexpr (Desaturate) {
    const __m128i a = MulHi(sum, Set(21846));
    const __m128i down = Sub(mx, a), up = Sub(a, mn);
    bigM = Sub(mx, MulHi(Add(down, down), c.sat));
    smallM = Add(mn, MulHi(Add(up, up), c.sat));
  } else {
    const __m128i limit = _mm_min_epi16(Sub(Set(255), mx), mn);
    const __m128i delta = _mm_min_epi16(MulHi(spread, c.sat), limit);
    bigM = Add(mx, delta);
    smallM = Sub(mn, delta);
  }
  // Each channel is smallM plus a share w/60 of the spread, w = 0..60 a tent of the hue: 60 where
  // the channel is bigM, 0 where it is smallM, t on a rising edge and 60 - t on a falling one.
  // The reference takes bigM - floor(spread*t/60) on a falling edge, which is
  // smallM + ceil(spread*(60-t)/60): the +59 rounds up there (it changes nothing at w = 0 or 60).
  const __m128i spreadM = Sub(bigM, smallM);
  const __m128i zero = _mm_setzero_si128(), sixty = Set(60), up = Set(59);
  auto tent = [&](__m128i w) { return _mm_min_epi16(_mm_max_epi16(w, zero), sixty); };
  auto share = [&](__m128i w, __m128i round) {
    return Add(smallM, _mm_srli_epi16(MulHi(Add(_mm_mullo_epi16(spreadM, w), round), Set(34953)), 5));
  };
  const __m128i nr = share(tent(_mm_max_epi16(Sub(Set(120), hh), Sub(hh, Set(240)))), And(Gt(Set(180), hh), up));
  const __m128i ng = share(tent(_mm_min_epi16(hh, Sub(Set(240), hh))), And(Gt(hh, Set(120)), up));
  const __m128i nb = share(tent(_mm_min_epi16(Sub(hh, Set(120)), Sub(Set(360), hh))), And(Gt(hh, Set(240)), up));
  r = Light<Lightness>(c, nr);
  g = Light<Lightness>(c, ng);
  b = Light<Lightness>(c, nb);
}

// Shuffle masks between sixteen 3-byte pixels in three 16-byte parts and their channels:
// from[c][v] moves channel c's bytes of part v to their pixel lanes, to[c][v] back.
struct PixelMasks {
  alignas(16) uint8_t from[3][3][16];
  alignas(16) uint8_t to[3][3][16];
};
constexpr PixelMasks MakePixelMasks() {
  PixelMasks m{};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 3; ++v)
      for (int l = 0; l < 16; ++l) {
        int byte = 3 * l + c - 16 * v;
        m.from[c][v][l] = byte >= 0 && byte < 16 ? uint8_t(byte) : 0x80;
        int j = 16 * v + l;
        m.to[c][v][l] = j % 3 == c ? uint8_t(j / 3) : 0x80;
      }
  return m;
}
constexpr PixelMasks kPixel = MakePixelMasks();

// Sixteen pixels (48 bytes): the channels gathered, widened to two sets of eight lanes, converted
// and spread back. Inlined into the loop, so that the constants are made once per call, not
// once per block.
template <int Ri, bool Desaturate, int Lightness>
[[gnu::always_inline]] inline void Block(const HslConsts& c, uint8_t* q) {
  const __m128i part[3] = {Load16(q), Load16(q + 16), Load16(q + 32)};
  const __m128i z = _mm_setzero_si128();
  __m128i lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    const __m128i v = Or(Or(_mm_shuffle_epi8(part[0], Mask(kPixel.from[k][0])),
                            _mm_shuffle_epi8(part[1], Mask(kPixel.from[k][1]))),
                         _mm_shuffle_epi8(part[2], Mask(kPixel.from[k][2])));
    lo[k] = _mm_unpacklo_epi8(v, z);
    hi[k] = _mm_unpackhi_epi8(v, z);
  }
  HslLanes<Desaturate, Lightness>(c, lo[Ri], lo[1], lo[2 - Ri]);
  HslLanes<Desaturate, Lightness>(c, hi[Ri], hi[1], hi[2 - Ri]);
  __m128i out[3];
  for (int k = 0; k < 3; ++k) out[k] = _mm_packus_epi16(lo[k], hi[k]);
  for (int v = 0; v < 3; ++v) {
    const __m128i w = Or(Or(_mm_shuffle_epi8(out[0], Mask(kPixel.to[0][v])),
                            _mm_shuffle_epi8(out[1], Mask(kPixel.to[1][v]))),
                         _mm_shuffle_epi8(out[2], Mask(kPixel.to[2][v])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 16 * v), w);
  }
}

template <int Ri, bool Desaturate, int Lightness>
void Pixels(const HslConsts& c, uint8_t* p, size_t pixels) {
  size_t i = 0;
  for (; i + 16 <= pixels; i += 16) Block<Ri, Desaturate, Lightness>(c, p + 3 * i);
  if (i < pixels) {
    // The last pixels through a copy: each pixel is converted on its own, so the padding
    // lanes change nothing that is kept.
    uint8_t last[48] = {};
    __builtin_memcpy(last, p + 3 * i, 3 * (pixels - i));
    Block<Ri, Desaturate, Lightness>(c, last);
    __builtin_memcpy(p + 3 * i, last, 3 * (pixels - i));
  }
}

template <int Ri, bool Desaturate>
void PixelsLight(const HslConsts& c, uint8_t* p, size_t pixels, int lightness) {
  if (lightness < 100) Pixels<Ri, Desaturate, -1>(c, p, pixels);
  else if (lightness > 100) Pixels<Ri, Desaturate, 1>(c, p, pixels);
  else Pixels<Ri, Desaturate, 0>(c, p, pixels);
}

// A byte-shuffle row holding eight 16-bit entries.
inline __m128i Table16(const int16_t (&v)[8]) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
}

constexpr size_t kChunkPixels = 32;

// Tall strips go through tiles (rotate_tiles.h) of up to kTileLines lines by kTilePixels pixels;
// a tile row holds 3 * kTileLines bytes and room for the 16-byte stores that write 12.
constexpr uint32_t kTiledLines = 16;
constexpr uint32_t kTileLines = 128;  // measured against 64 x 32, 128 x 32 and 64 x 16
constexpr size_t kTilePixels = 16;
constexpr size_t kTilePitch = 3 * kTileLines + 16;
constexpr uint32_t kRunLines = 512;

// Four pixels of four lines (rows[0..3], destination column order) at pixel x: out[q] holds
// destination row x+q's twelve bytes, then four zero bytes.
inline void Transpose4x4Pixels(const uint8_t* const* rows, size_t x, __m128i out[4]) {
  const __m128i expand = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
  __m128i e[4];
  for (int i = 0; i < 4; ++i) {
    // Exactly the twelve bytes of the four pixels.
    const uint8_t* s = rows[i] + 3 * x;
    int32_t tail;
    std::memcpy(&tail, s + 8, 4);
    __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), _mm_cvtsi32_si128(tail));
    e[i] = _mm_shuffle_epi8(v, expand);
  }
  __m128i t0 = _mm_unpacklo_epi32(e[0], e[1]), t1 = _mm_unpacklo_epi32(e[2], e[3]);
  __m128i t2 = _mm_unpackhi_epi32(e[0], e[1]), t3 = _mm_unpackhi_epi32(e[2], e[3]);
  out[0] = _mm_shuffle_epi8(_mm_unpacklo_epi64(t0, t1), pack);
  out[1] = _mm_shuffle_epi8(_mm_unpackhi_epi64(t0, t1), pack);
  out[2] = _mm_shuffle_epi8(_mm_unpacklo_epi64(t2, t3), pack);
  out[3] = _mm_shuffle_epi8(_mm_unpackhi_epi64(t2, t3), pack);
}

// One tile through the buffer; `next` (if any) is the tile after it. The groups of four columns
// go left to right, so the four bytes each 16-byte store writes past its group are written again
// by the group after (or fall in the slack beyond the tile's columns).
void Rotate24Tile(const Placement& p, const uint8_t* strip, size_t lineBytes, uint32_t firstLine, const TileSpan& s,
                  const TileSpan* next, uint8_t* tile) {
  const uint32_t n = s.n;
  const size_t x0 = s.x0, w = s.w;
  const uint8_t* rows[kTileLines];
  for (uint32_t j = 0; j < n; ++j) rows[j] = strip + size_t(p.right ? s.l0 + n - 1 - j : s.l0 + j) * lineBytes;
  const size_t col = 3 * PlacementCol(p, firstLine + (p.right ? s.l0 + n - 1 : s.l0));
  if (w < 4 || n < 4) {
    for (size_t x = 0; x < w; ++x)
      for (uint32_t j = 0; j < n; ++j) std::memcpy(tile + x * kTilePitch + 3 * j, rows[j] + 3 * (x0 + x), 3);
  } else {
    for (uint32_t j0 = 0; j0 < n; j0 += 4) {
      const uint32_t j = j0 + 4 <= n ? j0 : n - 4;
      for (size_t xs = 0; xs < w; xs += 4) {
        const size_t x = xs + 4 <= w ? xs : w - 4;
        __m128i o[4];
        Transpose4x4Pixels(rows + j, x0 + x, o);
        for (int q = 0; q < 4; ++q)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(tile + (x + size_t(q)) * kTilePitch + 3 * j), o[q]);
      }
    }
  }
  if (next) PrefetchLines(strip, lineBytes, 3, *next);
  for (size_t x = 0; x < w; ++x) {
    if (next) PrefetchRow(p, 3, firstLine, *next, x);
    CopyRow(p.image + PlacementRow(p, x0 + x) * p.stride + col, tile + x * kTilePitch, 3 * size_t(n));
  }
  if (next)
    for (size_t x = w; x < next->w; ++x) PrefetchRow(p, 3, firstLine, *next, x);
}

void Rotate24Tiled(const Placement& p, const uint8_t* strip, size_t lineBytes, uint32_t lines, uint32_t firstLine) {
  alignas(64) uint8_t tile[kTilePixels * kTilePitch];
  TileSpan t = FirstTile(p.pixels, lines, kTilePixels, kTileLines, kRunLines);
  for (bool more = true; more;) {
    TileSpan next = t;
    more = NextTile(p.pixels, lines, kTilePixels, kTileLines, kRunLines, &next);
    if (p.right) {
      const TileSpan a = Mirrored(t, lines, kRunLines), b = Mirrored(next, lines, kRunLines);
      Rotate24Tile(p, strip, lineBytes, firstLine, a, more ? &b : nullptr, tile);
    } else {
      Rotate24Tile(p, strip, lineBytes, firstLine, t, more ? &next : nullptr, tile);
    }
    t = next;
  }
}

}  // namespace

void Hsl(uint8_t* p, size_t pixels, const HslCall* call, int ri) {
  // Comparison index (g>r | b>g << 1 | b>r << 2) to the reference's ordering case; 3 and 4
  // cannot happen. The case's hue base is 60 times the case, less one after the first; odd
  // cases take mx - mid as the numerator.
  constexpr int kCase[8] = {0, 1, 5, 0, 0, 2, 4, 3};
  int16_t base[8], odd[8];
  for (int i = 0; i < 8; ++i) {
    const int cs = kCase[i];
    base[i] = int16_t(60 * cs - (cs > 0) + call->hue);
    odd[i] = int16_t(cs % 2 ? -1 : 0);
  }
  const bool desaturate = call->saturation < 100;
  const int k = desaturate ? 100 - call->saturation : call->saturation - 100;
  const int lk = call->lightness < 100 ? 100 - call->lightness : call->lightness - 100;
  HslConsts c;
  c.base = Table16(base);
  c.odd = Table16(odd);
  c.sat = Set(int(desaturate ? (k * 32768 + 99) / 100 : (k * 65536 + 149) / 150));
  c.light = Set(int((lk * 32768 + 99) / 100));
  if (ri == 0) {
    if (desaturate) PixelsLight<0, true>(c, p, pixels, call->lightness);
    else PixelsLight<0, false>(c, p, pixels, call->lightness);
  } else {
    if (desaturate) PixelsLight<2, true>(c, p, pixels, call->lightness);
    else PixelsLight<2, false>(c, p, pixels, call->lightness);
  }
}

void Interleave(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m128i* pm = reinterpret_cast<const __m128i*>(kInterleave.place);
  const __m128i* km = reinterpret_cast<const __m128i*>(kInterleave.keep);
  const __m128i p0 = _mm_load_si128(pm), p1 = _mm_load_si128(pm + 1), p2 = _mm_load_si128(pm + 2);
  const __m128i k0 = _mm_load_si128(km), k1 = _mm_load_si128(km + 1), k2 = _mm_load_si128(km + 2);
  size_t i = 0;
  // A block writes bytes 3i .. 3i+47; the last sample's byte is 3(count-1), so stop while a
  // whole block still ends at or before it.
  for (; i + 17 <= count; i += 16) {
    __m128i s = Load16(src + i);
    __m128i* d = reinterpret_cast<__m128i*>(dst + 3 * i);
    __m128i d0 = _mm_loadu_si128(d), d1 = _mm_loadu_si128(d + 1), d2 = _mm_loadu_si128(d + 2);
    _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(d0, k0), _mm_shuffle_epi8(s, p0)));
    _mm_storeu_si128(d + 1, _mm_or_si128(_mm_and_si128(d1, k1), _mm_shuffle_epi8(s, p1)));
    _mm_storeu_si128(d + 2, _mm_or_si128(_mm_and_si128(d2, k2), _mm_shuffle_epi8(s, p2)));
  }
  scalar::Interleave(dst + 3 * i, src + i, count - i);
}

void Swap(uint8_t* p, size_t count) {
  const __m128i* m = reinterpret_cast<const __m128i*>(kSwap.from);
  const __m128i m00 = _mm_load_si128(m + 0), m01 = _mm_load_si128(m + 1);
  const __m128i m10 = _mm_load_si128(m + 3), m11 = _mm_load_si128(m + 4), m12 = _mm_load_si128(m + 5);
  const __m128i m21 = _mm_load_si128(m + 7), m22 = _mm_load_si128(m + 8);
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i* q = reinterpret_cast<__m128i*>(p + 3 * i);
    __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1), c = _mm_loadu_si128(q + 2);
    __m128i o0 = _mm_or_si128(_mm_shuffle_epi8(a, m00), _mm_shuffle_epi8(b, m01));
    __m128i o1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m10), _mm_shuffle_epi8(b, m11)),
                              _mm_shuffle_epi8(c, m12));
    __m128i o2 = _mm_or_si128(_mm_shuffle_epi8(b, m21), _mm_shuffle_epi8(c, m22));
    _mm_storeu_si128(q, o0);
    _mm_storeu_si128(q + 1, o1);
    _mm_storeu_si128(q + 2, o2);
  }
  scalar::Swap(p + 3 * i, count - i);
}

// Tall strips by tiles; short ones four lines by four pixels at a time through 32-bit lanes, in
// chunks of source pixels.
void Rotate24(const Placement* pp, const uint8_t* strip, size_t lineBytes, uint32_t lines, uint32_t firstLine) {
  const Placement& p = *pp;
  if (lines >= kTiledLines) return Rotate24Tiled(p, strip, lineBytes, lines, firstLine);
  const __m128i expand = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
  const size_t P = p.pixels;
  for (size_t x0 = 0; x0 < P; x0 += kChunkPixels) {
    const size_t x1 = P < x0 + kChunkPixels ? P : x0 + kChunkPixels;
    uint32_t l = 0;
    for (; l + 4 <= lines; l += 4) {
      // The block's rows in destination column order (reversed for a right rotation).
      const uint8_t* rows[4];
      for (uint32_t i = 0; i < 4; ++i) rows[i] = strip + size_t(p.right ? l + 3 - i : l + i) * lineBytes;
      uint8_t* col = p.image + 3 * PlacementCol(p, firstLine + (p.right ? l + 3 : l));
      size_t x = x0;
      for (; x + 4 <= x1; x += 4) {
        __m128i e[4];
        for (int i = 0; i < 4; ++i) {
          // Exactly the twelve bytes of the four pixels.
          const uint8_t* s = rows[i] + 3 * x;
          int32_t tail;
          std::memcpy(&tail, s + 8, 4);
          __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), _mm_cvtsi32_si128(tail));
          e[i] = _mm_shuffle_epi8(v, expand);
        }
        __m128i t0 = _mm_unpacklo_epi32(e[0], e[1]), t1 = _mm_unpacklo_epi32(e[2], e[3]);
        __m128i t2 = _mm_unpackhi_epi32(e[0], e[1]), t3 = _mm_unpackhi_epi32(e[2], e[3]);
        __m128i o[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3),
                        _mm_unpackhi_epi64(t2, t3)};
        for (int q = 0; q < 4; ++q) {
          __m128i v = _mm_shuffle_epi8(o[q], pack);
          uint8_t* d = col + PlacementRow(p, x + q) * p.stride;
          StoreLow8(d, v);
          Store4(d + 8, _mm_srli_si128(v, 8));
        }
      }
      for (; x < x1; ++x) {
        uint8_t* d = col + PlacementRow(p, x) * p.stride;
        for (int i = 0; i < 4; ++i) std::memcpy(d + 3 * i, rows[i] + 3 * x, 3);
      }
    }
    for (; l < lines; ++l) {
      const uint8_t* line = strip + size_t(l) * lineBytes;
      size_t c = 3 * PlacementCol(p, firstLine + l);
      for (size_t x = x0; x < x1; ++x) std::memcpy(p.image + PlacementRow(p, x) * p.stride + c, line + 3 * x, 3);
    }
  }
}

}  // namespace hv::kernel::ssse3
