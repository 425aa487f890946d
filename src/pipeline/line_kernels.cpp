// Production line kernels: the same results as hv::ref, made fast with word-wide table lookups,
// unrolled loops, per-call tables and SSE2 / SSSE3 code picked by a run-time check.
#include <atomic>
#include <cstring>

#include "pipeline/kernel_args.h"
#include "pipeline/line_kernels.h"
#include "pipeline/simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace hv {

// ---- instruction set choice -------------------------------------------------------------

namespace {

KernelIsa Detect() {
#if HV_SSE2
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3)) return kIsaSse2;
  // 512-bit registers need the processor's support and the system saving their state
  // (XCR0: SSE, AVX, opmask, upper halves of zmm0-15, zmm16-31).
  if (!(c & bit_OSXSAVE)) return kIsaSsse3;
  uint32_t xcr0, xcr0High;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 0xE6) != 0xE6) return kIsaSsse3;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return kIsaSsse3;
  if ((b & bit_AVX512F) && (b & bit_AVX512BW) && (c & bit_AVX512VBMI)) return kIsaAvx512Vbmi;
  return kIsaSsse3;
#else
  return kIsaScalar;
#endif
}

std::atomic<int32_t> gIsaCap{kIsaAvx512Vbmi};

}  // namespace

KernelIsa DetectedKernelIsa() {
  static const KernelIsa detected = Detect();
  return detected;
}

KernelIsa ActiveKernelIsa() {
  int32_t cap = gIsaCap.load(std::memory_order_relaxed);
  KernelIsa d = DetectedKernelIsa();
  return cap < d ? KernelIsa(cap) : d;
}

void LimitKernelIsa(KernelIsa cap) { gIsaCap.store(cap, std::memory_order_relaxed); }

const char* KernelIsaName(KernelIsa isa) {
  switch (isa) {
    case kIsaAvx512Vbmi: return "avx512vbmi";
    case kIsaSsse3: return "ssse3";
    case kIsaSse2: return "sse2";
    default: return "scalar";
  }
}

// ---- ApplyLut ---------------------------------------------------------------------------

namespace {

#if HV_SSE2
// Lane masks of stride-3 samples in a 64-byte block starting at byte j: lane l is a sample
// when (j + l) % 3 == 0; indexed by j % 3.
constexpr uint64_t Stride3Mask(int phase) {
  uint64_t m = 0;
  for (int l = 0; l < 64; ++l)
    if ((phase + l) % 3 == 0) m |= uint64_t(1) << l;
  return m;
}
constexpr uint64_t kStride3[3] = {Stride3Mask(0), Stride3Mask(1), Stride3Mask(2)};

// The whole 256-byte table lives in four registers; two two-register permutes and a blend on
// the top bit look up 64 bytes. Step 3 writes only its own lanes with a masked store. Returns
// the samples done; the caller finishes the rest.
HV_TARGET_AVX512 size_t LutAvx512(uint8_t* p, const uint8_t* t, size_t count, size_t step) {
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
#endif

}  // namespace

int ApplyLut(std::span<uint8_t> buffer, std::span<const uint8_t, 256> table, size_t count, size_t step) {
  size_t extent;
  if (step == 0 || !kernel::StridedExtent(count, step, &extent) || extent > buffer.size()) return 0;
  uint8_t* p = buffer.data();
  const uint8_t* t = table.data();
  size_t i = 0;
#if HV_SSE2
  if ((step == 1 || step == 3) && ActiveKernelIsa() >= kIsaAvx512Vbmi) i = LutAvx512(p, t, count, step);
#endif
  if (step == 1) {
    // Eight lookups per pair of 32-bit words: one load and one store per four bytes instead of
    // one each per byte (32-bit words keep it as fast in the i686 build).
    for (; i + 8 <= count; i += 8) {
      uint32_t w[2];
      std::memcpy(w, p + i, 8);
      for (uint32_t& v : w)
        v = uint32_t(t[v & 0xFF]) | uint32_t(t[(v >> 8) & 0xFF]) << 8 |
            uint32_t(t[(v >> 16) & 0xFF]) << 16 | uint32_t(t[v >> 24]) << 24;
      std::memcpy(p + i, w, 8);
    }
  } else {
    for (; i + 4 <= count; i += 4) {
      uint8_t* q = p + i * step;
      uint8_t a = t[q[0]], b = t[q[step]], c = t[q[2 * step]], d = t[q[3 * step]];
      q[0] = a;
      q[step] = b;
      q[2 * step] = c;
      q[3 * step] = d;
    }
  }
  for (; i < count; ++i) p[i * step] = t[p[i * step]];
  return 1;
}

// ---- CountHistogram ---------------------------------------------------------------------

int CountHistogram(std::span<const uint8_t> buffer, std::span<uint32_t, 256> counters, size_t count,
                   size_t step) {
  size_t extent;
  if (step == 0 || !kernel::StridedExtent(count, step, &extent) || extent > buffer.size()) return 0;
  const uint8_t* p = buffer.data();
  uint32_t* h0 = counters.data();
  size_t i = 0;
  if (count >= 1024) {
    // Runs of one value (flat paper) make every increment wait for the last one; four
    // separate tables let four increments of one bin be in flight.
    uint32_t part[3][256] = {};
    for (; i + 4 <= count; i += 4) {
      const uint8_t* q = p + i * step;
      ++h0[q[0]];
      ++part[0][q[step]];
      ++part[1][q[2 * step]];
      ++part[2][q[3 * step]];
    }
    for (int v = 0; v < 256; ++v) h0[v] += part[0][v] + part[1][v] + part[2][v];
  }
  for (; i < count; ++i) ++h0[p[i * step]];
  return 1;
}

// ---- HueSatLight ------------------------------------------------------------------------

namespace {

// ceil(2^22 / d): n*60/d == (n*60 * kRecip[d]) >> 22 exactly for 0 <= n <= d <= 255, since
// 60*255*255 < 2^22; and the product stays below 2^32.
struct RecipTable {
  uint32_t v[256];
};
constexpr RecipTable MakeRecip() {
  RecipTable r{};
  for (uint32_t d = 1; d < 256; ++d) r.v[d] = ((1u << 22) + d - 1) / d;
  return r;
}
constexpr RecipTable kRecip = MakeRecip();

inline int Sixty(int n, int d) { return int((uint32_t(n * 60) * kRecip.v[d]) >> 22); }

// Sector of the rebuilt hue and its offset t: 0..60 -> 0, 61..120 -> 1, ... 301..359 -> 5.
struct HueSplit {
  uint8_t sector[360];
  uint8_t t[360];
};
constexpr HueSplit MakeHueSplit() {
  HueSplit s{};
  for (int h = 0; h < 360; ++h) {
    int sec = h <= 60 ? 0 : (h - 1) / 60;
    s.sector[h] = uint8_t(sec);
    s.t[h] = uint8_t(h - 60 * sec);
  }
  return s;
}
constexpr HueSplit kHueSplit = MakeHueSplit();

struct HslCall {
  int hue;
  bool desaturate;      // S < 100
  uint8_t light[256];   // lightness step
  uint8_t scale[256];   // desaturate: v*k/100; saturate: v*k/150
};

void HslPixelFast(const HslCall& c, uint8_t* px, int ri, int bi) {
  int r = px[ri], g = px[1], b = px[bi];
  if (r == g && g == b) {
    px[ri] = px[1] = px[bi] = c.light[r];
    return;
  }
  int mx, mid, mn, hh;
  if (r >= g) {
    if (g >= b) { mx = r; mid = g; mn = b; hh = Sixty(g - b, r - b); }
    else if (b > r) { mx = b; mid = r; mn = g; hh = 239 + Sixty(r - g, b - g); }
    else { mx = r; mid = b; mn = g; hh = 299 + Sixty(r - b, r - g); }
  } else {  // g > r
    if (r >= b) { mx = g; mid = r; mn = b; hh = 59 + Sixty(g - r, g - b); }
    else if (g >= b) { mx = g; mid = b; mn = r; hh = 119 + Sixty(b - r, g - r); }
    else { mx = b; mid = g; mn = r; hh = 179 + Sixty(b - g, b - r); }
  }
  hh += c.hue;
  if (hh >= 360) hh -= 360;
  int bigM, smallM;
  if (c.desaturate) {
    int a = (mx + mid + mn) / 3;
    bigM = mx - c.scale[mx - a];
    smallM = mn + c.scale[a - mn];
  } else {
    int limit = 255 - mx < mn ? 255 - mx : mn;
    int delta = c.scale[mx - mn];
    if (delta > limit) delta = limit;
    bigM = mx + delta;
    smallM = mn - delta;
  }
  int x = (bigM - smallM) * kHueSplit.t[hh] / 60;
  switch (kHueSplit.sector[hh]) {
    case 0: r = bigM; g = smallM + x; b = smallM; break;
    case 1: r = bigM - x; g = bigM; b = smallM; break;
    case 2: r = smallM; g = bigM; b = smallM + x; break;
    case 3: r = smallM; g = bigM - x; b = bigM; break;
    case 4: r = smallM + x; g = smallM; b = bigM; break;
    default: r = bigM; g = smallM; b = bigM - x; break;
  }
  px[ri] = c.light[r];
  px[1] = c.light[g];
  px[bi] = c.light[b];
}

}  // namespace

int HueSatLight(std::span<uint8_t> buffer, size_t byteCount, size_t rowCount, int32_t hue,
                int32_t saturation, int32_t lightness, int32_t order) {
  size_t pixels;
  if (!kernel::HslArgsValid(hue, saturation, lightness) ||
      !kernel::HslPixels(buffer.size(), byteCount, rowCount, &pixels))
    return 0;
  HslCall c;
  c.hue = hue;
  c.desaturate = saturation < 100;
  for (int v = 0; v < 256; ++v) {
    int l = v;
    if (lightness < 100) l = v - v * (100 - lightness) / 100;
    else if (lightness > 100) l = v + (255 - v) * (lightness - 100) / 100;
    c.light[v] = uint8_t(l > 255 ? 255 : l);
    c.scale[v] = uint8_t(c.desaturate ? v * (100 - saturation) / 100 : v * (saturation - 100) / 150);
  }
  int ri = order == 0 ? 0 : 2, bi = 2 - ri;
  uint8_t* p = buffer.data();
  for (size_t i = 0; i < pixels; ++i) HslPixelFast(c, p + 3 * i, ri, bi);
  return 1;
}

// ---- sharpen kernels --------------------------------------------------------------------

namespace {

inline int FilterScalar(int level, int c, int n, int d) {
  int v;
  switch (level) {
    case 1: v = c + (c >> 1) - (n >> 3); break;
    case 2: v = 2 * c - (n >> 2); break;
    case 3: v = 2 * c + (c >> 1) - ((3 * n) >> 3); break;
    case -1: return (c + (n >> 2)) >> 1;
    default: return (c + n + d) / 9;
  }
  return (v & ~0xFF) ? -1 : v;
}

// Scalar positions first, first+every, ... <= last of one destination row.
inline void FilterSpanScalar(int level, uint8_t* out, const uint8_t* up, const uint8_t* own,
                             const uint8_t* down, size_t first, size_t last, size_t h, size_t every) {
  for (size_t x = first; x <= last; x += every) {
    int n = up[x] + own[x - h] + own[x + h] + down[x];
    int d = level == -2 ? up[x - h] + up[x + h] + down[x - h] + down[x + h] : 0;
    int v = FilterScalar(level, own[x], n, d);
    if (v >= 0) out[x] = uint8_t(v);
  }
}

#if HV_SSE2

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

// Writes the 16 positions at x of one row where `lanes` is set (and the result is in range).
template <int Level>
inline void FilterBlock(uint8_t* out, const uint8_t* up, const uint8_t* own, const uint8_t* down,
                        size_t x, size_t h, __m128i lanes, bool allLanes) {
  const __m128i z = _mm_setzero_si128();
  __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + x));
  __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + x - h));
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + x));
  __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + x + h));
  __m128i dn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + x));
  __m128i nlo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(u, z), _mm_unpacklo_epi8(l, z)),
                              _mm_add_epi16(_mm_unpacklo_epi8(r, z), _mm_unpacklo_epi8(dn, z)));
  __m128i nhi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(u, z), _mm_unpackhi_epi8(l, z)),
                              _mm_add_epi16(_mm_unpackhi_epi8(r, z), _mm_unpackhi_epi8(dn, z)));
  __m128i dlo = z, dhi = z;
  if constexpr (Level == -2) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + x - h));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + x + h));
    __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + x - h));
    __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + x + h));
    dlo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z)),
                        _mm_add_epi16(_mm_unpacklo_epi8(e, z), _mm_unpacklo_epi8(f, z)));
    dhi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z)),
                        _mm_add_epi16(_mm_unpackhi_epi8(e, z), _mm_unpackhi_epi8(f, z)));
  }
  __m128i vlo, vhi, mlo, mhi;
  vlo = Filter16<Level>(_mm_unpacklo_epi8(c, z), nlo, dlo, &mlo);
  vhi = Filter16<Level>(_mm_unpackhi_epi8(c, z), nhi, dhi, &mhi);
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

// Every destination row, positions first .. last; `channel` writes only bytes that are a
// multiple of 3 (first is one), else every byte. Blocks of 16, the last one overlapping the
// one before (recomputing a position gives the same byte), short rows scalar.
template <int Level>
void FilterRowsSse2(uint8_t* dst, const uint8_t* src, size_t rows, size_t stride, size_t first,
                    size_t last, size_t h, bool channel) {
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
      FilterSpanScalar(Level, out, up, own, down, first, last, h, every);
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

#endif  // HV_SSE2

void FilterRows(int level, uint8_t* dst, const uint8_t* src, size_t rows, size_t stride, size_t first,
                size_t last, size_t h, bool channel) {
#if HV_SSE2
  if (ActiveKernelIsa() >= kIsaSse2) {
    switch (level) {
      case 1: return FilterRowsSse2<1>(dst, src, rows, stride, first, last, h, channel);
      case 2: return FilterRowsSse2<2>(dst, src, rows, stride, first, last, h, channel);
      case 3: return FilterRowsSse2<3>(dst, src, rows, stride, first, last, h, channel);
      case -1: return FilterRowsSse2<-1>(dst, src, rows, stride, first, last, h, channel);
      default: return FilterRowsSse2<-2>(dst, src, rows, stride, first, last, h, channel);
    }
  }
#endif
  for (size_t i = 0; i + 2 < rows; ++i) {
    const uint8_t* up = src + i * stride;
    FilterSpanScalar(level, dst + i * stride, up, up + stride, up + 2 * stride, first, last, h,
                     channel ? 3 : 1);
  }
}

}  // namespace

int SharpenOneByte(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                   size_t stride) {
  kernel::SharpenExtent e = kernel::OneByteExtent(level, dst.size(), src.size(), rows, stride);
  if (!e.valid || kernel::Overlap(dst.data(), e.dstBytes, src.data(), e.srcBytes)) return 0;
  if (e.work) FilterRows(level, dst.data(), src.data(), rows, stride, 1, stride - 2, 1, false);
  return 1;
}

int SharpenThreeByte(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                     size_t pixels, size_t stride) {
  kernel::SharpenExtent e =
      kernel::ThreeByteExtent(level, dst.size(), src.size(), rows, pixels, stride, 2);
  if (!e.valid || kernel::Overlap(dst.data(), e.dstBytes, src.data(), e.srcBytes)) return 0;
  if (e.work) FilterRows(level, dst.data(), src.data(), rows, stride, 3, 3 * (pixels - 2), 3, true);
  return 1;
}

int SharpenPixels(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                  size_t pixels, size_t stride) {
  kernel::SharpenExtent e =
      kernel::ThreeByteExtent(level, dst.size(), src.size(), rows, pixels, stride, 0);
  if (!e.valid || kernel::Overlap(dst.data(), e.dstBytes, src.data(), e.srcBytes)) return 0;
  if (e.work) FilterRows(level, dst.data(), src.data(), rows, stride, 3, 3 * pixels - 4, 3, false);
  return 1;
}

// ---- byte shufflers ---------------------------------------------------------------------

namespace {

#if HV_SSE2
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

HV_TARGET_SSSE3 size_t InterleaveSsse3(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m128i* pm = reinterpret_cast<const __m128i*>(kInterleave.place);
  const __m128i* km = reinterpret_cast<const __m128i*>(kInterleave.keep);
  const __m128i p0 = _mm_load_si128(pm), p1 = _mm_load_si128(pm + 1), p2 = _mm_load_si128(pm + 2);
  const __m128i k0 = _mm_load_si128(km), k1 = _mm_load_si128(km + 1), k2 = _mm_load_si128(km + 2);
  size_t i = 0;
  // A block writes bytes 3i .. 3i+47; the last sample's byte is 3(count-1), so stop while a
  // whole block still ends at or before it.
  for (; i + 17 <= count; i += 16) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i* d = reinterpret_cast<__m128i*>(dst + 3 * i);
    __m128i d0 = _mm_loadu_si128(d), d1 = _mm_loadu_si128(d + 1), d2 = _mm_loadu_si128(d + 2);
    _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(d0, k0), _mm_shuffle_epi8(s, p0)));
    _mm_storeu_si128(d + 1, _mm_or_si128(_mm_and_si128(d1, k1), _mm_shuffle_epi8(s, p1)));
    _mm_storeu_si128(d + 2, _mm_or_si128(_mm_and_si128(d2, k2), _mm_shuffle_epi8(s, p2)));
  }
  return i;
}

// Interleave with byte permutes and masked stores: a 64-byte destination block starting at
// byte j takes sources ceil(j/3) ..; nothing of the destination is read.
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

HV_TARGET_AVX512 size_t InterleaveAvx512(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m512i idx[3] = {_mm512_loadu_si512(kInterleaveIndex.idx[0]), _mm512_loadu_si512(kInterleaveIndex.idx[1]),
                          _mm512_loadu_si512(kInterleaveIndex.idx[2])};
  const size_t extent = 3 * count - 2;
  size_t j = 0;
  for (; j + 64 <= extent; j += 64) {
    // At most 22 samples fall in a block; load exactly those.
    __m512i s = _mm512_maskz_loadu_epi8(0x3FFFFF, src + (j + 2) / 3);
    const __mmask64 mine = kStride3[j % 3];
    _mm512_mask_storeu_epi8(dst + j, mine, _mm512_maskz_permutexvar_epi8(mine, idx[j % 3], s));
  }
  return (j + 2) / 3;
}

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

HV_TARGET_SSSE3 size_t SwapSsse3(uint8_t* p, size_t count) {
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
  return i;
}
#endif  // HV_SSE2

}  // namespace

int InterleavePlane(std::span<uint8_t> dst, std::span<const uint8_t> src, size_t count) {
  size_t dstBytes;
  if (!kernel::StridedExtent(count, 3, &dstBytes) || dstBytes > dst.size() || count > src.size() ||
      kernel::Overlap(dst.data(), dstBytes, src.data(), count))
    return 0;
  uint8_t* d = dst.data();
  const uint8_t* s = src.data();
  size_t i = 0;
#if HV_SSE2
  if (ActiveKernelIsa() >= kIsaAvx512Vbmi) i = InterleaveAvx512(d, s, count);
  else if (ActiveKernelIsa() >= kIsaSsse3) i = InterleaveSsse3(d, s, count);
#endif
  for (; i + 4 <= count; i += 4) {
    d[3 * i] = s[i];
    d[3 * i + 3] = s[i + 1];
    d[3 * i + 6] = s[i + 2];
    d[3 * i + 9] = s[i + 3];
  }
  for (; i < count; ++i) d[3 * i] = s[i];
  return 1;
}

int PadRows(std::span<uint8_t> buffer, size_t rowBytes, size_t padBytes, size_t rows) {
  size_t total;
  if (!kernel::MulAdd(rows, rowBytes + padBytes, 0, &total) || rowBytes + padBytes < rowBytes ||
      total > buffer.size())
    return 0;
  const size_t wide = rowBytes + padBytes;
  uint8_t* p = buffer.data();
  // Last row first: a row only ever moves up, onto bytes already moved or its own.
  for (size_t k = rows; k-- > 0;) {
    std::memmove(p + k * wide, p + k * rowBytes, rowBytes);
    std::memset(p + k * wide + rowBytes, 0, padBytes);
  }
  return 1;
}

int SwapRedBlue(std::span<uint8_t> buffer, size_t count) {
  size_t bytes;
  if (!kernel::MulAdd(count, 3, 0, &bytes) || bytes > buffer.size()) return 0;
  uint8_t* p = buffer.data();
  size_t i = 0;
#if HV_SSE2
  if (ActiveKernelIsa() >= kIsaSsse3) i = SwapSsse3(p, count);
#endif
  for (; i < count; ++i) {
    uint8_t t = p[3 * i];
    p[3 * i] = p[3 * i + 2];
    p[3 * i + 2] = t;
  }
  return 1;
}

}  // namespace hv
