// AVX2 inner loops: the tone table and hue / saturation / lightness. Compiled with -mavx2; run only where the processor has AVX2
// and the system saves the 256-bit state.
//
// A 256-entry byte table does not fit one shuffle, so each lookup runs sixteen: row k of the table
// (entries 16k .. 16k+15) shuffled by the low nibble, kept where the high nibble is k. A colour
// line's channel (every third byte) is first gathered into whole vectors, looked up, and spread
// back, so no lookup is spent on the other two channels' bytes.
#include <immintrin.h>

#include "pipeline/kernel_table.h"

namespace hv::kernel::avx2 {
namespace {

struct Rows {
  __m256i row[16];  // table row k in both 128-bit halves
};

inline void LoadRows(const uint8_t* t, Rows* r) {
  for (int k = 0; k < 16; ++k)
    r->row[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * k)));
}

inline __m256i Look(const Rows& r, __m256i x) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i lo = _mm256_and_si256(x, nibble);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble);
  __m256i out = _mm256_shuffle_epi8(r.row[0], lo);
  for (int k = 1; k < 16; ++k)
    out = _mm256_blendv_epi8(out, _mm256_shuffle_epi8(r.row[k], lo), _mm256_cmpeq_epi8(hi, _mm256_set1_epi8(char(k))));
  return out;
}

// Gather and spread masks of one 48-byte run (16 samples at bytes 0, 3, .. 45) held as three
// 16-byte parts: from[v] moves the samples of part v to their sample lanes, to[v] moves sample
// lanes back to their bytes in part v, mine[v] marks those bytes.
struct Stride3Masks {
  alignas(16) uint8_t from[3][16];
  alignas(16) uint8_t to[3][16];
  alignas(16) uint8_t mine[3][16];
};
constexpr Stride3Masks MakeStride3Masks() {
  Stride3Masks m{};
  for (int v = 0; v < 3; ++v)
    for (int l = 0; l < 16; ++l) {
      int byte = 3 * l - 16 * v;
      m.from[v][l] = byte >= 0 && byte < 16 ? uint8_t(byte) : 0x80;
      int j = 16 * v + l;
      m.to[v][l] = j % 3 == 0 ? uint8_t(j / 3) : 0x80;
      m.mine[v][l] = j % 3 == 0 ? 0xFF : 0;
    }
  return m;
}
constexpr Stride3Masks kStride3 = MakeStride3Masks();

inline __m256i Both(const uint8_t* m) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m)));
}
inline __m256i Load2(const uint8_t* lo, const uint8_t* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}
inline void Store2(uint8_t* lo, uint8_t* hi, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lo), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hi), _mm256_extracti128_si256(v, 1));
}

// ---- HueSatLight: sixteen pixels in 16-bit lanes -----------------------------------------
//
// The same integer steps as the scalar form, without branches: every division by a constant is
// a 16-bit multiply-high and a shift that is exact over the operand's whole range (x/3 for
// x <= 765, x/60 for x <= 15300, x/100 and x/150 for x <= 25500), and n*60/d with n <= d <= 255
// is a single-precision division, which truncates exactly there: n*60 and d are exact, and a
// quotient that is not a whole number lies at least 1/255 from the next one, far beyond the
// rounding error. Every intermediate value fits a signed 16-bit lane.

inline __m256i DivConst(__m256i x, int mul, int shift) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(int16_t(mul))), shift);
}
inline __m256i Div100(__m256i x) { return DivConst(x, 41944, 6); }
inline __m256i Set(int v) { return _mm256_set1_epi16(int16_t(v)); }
inline __m256i Pick(__m256i mask, __m256i yes, __m256i no) { return _mm256_blendv_epi8(no, yes, mask); }
inline __m256i Gt(__m256i a, __m256i b) { return _mm256_cmpgt_epi16(a, b); }
inline __m256i Ge(__m256i a, __m256i b) { return _mm256_cmpeq_epi16(_mm256_max_epu16(a, b), a); }
inline __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }

struct HslConsts {
  __m256i hue, k, light;  // k: 100 - s or s - 100; light: 100 - l or l - 100
};

// Lightness: 0 leaves the value, -1 darkens, +1 brightens.
template <int Lightness>
inline __m256i Light(const HslConsts& c, __m256i v) {
  if constexpr (Lightness < 0) return _mm256_sub_epi16(v, Div100(_mm256_mullo_epi16(v, c.light)));
  if constexpr (Lightness > 0)
    return _mm256_add_epi16(v, Div100(_mm256_mullo_epi16(_mm256_sub_epi16(Set(255), v), c.light)));
  return v;
}

// a / b for 0 <= a <= 15300 and 1 <= b <= 255, truncated, through two halves of eight floats.
inline __m256i DivLanes(__m256i a, __m256i b) {
  auto half = [](__m128i x, __m128i y) {
    return _mm256_cvttps_epi32(
        _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(x)), _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(y))));
  };
  const __m256i lo = half(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b));
  const __m256i hi = half(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b, 1));
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
}

template <bool Desaturate, int Lightness>
inline void HslLanes(const HslConsts& c, __m256i& r, __m256i& g, __m256i& b) {
  const __m256i grey = And(_mm256_cmpeq_epi16(r, g), _mm256_cmpeq_epi16(g, b));
  const __m256i mx = _mm256_max_epu16(_mm256_max_epu16(r, g), b);
  const __m256i mn = _mm256_min_epu16(_mm256_min_epu16(r, g), b);
  const __m256i mid = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(r, g), b), mx), mn);
  // Which of the six orderings the reference's chain picks, from three comparisons as an index
  // (b>r, b>g, g>r as bits 2, 1, 0; 3 and 4 cannot happen) into the case number 0..5. The case
  // gives the base of the hue, and its parity the numerator: mid - mn for even cases, mx - mid
  // for odd ones.
  const __m256i index = _mm256_or_si256(
      _mm256_or_si256(And(Gt(g, r), Set(1)), And(Gt(b, g), Set(2))), And(Gt(b, r), Set(4)));
  const __m256i ordering = _mm256_setr_epi8(0, 1, 5, 0, 0, 2, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                            0, 1, 5, 0, 0, 2, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0);
  // The high byte of each lane indexes with its top bit set, which the shuffle reads as zero.
  const __m256i ordinal = _mm256_shuffle_epi8(ordering, _mm256_or_si256(index, Set(int16_t(0x8000))));
  // 0, 59, 119, 179, 239, 299: 60 times the case, less one after the first.
  const __m256i base = _mm256_add_epi16(_mm256_mullo_epi16(ordinal, Set(60)), Gt(ordinal, _mm256_setzero_si256()));
  const __m256i odd = _mm256_cmpeq_epi16(And(ordinal, Set(1)), Set(1));
  const __m256i num = Pick(odd, _mm256_sub_epi16(mx, mid), _mm256_sub_epi16(mid, mn));
  // Grey lanes divide by 1 here and are replaced at the end.
  const __m256i den = _mm256_max_epi16(_mm256_sub_epi16(mx, mn), Set(1));
  __m256i hh = _mm256_add_epi16(_mm256_add_epi16(base, DivLanes(_mm256_mullo_epi16(num, Set(60)), den)), c.hue);
  hh = _mm256_sub_epi16(hh, And(Gt(hh, Set(359)), Set(360)));

  __m256i bigM, smallM;
  if constexpr (Desaturate) {
    const __m256i a = DivConst(_mm256_add_epi16(_mm256_add_epi16(mx, mid), mn), 21846, 0);
    bigM = _mm256_sub_epi16(mx, Div100(_mm256_mullo_epi16(_mm256_sub_epi16(mx, a), c.k)));
    smallM = _mm256_add_epi16(mn, Div100(_mm256_mullo_epi16(_mm256_sub_epi16(a, mn), c.k)));
  } else {
    const __m256i limit = _mm256_min_epi16(_mm256_sub_epi16(Set(255), mx), mn);
    const __m256i delta = _mm256_min_epi16(DivConst(_mm256_mullo_epi16(_mm256_sub_epi16(mx, mn), c.k), 55925, 7), limit);
    bigM = _mm256_add_epi16(mx, delta);
    smallM = _mm256_sub_epi16(mn, delta);
  }
  // Sector: 0..60 -> 0, then (hh - 1) / 60; t = hh - 60 * sector.
  const __m256i sector = And(Gt(hh, Set(60)), DivConst(_mm256_sub_epi16(hh, Set(1)), 1093, 0));
  const __m256i t = _mm256_sub_epi16(hh, _mm256_mullo_epi16(sector, Set(60)));
  const __m256i x = DivConst(_mm256_mullo_epi16(_mm256_sub_epi16(bigM, smallM), t), 34953, 5);
  const __m256i up = _mm256_add_epi16(smallM, x), down = _mm256_sub_epi16(bigM, x);
  // Per sector (r, g, b): 0 (M, up, m) 1 (down, M, m) 2 (m, M, up) 3 (m, down, M) 4 (up, m, M) 5 (M, m, down).
  __m256i nr = bigM, ng = smallM, nb = down;
  __m256i m = _mm256_cmpeq_epi16(sector, Set(4));
  nr = Pick(m, up, nr), nb = Pick(m, bigM, nb);
  m = _mm256_cmpeq_epi16(sector, Set(3));
  nr = Pick(m, smallM, nr), ng = Pick(m, down, ng), nb = Pick(m, bigM, nb);
  m = _mm256_cmpeq_epi16(sector, Set(2));
  nr = Pick(m, smallM, nr), ng = Pick(m, bigM, ng), nb = Pick(m, up, nb);
  m = _mm256_cmpeq_epi16(sector, Set(1));
  nr = Pick(m, down, nr), ng = Pick(m, bigM, ng), nb = Pick(m, smallM, nb);
  m = _mm256_cmpeq_epi16(sector, _mm256_setzero_si256());
  nr = Pick(m, bigM, nr), ng = Pick(m, up, ng), nb = Pick(m, smallM, nb);
  r = Light<Lightness>(c, Pick(grey, r, nr));
  g = Light<Lightness>(c, Pick(grey, g, ng));
  b = Light<Lightness>(c, Pick(grey, b, nb));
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

inline __m128i Mask(const uint8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); }

inline __m256i Channel(const __m128i part[3], int c) {
  const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(part[0], Mask(kPixel.from[c][0])),
                                              _mm_shuffle_epi8(part[1], Mask(kPixel.from[c][1]))),
                                 _mm_shuffle_epi8(part[2], Mask(kPixel.from[c][2])));
  return _mm256_cvtepu8_epi16(v);
}

inline __m128i Bytes(__m256i v) {
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08));
}

template <int Ri, bool Desaturate, int Lightness>
inline void Block(const HslConsts& c, uint8_t* q) {
  __m128i part[3];
  for (int v = 0; v < 3; ++v) part[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * v));
  __m256i c0 = Channel(part, 0), c1 = Channel(part, 1), c2 = Channel(part, 2);
  if constexpr (Ri == 0) HslLanes<Desaturate, Lightness>(c, c0, c1, c2);
  else HslLanes<Desaturate, Lightness>(c, c2, c1, c0);
  const __m128i out[3] = {Bytes(c0), Bytes(c1), Bytes(c2)};
  for (int v = 0; v < 3; ++v) {
    const __m128i w = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(out[0], Mask(kPixel.to[0][v])),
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

}  // namespace

void Hsl(uint8_t* p, size_t pixels, const HslCall* call, int ri) {
  HslConsts c;
  c.hue = Set(call->hue);
  c.k = Set(call->saturation < 100 ? 100 - call->saturation : call->saturation - 100);
  c.light = Set(call->lightness < 100 ? 100 - call->lightness : call->lightness - 100);
  const bool desaturate = call->saturation < 100;
  if (ri == 0) {
    if (desaturate) PixelsLight<0, true>(c, p, pixels, call->lightness);
    else PixelsLight<0, false>(c, p, pixels, call->lightness);
  } else {
    if (desaturate) PixelsLight<2, true>(c, p, pixels, call->lightness);
    else PixelsLight<2, false>(c, p, pixels, call->lightness);
  }
}

void Lut1(uint8_t* p, const uint8_t* t, size_t count) {
  Rows r;
  LoadRows(t, &r);
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i* q = reinterpret_cast<__m256i*>(p + i);
    _mm256_storeu_si256(q, Look(r, _mm256_loadu_si256(q)));
  }
  scalar::Lut1(p + i, t, count - i);
}

// 32 samples (96 bytes) at a time, each 128-bit half holding one run of 48 bytes.
void Lut3(uint8_t* p, const uint8_t* t, size_t count) {
  Rows r;
  LoadRows(t, &r);
  size_t i = 0;
  // The last block's bytes end at 3i + 95, inside the extent 3 * count - 2.
  for (; i + 33 <= count; i += 32) {
    uint8_t* q = p + 3 * i;
    const __m256i a = Load2(q, q + 48), b = Load2(q + 16, q + 64), c = Load2(q + 32, q + 80);
    const __m256i x = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, Both(kStride3.from[0])),
                                                      _mm256_shuffle_epi8(b, Both(kStride3.from[1]))),
                                      _mm256_shuffle_epi8(c, Both(kStride3.from[2])));
    const __m256i y = Look(r, x);
    Store2(q, q + 48, _mm256_blendv_epi8(a, _mm256_shuffle_epi8(y, Both(kStride3.to[0])), Both(kStride3.mine[0])));
    Store2(q + 16, q + 64,
           _mm256_blendv_epi8(b, _mm256_shuffle_epi8(y, Both(kStride3.to[1])), Both(kStride3.mine[1])));
    Store2(q + 32, q + 80,
           _mm256_blendv_epi8(c, _mm256_shuffle_epi8(y, Both(kStride3.to[2])), Both(kStride3.mine[2])));
  }
  scalar::Lut3(p + 3 * i, t, count - i);
}

}  // namespace hv::kernel::avx2
