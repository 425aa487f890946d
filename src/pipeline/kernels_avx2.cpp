// AVX2 inner loops: the tone table. Compiled with -mavx2; run only where the processor has AVX2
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

}  // namespace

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
