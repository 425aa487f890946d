// Line kernels: the production forms against the reference on random lines of every length and
// on every instruction-set path this machine has, and the reference on the worked examples.
// Buffers are exactly as long as the kernel's extent, so AddressSanitizer sees any overreach.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "pipeline/line_kernels.h"

namespace hv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Random(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& v : b) v = uint8_t(rng());
  return b;
}

// Runs body once per instruction-set path the processor offers, then restores the best one.
template <class F>
void ForEachIsa(F body) {
  for (int isa = kIsaScalar; isa <= DetectedKernelIsa(); ++isa) {
    LimitKernelIsa(KernelIsa(isa));
    SCOPED_TRACE(KernelIsaName(KernelIsa(isa)));
    body();
  }
  LimitKernelIsa(kIsaAvx512Vbmi);
}

// Every length 1 .. 2100, then sparser up to a colour line of an A4 page at 600 dpi.
std::vector<size_t> Lengths() {
  std::vector<size_t> n;
  for (size_t i = 1; i <= 2100; ++i) n.push_back(i);
  for (size_t i = 2101; i <= 5000; i += 97) n.push_back(i);
  n.push_back(4960);
  n.push_back(14880);
  return n;
}

// The choice follows the cap: each path this machine has when asked for, never one above it.
TEST(KernelIsaChoice, CapIsHonoured) {
  for (int isa = kIsaScalar; isa <= kIsaAvx512Vbmi; ++isa) {
    LimitKernelIsa(KernelIsa(isa));
    EXPECT_EQ(ActiveKernelIsa(), isa <= DetectedKernelIsa() ? isa : DetectedKernelIsa()) << isa;
    for (int other = kIsaScalar; other < isa; ++other)
      EXPECT_STRNE(KernelIsaName(KernelIsa(isa)), KernelIsaName(KernelIsa(other)));
  }
  LimitKernelIsa(kIsaAvx512Vbmi);
  EXPECT_EQ(ActiveKernelIsa(), DetectedKernelIsa());
}

// Each path's kernels come from its own set's forms or a lower set's, so a processor with only
// that path's sets can run every one; the interleave keeps the SSSE3 form on the wider paths
// (the AVX-512 form measured slower); unknown entries and paths answer scalar.
TEST(KernelIsaChoice, FormsNeverAboveTheirPath) {
  for (int path = kIsaScalar; path <= kIsaAvx512Vbmi; ++path)
    for (int e = 0; e < kEntryCount; ++e) {
      const KernelIsa form = KernelFormIsa(KernelEntry(e), KernelIsa(path));
      EXPECT_GE(form, kIsaScalar) << path << " " << e;
      EXPECT_LE(form, path) << path << " " << e;
    }
  EXPECT_EQ(KernelFormIsa(kEntryInterleave, kIsaAvx512Vbmi), kIsaSsse3);
  EXPECT_EQ(KernelFormIsa(kEntryInterleave, kIsaAvx2), kIsaSsse3);
  EXPECT_EQ(KernelFormIsa(kEntryLut3, kIsaAvx512Vbmi), kIsaAvx512Vbmi);
  EXPECT_EQ(KernelFormIsa(kEntryRotate1, kIsaAvx2), kIsaAvx2);
  EXPECT_EQ(KernelFormIsa(kEntryCount, kIsaAvx2), kIsaScalar);
  EXPECT_EQ(KernelFormIsa(kEntryLut1, KernelIsa(kIsaAvx512Vbmi + 1)), kIsaScalar);
  EXPECT_EQ(KernelFormIsa(kEntryLut1, KernelIsa(-1)), kIsaScalar);
}

TEST(LineKernelsMatch, ApplyLut) {
  ForEachIsa([] {
    std::mt19937 rng(1);
    for (size_t step : {1, 2, 3}) {
      for (size_t n : Lengths()) {
        Bytes table = Random(rng, 256);
        Bytes a = Random(rng, (n - 1) * step + 1), b = a;
        ASSERT_EQ(ref::ApplyLut(a, std::span<const uint8_t, 256>(table.data(), 256), n, step), 1);
        ASSERT_EQ(ApplyLut(b, std::span<const uint8_t, 256>(table.data(), 256), n, step), 1);
        ASSERT_EQ(a, b) << "n=" << n << " step=" << step;
      }
    }
  });
}

TEST(LineKernelsMatch, CountHistogram) {
  std::mt19937 rng(2);
  for (size_t step : {1, 3}) {
    for (size_t n : Lengths()) {
      // Narrow value ranges make long runs of one bin, as on paper white.
      Bytes line = Random(rng, (n - 1) * step + 1);
      if (n % 2) for (auto& v : line) v = uint8_t(250 + v % 3);
      std::vector<uint32_t> a(256), b(256);
      for (size_t v = 0; v < 256; ++v) a[v] = b[v] = uint32_t(rng());
      ASSERT_EQ(ref::CountHistogram(line, std::span<uint32_t, 256>(a.data(), 256), n, step), 1);
      ASSERT_EQ(CountHistogram(line, std::span<uint32_t, 256>(b.data(), 256), n, step), 1);
      ASSERT_EQ(a, b) << "n=" << n << " step=" << step;
    }
  }
}

TEST(LineKernelsMatch, HueSatLight) {
  ForEachIsa([] {
    std::mt19937 rng(3);
    struct Setting { int32_t h, s, l, order; };
    const Setting settings[] = {{0, 100, 100, 0},  {120, 100, 100, 0}, {359, 0, 100, 1},
                                {37, 63, 100, 0},  {200, 200, 100, 1}, {90, 150, 40, 0},
                                {300, 130, 170, 1}, {0, 100, 0, 0},    {1, 199, 200, 0}};
    for (const Setting& s : settings) {
      for (size_t n = 1; n <= 700; ++n) {
        Bytes a = Random(rng, 3 * n), b = a;
        if (n % 3 == 0)  // some grey and near-grey pixels
          for (size_t p = 0; p < n; p += 2) a[3 * p + 1] = a[3 * p + 2] = b[3 * p + 1] = b[3 * p + 2] = a[3 * p];
        ASSERT_EQ(ref::HueSatLight(a, 3 * n, 1, s.h, s.s, s.l, s.order), 1);
        ASSERT_EQ(HueSatLight(b, 3 * n, 1, s.h, s.s, s.l, s.order), 1);
        ASSERT_EQ(a, b) << "n=" << n << " h=" << s.h << " s=" << s.s << " l=" << s.l;
      }
    }
  });
}

TEST(LineKernelsMatch, HueSatLightEveryColourOnce) {
  // All 2^24 colours would be slow under the sanitizers; every colour on a 5-step grid plus the
  // extremes covers each sector, each tie and each rounding boundary of the tables.
  Bytes px;
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 5) px.insert(px.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  ForEachIsa([&px] {
    for (int32_t h : {0, 59, 60, 61, 181, 359})
      for (int32_t s : {0, 99, 100, 101, 200})
        for (int32_t l : {0, 50, 100, 199}) {
          Bytes a = px, b = px;
          ref::HueSatLight(a, a.size(), 1, h, s, l, 0);
          HueSatLight(b, b.size(), 1, h, s, l, 0);
          ASSERT_EQ(a, b) << "h=" << h << " s=" << s << " l=" << l;
        }
  });
}

TEST(LineKernelsMatch, HueSatLightEveryHueQuotient) {
  // The hue step divides 60 times the distance of the middle channel by the spread: every
  // spread 0..255 with every middle value, in all six channel orders, so each quotient the vector
  // forms compute (and its rounding) is checked.
  Bytes px;
  for (int spread = 0; spread < 256; ++spread)
    for (int mid = 0; mid <= spread; ++mid) {
      const uint8_t lo = uint8_t(255 - spread), v[3] = {uint8_t(lo + spread), uint8_t(lo + mid), lo};
      for (const auto& o : {std::array{0, 1, 2}, std::array{0, 2, 1}, std::array{1, 0, 2}, std::array{1, 2, 0},
                            std::array{2, 0, 1}, std::array{2, 1, 0}})
        px.insert(px.end(), {v[o[0]], v[o[1]], v[o[2]]});
    }
  ForEachIsa([&px] {
    for (int32_t h : {0, 1, 179, 359})
      for (int32_t s : {40, 100, 160}) {
        Bytes a = px, b = px;
        ref::HueSatLight(a, a.size(), 1, h, s, 100, 1);
        HueSatLight(b, b.size(), 1, h, s, 100, 1);
        ASSERT_EQ(a, b) << "h=" << h << " s=" << s;
      }
  });
}

// Both sharpen forms and the fused three-channel call, all levels, against the reference.
TEST(LineKernelsMatch, Sharpen) {
  ForEachIsa([] {
    std::mt19937 rng(4);
    std::vector<size_t> widths;
    for (size_t w = 1; w <= 400; ++w) widths.push_back(w);
    for (size_t w : {511, 512, 513, 1000, 2047, 2048, 2049, 4960}) widths.push_back(w);
    for (int32_t level : {1, 2, 3, -1, -2}) {
      for (size_t w : widths) {
        size_t rows = 3 + w % 3;
        // One-byte form over rows of w bytes.
        {
          Bytes src = Random(rng, rows * w), a = Random(rng, (rows - 2) * w), b = a;
          ASSERT_EQ(ref::SharpenOneByte(level, a, src, rows, w), 1);
          ASSERT_EQ(SharpenOneByte(level, b, src, rows, w), 1);
          ASSERT_EQ(a, b) << "one-byte level=" << level << " w=" << w;
        }
        // Three-byte forms over w pixels, rows padded to a multiple of 4 as bitmap rows are.
        size_t stride = (3 * w + 3) / 4 * 4;
        Bytes src = Random(rng, (rows - 1) * stride + 3 * w);
        Bytes a = Random(rng, (rows - 3) * stride + 3 * w), b = a, c = a;
        for (size_t ch = 0; ch < 3; ++ch) {
          size_t end = ch + (rows - 1) * stride + 3 * w - 2;  // exact extents of the channel
          size_t dend = ch + (rows - 3) * stride + 3 * w - 2;
          std::span<const uint8_t> s(src.data() + ch, end - ch);
          ASSERT_EQ(ref::SharpenThreeByte(level, std::span(a.data() + ch, dend - ch), s, rows, w, stride), 1);
          ASSERT_EQ(SharpenThreeByte(level, std::span(b.data() + ch, dend - ch), s, rows, w, stride), 1);
        }
        ASSERT_EQ(a, b) << "three-byte level=" << level << " w=" << w;
        ASSERT_EQ(SharpenPixels(level, c, src, rows, w, stride), 1);
        ASSERT_EQ(a, c) << "fused level=" << level << " w=" << w;
      }
    }
  });
}

TEST(LineKernelsMatch, InterleavePlaneAndSwapRedBlue) {
  ForEachIsa([] {
    std::mt19937 rng(5);
    for (size_t n : Lengths()) {
      Bytes src = Random(rng, n), a = Random(rng, 3 * n - 2), b = a;
      ASSERT_EQ(ref::InterleavePlane(a, src, n), 1);
      ASSERT_EQ(InterleavePlane(b, src, n), 1);
      ASSERT_EQ(a, b) << "interleave n=" << n;

      Bytes c = Random(rng, 3 * n), d = c;
      ASSERT_EQ(ref::SwapRedBlue(c, n), 1);
      ASSERT_EQ(SwapRedBlue(d, n), 1);
      ASSERT_EQ(c, d) << "swap n=" << n;
    }
  });
}

TEST(LineKernelsMatch, PadRows) {
  std::mt19937 rng(6);
  for (size_t rowBytes : {1, 3, 5, 64, 1001})
    for (size_t pad : {1, 2, 3, 7, 100})
      for (size_t rows : {1, 2, 9}) {
        Bytes a = Random(rng, rows * (rowBytes + pad)), b = a;
        ASSERT_EQ(ref::PadRows(a, rowBytes, pad, rows), 1);
        ASSERT_EQ(PadRows(b, rowBytes, pad, rows), 1);
        ASSERT_EQ(a, b) << rowBytes << " " << pad << " " << rows;
      }
}

// ---- worked examples, on both forms ----

struct Impl {
  const char* name;
  int (*hsl)(std::span<uint8_t>, size_t, size_t, int32_t, int32_t, int32_t, int32_t);
  int (*one)(int32_t, std::span<uint8_t>, std::span<const uint8_t>, size_t, size_t);
  int (*histogram)(std::span<const uint8_t>, std::span<uint32_t, 256>, size_t, size_t);
  int (*pad)(std::span<uint8_t>, size_t, size_t, size_t);
  int (*interleave)(std::span<uint8_t>, std::span<const uint8_t>, size_t);
  int (*lut)(std::span<uint8_t>, std::span<const uint8_t, 256>, size_t, size_t);
};
const Impl kImpls[] = {
    {"ref", ref::HueSatLight, ref::SharpenOneByte, ref::CountHistogram, ref::PadRows, ref::InterleavePlane,
     ref::ApplyLut},
    {"production", HueSatLight, SharpenOneByte, CountHistogram, PadRows, InterleavePlane, ApplyLut},
};

TEST(LineKernelExamples, HueSatLight) {
  struct Case { uint8_t in[3]; int32_t h, s, l; uint8_t out[3]; };
  const Case cases[] = {
      {{255, 0, 0}, 120, 100, 100, {0, 255, 0}},      // pure red turned to pure green
      {{128, 128, 128}, 77, 100, 100, {128, 128, 128}},  // grey has no hue
      {{200, 100, 50}, 0, 0, 100, {116, 116, 116}},     // no saturation: the average
      {{200, 100, 50}, 0, 200, 100, {250, 83, 0}},      // full saturation, clipped by the limit
      {{200, 100, 50}, 0, 100, 200, {255, 255, 255}},   // full lightness
      {{200, 100, 50}, 0, 100, 0, {0, 0, 0}},           // no lightness
      {{7, 7, 7}, 0, 100, 200, {255, 255, 255}},        // grey still gets the lightness
  };
  for (const Impl& impl : kImpls) {
    for (const Case& c : cases) {
      for (int32_t order : {0, 1}) {
        uint8_t px[3] = {c.in[0], c.in[1], c.in[2]};
        if (order) std::swap(px[0], px[2]);
        ASSERT_EQ(impl.hsl(std::span<uint8_t>(px), 3, 1, c.h, c.s, c.l, order), 1);
        if (order) std::swap(px[0], px[2]);
        EXPECT_EQ(Bytes(px, px + 3), Bytes(c.out, c.out + 3))
            << impl.name << " order " << order << " in " << int(c.in[0]) << "," << int(c.in[1]) << ","
            << int(c.in[2]);
      }
    }
  }
}

TEST(LineKernelExamples, HueSatLightRowsAreContiguousPixels) {
  // Two rows of 7 bytes are 2 * (7 div 3) = 4 pixels back to back; bytes 12.. are not touched.
  for (const Impl& impl : kImpls) {
    Bytes b(15, 90);
    ASSERT_EQ(impl.hsl(b, 7, 2, 0, 100, 0, 0), 1);
    EXPECT_EQ(b, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 90, 90, 90})) << impl.name;
  }
}

TEST(LineKernelExamples, SharpenFlatAreaAndHardEdge) {
  const size_t w = 8;
  // Three rows with an edge between bytes 3 and 4.
  Bytes src(3 * w);
  for (size_t r = 0; r < 3; ++r)
    for (size_t x = 0; x < w; ++x) src[r * w + x] = x < 4 ? 0 : 255;
  for (const Impl& impl : kImpls) {
    for (int32_t level : {1, 2, 3}) {
      Bytes dst(w, 77);
      ASSERT_EQ(impl.one(level, dst, src, 3, w), 1);
      // Flat parts filter to themselves; at the edge the dark side would go below 0 and the
      // bright side above 255, so both keep what the destination held; the ends are not written.
      Bytes expect = {77, 0, 0, 77, 77, 255, 255, 77};
      EXPECT_EQ(dst, expect) << impl.name << " level " << level;
    }
    // Softening blurs the edge instead: (c + n/4)/2 and the 3 x 3 mean.
    Bytes soft1(w, 77), soft2(w, 77);
    impl.one(-1, soft1, src, 3, w);
    impl.one(-2, soft2, src, 3, w);
    EXPECT_EQ(soft1, (Bytes{77, 0, 0, 31, 223, 255, 255, 77})) << impl.name;
    EXPECT_EQ(soft2, (Bytes{77, 0, 0, 85, 170, 255, 255, 77})) << impl.name;
  }
}

TEST(LineKernelExamples, SharpenSingleLineAgainstItself) {
  // A line filtered with itself above and below: only the horizontal neighbours differ.
  const Bytes line = {50, 100, 50, 100, 50};
  Bytes src;
  for (int r = 0; r < 3; ++r) src.insert(src.end(), line.begin(), line.end());
  for (const Impl& impl : kImpls) {
    Bytes dst = line;
    impl.one(1, dst, src, 3, line.size());
    // x=1: c=100, n=50+50+100+100=300: 150-37=113; x=2: c=50, n=300: 75-37=38.
    EXPECT_EQ(dst, (Bytes{50, 113, 38, 113, 50})) << impl.name;
  }
}

TEST(LineKernelExamples, CountHistogramCarriesIntoHighWord) {
  Bytes samples(40000, 9);
  for (const Impl& impl : kImpls) {
    std::vector<uint32_t> c(256, 0);
    std::span<uint32_t, 256> counters(c.data(), 256);
    ASSERT_EQ(impl.histogram(samples, counters, samples.size(), 1), 1);
    ASSERT_EQ(impl.histogram(samples, counters, samples.size(), 1), 1);
    EXPECT_EQ(c[9], 80000u) << impl.name;
    uint8_t raw[4];
    std::memcpy(raw, &c[9], 4);  // low word 0x3880, high word 0x0001
    EXPECT_EQ(raw[0] | raw[1] << 8, 0x3880) << impl.name;
    EXPECT_EQ(raw[2] | raw[3] << 8, 1) << impl.name;
    EXPECT_EQ(c[8] + c[10], 0u) << impl.name;
  }
}

TEST(LineKernelExamples, PadRows) {
  for (const Impl& impl : kImpls) {
    Bytes b = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 1, 2, 3, 4, 5, 6};
    ASSERT_EQ(impl.pad(b, 5, 3, 2), 1);
    EXPECT_EQ(b, (Bytes{'a', 'b', 'c', 'd', 'e', 0, 0, 0, 'f', 'g', 'h', 'i', 'j', 0, 0, 0})) << impl.name;
  }
}

TEST(LineKernelExamples, InterleaveThreePlanes) {
  const Bytes raw = {10, 20, 30, 40, 50, 60, 70, 80, 90};  // R, G, B planes of 3 pixels
  for (const Impl& impl : kImpls) {
    Bytes out(9, 0);
    for (size_t p = 0; p < 3; ++p)
      ASSERT_EQ(impl.interleave(std::span(out).subspan(p), std::span(raw).subspan(3 * p, 3), 3), 1);
    EXPECT_EQ(out, (Bytes{10, 40, 70, 20, 50, 80, 30, 60, 90})) << impl.name;
  }
}

TEST(LineKernelExamples, ApplyLutStepThreeTouchesEveryThirdByte) {
  Bytes table(256);
  for (int v = 0; v < 256; ++v) table[v] = uint8_t(255 - v);
  for (const Impl& impl : kImpls) {
    Bytes b(3 * 11 - 2, 5);
    ASSERT_EQ(impl.lut(b, std::span<const uint8_t, 256>(table.data(), 256), 11, 3), 1);
    for (size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i], i % 3 ? 5 : 250) << impl.name << " " << i;
  }
}

// Calls whose buffers are too short or whose values are out of range do nothing and say so.
TEST(LineKernelArgs, RefusedCallsTouchNothing) {
  Bytes table(256, 0);
  std::span<const uint8_t, 256> t(table.data(), 256);
  std::vector<uint32_t> h(256, 0);
  std::span<uint32_t, 256> counters(h.data(), 256);
  Bytes buf(30, 1);
  const Bytes orig = buf;
  for (const Impl& impl : kImpls) {
    SCOPED_TRACE(impl.name);
    EXPECT_EQ(impl.lut(buf, t, 11, 3), 0);            // needs 31 bytes
    EXPECT_EQ(impl.lut(buf, t, 2, 0), 0);             // no step
    EXPECT_EQ(impl.histogram(buf, counters, 31, 1), 0);
    EXPECT_EQ(impl.hsl(buf, 33, 1, 0, 100, 100, 0), 0);  // 11 pixels in 30 bytes
    EXPECT_EQ(impl.hsl(buf, 30, 1, 360, 100, 100, 0), 0);
    EXPECT_EQ(impl.hsl(buf, 30, 1, 0, 201, 100, 0), 0);
    EXPECT_EQ(impl.hsl(buf, 30, 1, 0, 100, -1, 0), 0);
    EXPECT_EQ(impl.pad(buf, 8, 3, 3), 0);             // 3 rows of 11 bytes
    EXPECT_EQ(impl.interleave(std::span(buf).subspan(0, 9), std::span(buf).subspan(20, 4), 4), 0);
    EXPECT_EQ(impl.interleave(std::span(buf).subspan(0, 10), std::span(buf).subspan(5, 4), 4), 0);  // overlap
    Bytes big(3 * 10);
    EXPECT_EQ(impl.one(1, std::span(big).subspan(0, 9), std::span(buf).subspan(0, 29), 3, 10), 0);
    EXPECT_EQ(impl.one(4, std::span(big).subspan(0, 10), std::span(buf).subspan(0, 30), 3, 10), 0);
    EXPECT_EQ(impl.one(1, std::span(buf).subspan(0, 10), std::span(buf).subspan(0, 30), 3, 10), 0);  // overlap
    EXPECT_EQ(impl.one(1, std::span<uint8_t>(), std::span<const uint8_t>(), 2, 10), 1);  // no rows to write
  }
  EXPECT_EQ(SwapRedBlue(buf, 11), 0);
  EXPECT_EQ(ref::SwapRedBlue(buf, 11), 0);
  EXPECT_EQ(buf, orig);
}

}  // namespace
}  // namespace hv
