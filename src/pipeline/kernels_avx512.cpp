// AVX-512 (F, BW, VBMI) inner loops: the tone table with the whole table in four registers and
// hue / saturation / lightness. (The plane interleave's form here, byte permutes and masked
// stores, ran at half the SSSE3 form's rate and was dropped: see kernel_dispatch.cpp.)
// Compiled with those flags; run only where the processor has them and the system saves the
// 512-bit state.
#include <immintrin.h>

#include "pipeline/kernel_table.h"

namespace hv::kernel::avx512 {
namespace {

// Lane masks of stride-3 samples in a 64-byte block starting at byte j: lane l is a sample
// when (j + l) % 3 == 0; indexed by j % 3.
constexpr uint64_t Stride3Mask(int phase) {
  uint64_t m = 0;
  for (int l = 0; l < 64; ++l)
    if ((phase + l) % 3 == 0) m |= uint64_t(1) << l;
  return m;
}
constexpr uint64_t kStride3[3] = {Stride3Mask(0), Stride3Mask(1), Stride3Mask(2)};

// Two two-register permutes and a blend on the top bit look up 64 bytes. Step 3 writes only its
// own lanes with a masked store. Returns the samples done.
size_t Lut(uint8_t* p, const uint8_t* t, size_t count, size_t step) {
  const __m512i t0 = _mm512_loadu_si512(t), t1 = _mm512_loadu_si512(t + 64);
  const __m512i t2 = _mm512_loadu_si512(t + 128), t3 = _mm512_loadu_si512(t + 192);
  const size_t extent = (count - 1) * step + 1;
  size_t j = 0;
  for (; j + 64 <= extent; j += 64) {
    __m512i x = _mm512_loadu_si512(p + j);
    __m512i lo = _mm512_permutex2var_epi8(t0, x, t1);
    __m512i hi = _mm512_permutex2var_epi8(t2, x, t3);
    __m512i r = _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lo, hi);
    if (step == 1) _mm512_storeu_si512(p + j, r);
    else _mm512_mask_storeu_epi8(p + j, kStride3[j % 3], r);
  }
  return step == 1 ? j : (j + 2) / 3;
}

// ---- HueSatLight: sixty-four pixels, two sets of thirty-two 16-bit lanes -------------------
//
// The arithmetic of the AVX2 form (kernels_avx2.cpp, where each step's exactness is argued), at
// twice the width, with comparisons into mask registers instead of blends.

// The broadcasts, extracts and conversions are the zero-masked forms with every lane selected:
// the plain ones start from an undefined register that GCC 12 then reports as uninitialised.
constexpr __mmask16 kAll16 = 0xFFFF;

using V = __m512i;
inline V Set(int v) { return _mm512_set1_epi16(int16_t(v)); }
inline V Add(V a, V b) { return _mm512_add_epi16(a, b); }
inline V Sub(V a, V b) { return _mm512_sub_epi16(a, b); }
inline V MulHi(V x, V m) { return _mm512_mulhi_epu16(x, m); }
inline __mmask32 Gt(V a, V b) { return _mm512_cmpgt_epi16_mask(a, b); }

struct HslConsts {
  V base, odd;  // 16-bit tables of the ordering case, as byte-shuffle rows (see Hsl)
  V sat, light;
};

template <int Lightness>
inline V Light(const HslConsts& c, V v) {
  if constexpr (Lightness < 0) return Sub(v, MulHi(Add(v, v), c.light));
  if constexpr (Lightness > 0) {
    const V up = Sub(Set(255), v);
    return Add(v, MulHi(Add(up, up), c.light));
  }
  return v;
}

inline V DivLanes(V a, V b) {
  const V z = _mm512_setzero_si512();
  auto q = [](V x, V y) {
    return _mm512_maskz_cvttps_epi32(
        kAll16, _mm512_div_ps(_mm512_maskz_cvtepi32_ps(kAll16, x), _mm512_maskz_cvtepi32_ps(kAll16, y)));
  };
  return _mm512_packus_epi32(q(_mm512_unpacklo_epi16(a, z), _mm512_unpacklo_epi16(b, z)),
                             q(_mm512_unpackhi_epi16(a, z), _mm512_unpackhi_epi16(b, z)));
}

template <bool Desaturate, int Lightness>
[[gnu::always_inline]] inline void HslLanes(const HslConsts& c, V& r, V& g, V& b) {
  const V mx = _mm512_max_epu16(_mm512_max_epu16(r, g), b);
  const V mn = _mm512_min_epu16(_mm512_min_epu16(r, g), b);
  const V sum = Add(Add(r, g), b);
  const V mid = Sub(Sub(sum, mx), mn);
  const V spread = Sub(mx, mn);
  V pair = Set(0x0100);
  pair = _mm512_mask_add_epi16(pair, Gt(g, r), pair, Set(0x0202));
  pair = _mm512_mask_add_epi16(pair, Gt(b, g), pair, Set(0x0404));
  pair = _mm512_mask_add_epi16(pair, Gt(b, r), pair, Set(0x0808));
  const V base = _mm512_shuffle_epi8(c.base, pair);
  const V num = _mm512_mask_blend_epi16(_mm512_movepi16_mask(_mm512_shuffle_epi8(c.odd, pair)), Sub(mid, mn),
                                        Sub(mx, mid));
  V times60 = Set(60);
  __asm__("" : "+v"(times60));
  V hh = Add(base, DivLanes(_mm512_mullo_epi16(num, times60), _mm512_max_epi16(spread, Set(1))));
  hh = _mm512_mask_sub_epi16(hh, Gt(hh, Set(359)), hh, Set(360));

  V bigM, smallM;
  if constexpr (Desaturate) {
    const V a = MulHi(sum, Set(21846));
    const V down = Sub(mx, a), up = Sub(a, mn);
    bigM = Sub(mx, MulHi(Add(down, down), c.sat));
    smallM = Add(mn, MulHi(Add(up, up), c.sat));
  } else {
    const V limit = _mm512_min_epi16(Sub(Set(255), mx), mn);
    const V delta = _mm512_min_epi16(MulHi(spread, c.sat), limit);
    bigM = Add(mx, delta);
    smallM = Sub(mn, delta);
  }
  const V spreadM = Sub(bigM, smallM);
  const V zero = _mm512_setzero_si512(), sixty = Set(60), up = Set(59);
  auto tent = [&](V w) { return _mm512_min_epi16(_mm512_max_epi16(w, zero), sixty); };
  auto share = [&](V w, V round) {
    return Add(smallM, _mm512_srli_epi16(MulHi(Add(_mm512_mullo_epi16(spreadM, w), round), Set(34953)), 5));
  };
  const V nr = share(tent(_mm512_max_epi16(Sub(Set(120), hh), Sub(hh, Set(240)))),
                     _mm512_maskz_mov_epi16(Gt(Set(180), hh), up));
  const V ng = share(tent(_mm512_min_epi16(hh, Sub(Set(240), hh))), _mm512_maskz_mov_epi16(Gt(hh, Set(120)), up));
  const V nb = share(tent(_mm512_min_epi16(Sub(hh, Set(120)), Sub(Set(360), hh))),
                     _mm512_maskz_mov_epi16(Gt(hh, Set(240)), up));
  r = Light<Lightness>(c, nr);
  g = Light<Lightness>(c, ng);
  b = Light<Lightness>(c, nb);
}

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

inline V All4(const uint8_t* m) {
  return _mm512_maskz_broadcast_i32x4(kAll16, _mm_load_si128(reinterpret_cast<const __m128i*>(m)));
}
// Bytes p, p + 48, p + 96, p + 144 .. +15 as the four 128-bit parts.
inline V Load4(const uint8_t* p) {
  V v = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), 1);
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 96)), 2);
  return _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 144)), 3);
}
inline void Store4(uint8_t* p, V v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_maskz_extracti32x4_epi32(0xF, v, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48), _mm512_maskz_extracti32x4_epi32(0xF, v, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 96), _mm512_maskz_extracti32x4_epi32(0xF, v, 2));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 144), _mm512_maskz_extracti32x4_epi32(0xF, v, 3));
}

// Sixty-four pixels (192 bytes), each 128-bit part holding a run of sixteen.
template <int Ri, bool Desaturate, int Lightness>
[[gnu::always_inline]] inline void Block(const HslConsts& c, uint8_t* q) {
  const V part[3] = {Load4(q), Load4(q + 16), Load4(q + 32)};
  const V z = _mm512_setzero_si512();
  V lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    const V v = _mm512_or_si512(_mm512_or_si512(_mm512_shuffle_epi8(part[0], All4(kPixel.from[k][0])),
                                                _mm512_shuffle_epi8(part[1], All4(kPixel.from[k][1]))),
                                _mm512_shuffle_epi8(part[2], All4(kPixel.from[k][2])));
    lo[k] = _mm512_unpacklo_epi8(v, z);
    hi[k] = _mm512_unpackhi_epi8(v, z);
  }
  HslLanes<Desaturate, Lightness>(c, lo[Ri], lo[1], lo[2 - Ri]);
  HslLanes<Desaturate, Lightness>(c, hi[Ri], hi[1], hi[2 - Ri]);
  V out[3];
  for (int k = 0; k < 3; ++k) out[k] = _mm512_packus_epi16(lo[k], hi[k]);
  for (int v = 0; v < 3; ++v)
    Store4(q + 16 * v, _mm512_or_si512(_mm512_or_si512(_mm512_shuffle_epi8(out[0], All4(kPixel.to[0][v])),
                                                       _mm512_shuffle_epi8(out[1], All4(kPixel.to[1][v]))),
                                       _mm512_shuffle_epi8(out[2], All4(kPixel.to[2][v]))));
}

template <int Ri, bool Desaturate, int Lightness>
void Pixels(const HslConsts& c, uint8_t* p, size_t pixels) {
  size_t i = 0;
  for (; i + 64 <= pixels; i += 64) Block<Ri, Desaturate, Lightness>(c, p + 3 * i);
  if (i < pixels) {
    // Through a copy, as in the AVX2 form: each pixel is converted on its own.
    uint8_t last[192] = {};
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

inline V Table16(const int16_t (&v)[8]) {
  return _mm512_maskz_broadcast_i32x4(kAll16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
}

}  // namespace

void Lut1(uint8_t* p, const uint8_t* t, size_t count) {
  size_t i = count ? Lut(p, t, count, 1) : 0;
  scalar::Lut1(p + i, t, count - i);
}

void Lut3(uint8_t* p, const uint8_t* t, size_t count) {
  size_t i = count ? Lut(p, t, count, 3) : 0;
  scalar::Lut3(p + 3 * i, t, count - i);
}

void Hsl(uint8_t* p, size_t pixels, const HslCall* call, int ri) {
  // The same per-call tables as the AVX2 form.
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

}  // namespace hv::kernel::avx512
