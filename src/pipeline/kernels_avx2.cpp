// AVX2 inner loops: the tone table, hue / saturation / lightness and the 1-bit rotation's bit
// transpose. Compiled with -mavx2; run only where the processor has AVX2 and the system saves
// the 256-bit state.
//
// A 256-entry byte table does not fit one shuffle, so each lookup runs sixteen: row k of the table
// (entries 16k .. 16k+15) shuffled by the low nibble, the high nibble choosing among them. A
// colour line's channel (every third byte) is first gathered into whole vectors, looked up, and
// spread back, so no lookup is spent on the other two channels' bytes.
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

// b where the top bit of m's byte is set, else a. Written out because the compiler spends a
// comparison with zero on every mask it did not make by a comparison itself.
inline __m256i BlendTop(__m256i a, __m256i b, __m256i m) {
  __m256i r;
  __asm__("vpblendvb %3, %2, %1, %0" : "=x"(r) : "x"(a), "x"(b), "x"(m));
  return r;
}

// The sixteen row lookups, then a tree of blends on the high nibble's bits (a byte blend reads
// each byte's top bit, which a 16-bit shift left by 3, 2, 1, 0 fills with bit 4, 5, 6, 7 of
// the same byte): fifteen blends and no comparisons.
inline __m256i Look(const Rows& r, __m256i x) {
  const __m256i lo = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
  const __m256i b4 = _mm256_slli_epi16(x, 3), b5 = _mm256_slli_epi16(x, 2), b6 = _mm256_slli_epi16(x, 1);
  auto pair = [&](int k) {
    return BlendTop(_mm256_shuffle_epi8(r.row[k], lo), _mm256_shuffle_epi8(r.row[k + 1], lo), b4);
  };
  auto quad = [&](int k) { return BlendTop(pair(k), pair(k + 2), b5); };
  auto eight = [&](int k) { return BlendTop(quad(k), quad(k + 4), b6); };
  return BlendTop(eight(0), eight(8), x);
}

// Gather and spread masks of one 96-byte run (32 samples at bytes 0, 3, .. 93) held as three
// whole 32-byte vectors. A byte shuffle cannot cross the 128-bit halves, and the lookup does not
// care where a sample sits, so the low half of the sample vector takes the samples of the three
// low halves and the high half those of the high halves: from[v] moves the samples of vector v
// to their sample lanes, to[v] moves sample lanes back to their bytes in vector v, mine[v]
// marks those bytes.
struct Stride3Masks {
  alignas(32) uint8_t from[3][32];
  alignas(32) uint8_t to[3][32];
  alignas(32) uint8_t mine[3][32];
};
constexpr Stride3Masks MakeStride3Masks() {
  Stride3Masks m{};
  for (int v = 0; v < 3; ++v)
    for (int l = 0; l < 32; ++l) {
      m.from[v][l] = 0x80;
      m.to[v][l] = 0x80;
    }
  for (int h = 0; h < 2; ++h) {
    int lane = 16 * h;
    for (int v = 0; v < 3; ++v)
      for (int l = 16 * h; l < 16 * h + 16; ++l)
        if ((32 * v + l) % 3 == 0) {
          m.from[v][lane] = uint8_t(l - 16 * h);
          m.to[v][l] = uint8_t(lane - 16 * h);
          m.mine[v][l] = 0xFF;
          ++lane;
        }
  }
  return m;
}
constexpr Stride3Masks kStride3 = MakeStride3Masks();
constexpr bool EveryLaneOnce(const Stride3Masks& m) {
  for (int l = 0; l < 32; ++l)
    if ((m.from[0][l] != 0x80) + (m.from[1][l] != 0x80) + (m.from[2][l] != 0x80) != 1) return false;
  return true;
}
static_assert(EveryLaneOnce(kStride3), "each sample lane takes exactly one sample");

inline __m256i Mask(const uint8_t (&m)[32]) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(m)); }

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

// ---- HueSatLight: thirty-two pixels, two sets of sixteen 16-bit lanes ---------------------
//
// The same integer steps as the scalar form, without branches. Every division by a constant is
// one 16-bit multiply-high, exact over the operand's whole range: floor(v*k/100) for v <= 255 and
// k <= 100 is mulhi(2v, ceil(k * 2^15 / 100)) (the rounding of the multiplier adds less than
// 2*255/2^16 < 1/100, the smallest distance from a fraction v*k/100 to the next whole number),
// floor(v*k/150) is mulhi(v, ceil(k * 2^16 / 150)) likewise, x/3 for x <= 765 and x/60 for
// x <= 15359 are fixed multipliers. n*60/d with n <= d <= 255 is a single-precision division,
// which truncates exactly there: n*60 and d are exact, and a quotient that is not a whole number
// lies at least 1/255 from the next one, far beyond the rounding error. Every intermediate value
// fits a signed 16-bit lane. A grey pixel needs no lane of its own: its hue numerator, spread and
// saturation step are all 0, so every channel comes out as the grey value before the lightness.

inline __m256i Set(int v) { return _mm256_set1_epi16(int16_t(v)); }
inline __m256i MulHi(__m256i x, __m256i m) { return _mm256_mulhi_epu16(x, m); }
inline __m256i Pick(__m256i mask, __m256i yes, __m256i no) { return _mm256_blendv_epi8(no, yes, mask); }
inline __m256i Gt(__m256i a, __m256i b) { return _mm256_cmpgt_epi16(a, b); }
inline __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
inline __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
inline __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }

struct HslConsts {
  // Indexed by the ordering case (see HslLanes) as 16-bit entries of a byte shuffle: the hue base
  // plus the call's hue, and whether the numerator is mx - mid.
  __m256i base, odd;
  __m256i sat;    // the saturation step's multiplier (see Hsl)
  __m256i light;  // floor(v * |l - 100| / 100) = mulhi(2v, light)
};

// Lightness: 0 leaves the value, -1 darkens, +1 brightens.
template <int Lightness>
inline __m256i Light(const HslConsts& c, __m256i v) {
  if constexpr (Lightness < 0) return Sub(v, MulHi(Add(v, v), c.light));
  if constexpr (Lightness > 0) {
    const __m256i up = Sub(Set(255), v);
    return Add(v, MulHi(Add(up, up), c.light));
  }
  return v;
}

// a / b for 0 <= a <= 15300 and 1 <= b <= 255, truncated, through two sets of eight floats (each
// 128-bit half keeps its own lanes, so the pack restores the order).
inline __m256i DivLanes(__m256i a, __m256i b) {
  const __m256i z = _mm256_setzero_si256();
  auto q = [](__m256i x, __m256i y) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(x), _mm256_cvtepi32_ps(y)));
  };
  return _mm256_packus_epi32(q(_mm256_unpacklo_epi16(a, z), _mm256_unpacklo_epi16(b, z)),
                             q(_mm256_unpackhi_epi16(a, z), _mm256_unpackhi_epi16(b, z)));
}

template <bool Desaturate, int Lightness>
[[gnu::always_inline]] inline void HslLanes(const HslConsts& c, __m256i& r, __m256i& g, __m256i& b) {
  const __m256i mx = _mm256_max_epu16(_mm256_max_epu16(r, g), b);
  const __m256i mn = _mm256_min_epu16(_mm256_min_epu16(r, g), b);
  const __m256i sum = Add(Add(r, g), b);
  const __m256i mid = Sub(Sub(sum, mx), mn);
  const __m256i spread = Sub(mx, mn);
  // Which of the six orderings the reference's chain picks, from three comparisons (g>r, b>g,
  // b>r as index bits 0, 1, 2), made directly into the byte pair (2i, 2i+1) that reads entry i
  // of a 16-bit table.
  const __m256i pair = Or(Or(And(Gt(g, r), Set(0x0202)), And(Gt(b, g), Set(0x0404))),
                          Or(And(Gt(b, r), Set(0x0808)), Set(0x0100)));
  const __m256i base = _mm256_shuffle_epi8(c.base, pair);
  const __m256i num = Pick(_mm256_shuffle_epi8(c.odd, pair), Sub(mx, mid), Sub(mid, mn));
  // One multiply, not the shifts and subtractions the compiler would make of a known 60.
  __m256i times60 = Set(60);
  __asm__("" : "+x"(times60));
  __m256i hh = Add(base, DivLanes(_mm256_mullo_epi16(num, times60), _mm256_max_epi16(spread, Set(1))));
  hh = Sub(hh, And(Gt(hh, Set(359)), Set(360)));

  __m256i bigM, smallM;
  if constexpr (Desaturate) {
    const __m256i a = MulHi(sum, Set(21846));
    const __m256i down = Sub(mx, a), up = Sub(a, mn);
    bigM = Sub(mx, MulHi(Add(down, down), c.sat));
    smallM = Add(mn, MulHi(Add(up, up), c.sat));
  } else {
    const __m256i limit = _mm256_min_epi16(Sub(Set(255), mx), mn);
    const __m256i delta = _mm256_min_epi16(MulHi(spread, c.sat), limit);
    bigM = Add(mx, delta);
    smallM = Sub(mn, delta);
  }
  // Each channel is smallM plus a share w/60 of the spread, w = 0..60 a tent of the hue: 60 where
  // the channel is bigM, 0 where it is smallM, t on a rising edge and 60 - t on a falling one.
  // The reference takes bigM - floor(spread*t/60) on a falling edge, which is
  // smallM + ceil(spread*(60-t)/60): the +59 rounds up there (it changes nothing at w = 0 or 60).
  const __m256i spreadM = Sub(bigM, smallM);
  const __m256i zero = _mm256_setzero_si256(), sixty = Set(60), up = Set(59);
  auto tent = [&](__m256i w) { return _mm256_min_epi16(_mm256_max_epi16(w, zero), sixty); };
  auto share = [&](__m256i w, __m256i round) {
    return Add(smallM, _mm256_srli_epi16(MulHi(Add(_mm256_mullo_epi16(spreadM, w), round), Set(34953)), 5));
  };
  const __m256i nr = share(tent(_mm256_max_epi16(Sub(Set(120), hh), Sub(hh, Set(240)))), And(Gt(Set(180), hh), up));
  const __m256i ng = share(tent(_mm256_min_epi16(hh, Sub(Set(240), hh))), And(Gt(hh, Set(120)), up));
  const __m256i nb = share(tent(_mm256_min_epi16(Sub(hh, Set(120)), Sub(Set(360), hh))), And(Gt(hh, Set(240)), up));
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

// Thirty-two pixels (96 bytes), each 128-bit half holding a run of sixteen: the channels are
// gathered and widened within each half, so no step crosses the halves.
// Inlined into the loop, so that the constants are made once per call, not once per block.
template <int Ri, bool Desaturate, int Lightness>
[[gnu::always_inline]] inline void Block(const HslConsts& c, uint8_t* q) {
  const __m256i part[3] = {Load2(q, q + 48), Load2(q + 16, q + 64), Load2(q + 32, q + 80)};
  const __m256i z = _mm256_setzero_si256();
  __m256i lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    const __m256i v = Or(Or(_mm256_shuffle_epi8(part[0], Both(kPixel.from[k][0])),
                            _mm256_shuffle_epi8(part[1], Both(kPixel.from[k][1]))),
                         _mm256_shuffle_epi8(part[2], Both(kPixel.from[k][2])));
    lo[k] = _mm256_unpacklo_epi8(v, z);
    hi[k] = _mm256_unpackhi_epi8(v, z);
  }
  HslLanes<Desaturate, Lightness>(c, lo[Ri], lo[1], lo[2 - Ri]);
  HslLanes<Desaturate, Lightness>(c, hi[Ri], hi[1], hi[2 - Ri]);
  __m256i out[3];
  for (int k = 0; k < 3; ++k) out[k] = _mm256_packus_epi16(lo[k], hi[k]);
  for (int v = 0; v < 3; ++v) {
    const __m256i w = Or(Or(_mm256_shuffle_epi8(out[0], Both(kPixel.to[0][v])),
                            _mm256_shuffle_epi8(out[1], Both(kPixel.to[1][v]))),
                         _mm256_shuffle_epi8(out[2], Both(kPixel.to[2][v])));
    Store2(q + 16 * v, q + 48 + 16 * v, w);
  }
}

template <int Ri, bool Desaturate, int Lightness>
void Pixels(const HslConsts& c, uint8_t* p, size_t pixels) {
  size_t i = 0;
  for (; i + 32 <= pixels; i += 32) Block<Ri, Desaturate, Lightness>(c, p + 3 * i);
  if (i < pixels) {
    // The last pixels through a copy: each pixel is converted on its own, so the padding
    // lanes change nothing that is kept.
    uint8_t last[96] = {};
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

// A byte-shuffle row holding eight 16-bit entries, in both halves.
inline __m256i Table16(const int16_t (&v)[8]) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
}

// ---- 1-bit rotation ----------------------------------------------------------------------

// Within each 128-bit half, eight rows of 16 bytes into out[m] = columns 2m (low 8 bytes) and
// 2m+1 (high 8 bytes), each the eight row bytes in row order.
inline void Transpose8x16Halves(const __m256i r[8], __m256i out[8]) {
  __m256i a[8], b[8];
  for (int k = 0; k < 4; ++k) {
    a[2 * k] = _mm256_unpacklo_epi8(r[2 * k], r[2 * k + 1]);
    a[2 * k + 1] = _mm256_unpackhi_epi8(r[2 * k], r[2 * k + 1]);
  }
  for (int k = 0; k < 2; ++k) {
    b[4 * k] = _mm256_unpacklo_epi16(a[4 * k], a[4 * k + 2]);
    b[4 * k + 1] = _mm256_unpackhi_epi16(a[4 * k], a[4 * k + 2]);
    b[4 * k + 2] = _mm256_unpacklo_epi16(a[4 * k + 1], a[4 * k + 3]);
    b[4 * k + 3] = _mm256_unpackhi_epi16(a[4 * k + 1], a[4 * k + 3]);
  }
  for (int k = 0; k < 4; ++k) {
    out[2 * k] = _mm256_unpacklo_epi32(b[k], b[k + 4]);
    out[2 * k + 1] = _mm256_unpackhi_epi32(b[k], b[k + 4]);
  }
}

// The eight destination rows of one source byte of 32 lines: the first N bytes of each row,
// merged with the bits in `keep` when Merge (never a byte beyond the N columns).
template <int N, bool Merge>
inline void BitRows(uint8_t* d, ptrdiff_t step, __m256i v, uint32_t keep) {
  for (int j = 0; j < 8; ++j, d += step) {
    uint32_t bits = uint32_t(_mm256_movemask_epi8(v));
    v = _mm256_add_epi8(v, v);
    if constexpr (N == 4) {
      if constexpr (Merge) {
        uint32_t old;
        __builtin_memcpy(&old, d, 4);
        bits = (old & keep) | (bits & ~keep);
      }
      __builtin_memcpy(d, &bits, 4);
    } else {
      if constexpr (N >= 2) {
        uint16_t old, w;
        __builtin_memcpy(&old, d, 2);
        w = uint16_t((old & keep) | (bits & ~keep));
        __builtin_memcpy(d, &w, 2);
      }
      if constexpr (N != 2) {
        const int k = N - 1;
        d[k] = uint8_t((d[k] & (keep >> (8 * k))) | ((bits & ~keep) >> (8 * k)));
      }
    }
  }
}

// The 128 destination rows of one block of sixteen source bytes, row by row, each row taking the
// four bytes of each of Q groups of four columns at once; bytes[g][m] holds source byte m of
// group g's 32 lines. MergeFirst: the first group's bits in keep0 are kept from before.
template <size_t Q, bool MergeFirst>
void RowsOfBlock(uint8_t* d, ptrdiff_t step, const __m256i (*bytes)[16], uint32_t keep0) {
  for (int m = 0; m < 16; ++m) {
    __m256i v[Q];
#pragma GCC unroll 4
    for (size_t g = 0; g < Q; ++g) v[g] = bytes[g][m];
    for (int j = 0; j < 8; ++j, d += step)
#pragma GCC unroll 4
      for (size_t g = 0; g < Q; ++g) {
        uint32_t bits = uint32_t(_mm256_movemask_epi8(v[g]));
        v[g] = _mm256_add_epi8(v[g], v[g]);
        if (MergeFirst && g == 0) {
          uint32_t old;
          __builtin_memcpy(&old, d, 4);
          bits = (old & keep0) | (bits & ~keep0);
        }
        __builtin_memcpy(d + 4 * g, &bits, 4);
      }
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

// 32 samples (96 bytes, three whole vectors) at a time.
void Lut3(uint8_t* p, const uint8_t* t, size_t count) {
  Rows r;
  LoadRows(t, &r);
  size_t i = 0;
  // The last block's bytes end at 3i + 95, inside the extent 3 * count - 2.
  for (; i + 33 <= count; i += 32) {
    __m256i* q = reinterpret_cast<__m256i*>(p + 3 * i);
    const __m256i a = _mm256_loadu_si256(q), b = _mm256_loadu_si256(q + 1), c = _mm256_loadu_si256(q + 2);
    const __m256i x = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, Mask(kStride3.from[0])),
                                                      _mm256_shuffle_epi8(b, Mask(kStride3.from[1]))),
                                      _mm256_shuffle_epi8(c, Mask(kStride3.from[2])));
    const __m256i y = Look(r, x);
    _mm256_storeu_si256(q, _mm256_blendv_epi8(a, _mm256_shuffle_epi8(y, Mask(kStride3.to[0])), Mask(kStride3.mine[0])));
    _mm256_storeu_si256(q + 1,
                        _mm256_blendv_epi8(b, _mm256_shuffle_epi8(y, Mask(kStride3.to[1])), Mask(kStride3.mine[1])));
    _mm256_storeu_si256(q + 2,
                        _mm256_blendv_epi8(c, _mm256_shuffle_epi8(y, Mask(kStride3.to[2])), Mask(kStride3.mine[2])));
  }
  scalar::Lut3(p + 3 * i, t, count - i);
}

// Sixteen source bytes of thirty-two lines (four neighbouring columns) at a time: the two 16-line
// halves transposed side by side, then one movemask gives a destination row's four bytes. All
// the groups of a block are transposed first and each destination row then takes the bytes of
// all its whole groups at once, the rows in order: the stores of one row share its cache line
// and the rows follow each other, where group by group every store went to another line (four
// times slower for the stores alone). A last group of fewer than four columns, or with lines
// outside the strip, is merged after, into rows then in cache.
void Rotate1(uint8_t* image, size_t stride, size_t lineBytes, const BitColumns* c) {
  if (lineBytes < 16) return scalar::Rotate1(image, stride, lineBytes, c);
  const size_t rowsTotal = lineBytes * 8;
  const ptrdiff_t step = c->right ? ptrdiff_t(stride) : -ptrdiff_t(stride);
  // Per group of four columns: how many there are and the bits of their bytes that belong to
  // lines outside the strip, kept from before.
  constexpr size_t kQuads = BitColumns::kMax / 4;
  size_t cols[kQuads] = {};
  uint32_t keep[kQuads] = {};
  const size_t quads = (c->count + 3) / 4;
  for (size_t g = 0; g < quads; ++g) {
    cols[g] = c->count - 4 * g < 4 ? c->count - 4 * g : 4;
    for (size_t k = 0; k < cols[g]; ++k) keep[g] |= uint32_t(uint8_t(~c->present[4 * g + k])) << (8 * k);
  }
  // Only the first and the last group can have lines outside the strip or fewer than four
  // columns: the groups between are whole and go row by row, and so does a first group of four
  // columns (merged in the row loop); groups p0 .. p1-1 go row by row.
  auto inRows = [&](size_t g) { return cols[g] == 4 && (keep[g] == 0 || g == 0); };
  const size_t p0 = inRows(0) ? 0 : 1;
  const size_t p1 = inRows(quads - 1) ? quads : quads - 1 > p0 ? quads - 1 : p0;
  const bool mergeFirst = p0 == 0 && keep[0] != 0;
  // A line outside the strip, or beyond the last column, reads some line that is in it: its bits
  // are either kept from before (keep) or fall in bytes that are never written.
  const uint8_t* some = nullptr;
  for (size_t k = 0; k < 8 * c->count && !some; ++k) some = c->rows[k];
  if (!some) return;
  const uint8_t* src[BitColumns::kMax * 8];
  for (size_t k = 0; k < 8 * 4 * quads; ++k) src[k] = k < 8 * c->count && c->rows[k] ? c->rows[k] : some;
  // Destination row r of the image is base + (r or rowsTotal - 1 - r) * stride: row 8x + i is
  // base + (8x + i) * step from `origin`.
  uint8_t* const origin = image + c->col0 + (c->right ? 0 : (rowsTotal - 1) * stride);
  __m256i bytes[kQuads][16];
  for (size_t x0 = 0; x0 < lineBytes; x0 += 16) {
    // The last block overlaps the one before: writing a destination byte again gives the same byte.
    const size_t x = x0 + 16 <= lineBytes ? x0 : lineBytes - 16;
    for (size_t g = 0; g < quads; ++g) {
      const uint8_t* const* rows = src + 32 * g;
      auto at = [&](size_t k) { return rows[k] + x; };
      __m256i r[8], lo[8], hi[8];
      for (size_t k = 0; k < 8; ++k) r[k] = Load2(at(k), at(16 + k));
      Transpose8x16Halves(r, lo);
      for (size_t k = 0; k < 8; ++k) r[k] = Load2(at(8 + k), at(24 + k));
      Transpose8x16Halves(r, hi);
      for (int m = 0; m < 16; ++m)
        bytes[g][m] = m % 2 ? _mm256_unpackhi_epi64(lo[m / 2], hi[m / 2]) : _mm256_unpacklo_epi64(lo[m / 2], hi[m / 2]);
    }
    uint8_t* const rows0 = origin + ptrdiff_t(8 * x) * step;
    uint8_t* const first = rows0 + 4 * p0;
    const __m256i(*const from)[16] = bytes + p0;
    if (mergeFirst) {
      switch (p1 - p0) {
        case 1: RowsOfBlock<1, true>(first, step, from, keep[0]); break;
        case 2: RowsOfBlock<2, true>(first, step, from, keep[0]); break;
        case 3: RowsOfBlock<3, true>(first, step, from, keep[0]); break;
        default: RowsOfBlock<4, true>(first, step, from, keep[0]); break;
      }
    } else {
      switch (p1 - p0) {
        case 0: break;
        case 1: RowsOfBlock<1, false>(first, step, from, 0); break;
        case 2: RowsOfBlock<2, false>(first, step, from, 0); break;
        case 3: RowsOfBlock<3, false>(first, step, from, 0); break;
        default: RowsOfBlock<4, false>(first, step, from, 0); break;
      }
    }
    // Then the edge groups, merged into rows now in cache.
    for (size_t g = 0; g < quads; ++g) {
      if (g >= p0 && g < p1) continue;
      for (int m = 0; m < 16; ++m) {
        uint8_t* d = rows0 + ptrdiff_t(8 * m) * step + 4 * g;
        const __m256i v = bytes[g][m];
        if (cols[g] == 4) BitRows<4, true>(d, step, v, keep[g]);
        else if (cols[g] == 3) BitRows<3, true>(d, step, v, keep[g]);
        else if (cols[g] == 2) BitRows<2, true>(d, step, v, keep[g]);
        else BitRows<1, true>(d, step, v, keep[g]);
      }
    }
  }
}

}  // namespace hv::kernel::avx2
