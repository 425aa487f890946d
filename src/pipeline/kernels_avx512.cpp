// AVX-512 (F, BW, VBMI) inner loops: the tone table with the whole table in four registers, and
// the plane interleave with byte permutes and masked stores. Compiled with those flags; run only
// where the processor has them and the system saves the 512-bit state.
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

// Destination block j takes sources ceil(j/3) ..; nothing of the destination is read.
struct InterleaveIndex {
  uint8_t idx[3][64];
};
constexpr InterleaveIndex MakeInterleaveIndex() {
  InterleaveIndex x{};
  for (int ph = 0; ph < 3; ++ph) {
    int first = (3 - ph) % 3;
    for (int l = 0; l < 64; ++l) x.idx[ph][l] = (l >= first && (l - first) % 3 == 0) ? uint8_t((l - first) / 3) : 0;
  }
  return x;
}
constexpr InterleaveIndex kInterleaveIndex = MakeInterleaveIndex();

}  // namespace

void Lut1(uint8_t* p, const uint8_t* t, size_t count) {
  size_t i = count ? Lut(p, t, count, 1) : 0;
  scalar::Lut1(p + i, t, count - i);
}

void Lut3(uint8_t* p, const uint8_t* t, size_t count) {
  size_t i = count ? Lut(p, t, count, 3) : 0;
  scalar::Lut3(p + 3 * i, t, count - i);
}

void Interleave(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m512i idx[3] = {_mm512_loadu_si512(kInterleaveIndex.idx[0]), _mm512_loadu_si512(kInterleaveIndex.idx[1]),
                          _mm512_loadu_si512(kInterleaveIndex.idx[2])};
  const size_t extent = count ? 3 * count - 2 : 0;
  size_t j = 0;
  for (; j + 64 <= extent; j += 64) {
    // At most 22 samples fall in a block; load exactly those.
    __m512i s = _mm512_maskz_loadu_epi8(0x3FFFFF, src + (j + 2) / 3);
    const __mmask64 mine = kStride3[j % 3];
    _mm512_mask_storeu_epi8(dst + j, mine, _mm512_maskz_permutexvar_epi8(mine, idx[j % 3], s));
  }
  const size_t i = (j + 2) / 3;
  scalar::Interleave(dst + 3 * i, src + i, count - i);
}

}  // namespace hv::kernel::avx512
