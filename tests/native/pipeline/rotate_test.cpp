// Rotation: production against reference for every depth, direction, instruction-set path and
// way of cutting the image into strips; the placement rules on small literal images; the 1-bit
// padding when the height is or is not a multiple of 8; the rows a left rotation skips.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pipeline/line_kernels.h"
#include "pipeline/rotate.h"

namespace hv {
namespace {

using Bytes = std::vector<uint8_t>;
using RotateFn = int (*)(std::span<uint8_t>, std::span<const uint8_t>, uint32_t, uint32_t, uint32_t,
                         uint32_t, int32_t);

// Rotates a whole image fed in strips of `strip` lines into a fresh zero-filled destination.
Bytes RotateInStrips(RotateFn fn, const Bytes& src, uint32_t lineBytes, uint32_t total, int32_t bpp,
                     uint32_t strip) {
  RotatedShape shape;
  EXPECT_EQ(RotateShape(lineBytes, total, bpp, &shape), 1);
  Bytes dst(shape.imageBytes, 0);
  for (uint32_t k = 0; k < total; k += strip) {
    uint32_t n = std::min(strip, total - k);
    // Each strip in a buffer of its own exact size, so reading past it is caught.
    Bytes part(src.begin() + size_t(k) * lineBytes, src.begin() + size_t(k + n) * lineBytes);
    EXPECT_EQ(fn(dst, part, lineBytes, n, total, k, bpp), 1);
  }
  return dst;
}

TEST(RotateMatch, ProductionEqualsReference) {
  std::mt19937 rng(7);
  struct Dir { RotateFn fast, slow; const char* name; };
  const Dir dirs[] = {{RotateRight, ref::RotateRight, "right"}, {RotateLeft, ref::RotateLeft, "left"}};
  for (int isa = kIsaScalar; isa <= DetectedKernelIsa(); ++isa) {
    LimitKernelIsa(KernelIsa(isa));
    for (int32_t bpp : {1, 8, 24}) {
      for (uint32_t pixels : {1u, 3u, 4u, 5u, 15u, 16u, 17u, 31u, 33u, 64u, 130u}) {
        uint32_t lineBytes = bpp == 24 ? 3 * pixels : (bpp == 8 ? pixels : (pixels + 7) / 8);
        if (bpp == 24 && pixels % 5 == 0) lineBytes += 2;  // bytes beyond the last whole pixel
        for (uint32_t total : {1u, 2u, 7u, 8u, 9u, 13u, 16u, 21u, 40u}) {
          Bytes src(size_t(lineBytes) * total);
          for (auto& v : src) v = uint8_t(rng());
          for (uint32_t strip : {1u, 3u, 4u, 5u, 8u, 12u, 16u, 40u}) {
            for (const Dir& d : dirs) {
              Bytes a = RotateInStrips(d.slow, src, lineBytes, total, bpp, strip);
              Bytes b = RotateInStrips(d.fast, src, lineBytes, total, bpp, strip);
              ASSERT_EQ(a, b) << KernelIsaName(KernelIsa(isa)) << " " << d.name << " bpp=" << bpp
                              << " lineBytes=" << lineBytes << " total=" << total << " strip=" << strip;
            }
          }
        }
      }
    }
  }
  LimitKernelIsa(kIsaAvx512Vbmi);
}

TEST(RotateMatch, PageSizedStrips) {
  // The strip heights band processing uses for an A4 page at 600 dpi: 4 colour lines, 8 grey,
  // 104 bi-level, on a page cut down in height.
  std::mt19937 rng(8);
  struct Case { int32_t bpp; uint32_t lineBytes, strip; };
  for (const Case& c : {Case{24, 14880, 4}, Case{8, 4960, 8}, Case{1, 620, 104}}) {
    const uint32_t total = 61;
    Bytes src(size_t(c.lineBytes) * total);
    for (auto& v : src) v = uint8_t(rng());
    EXPECT_EQ(RotateInStrips(RotateRight, src, c.lineBytes, total, c.bpp, c.strip),
              RotateInStrips(ref::RotateRight, src, c.lineBytes, total, c.bpp, c.strip)) << c.bpp;
    EXPECT_EQ(RotateInStrips(RotateLeft, src, c.lineBytes, total, c.bpp, c.strip),
              RotateInStrips(ref::RotateLeft, src, c.lineBytes, total, c.bpp, c.strip)) << c.bpp;
  }
}

TEST(RotateMatch, TallStrips) {
  // Strips of many lines, on every path. 1 bit: taller than the sixteen byte columns one kernel
  // call fills, their first and last columns partly in the strip, on lines of several 16-byte
  // blocks and a tail. 8 and 24 bits: strips cut into tiles (128 lines by 32 or 16 pixels) with a
  // part tile at the bottom (one of fewer than 8 lines too), starting anywhere in a tile, on
  // lines of several tiles ending in a part tile (some narrower than one transpose block), with
  // bytes beyond the last whole pixel.
  std::mt19937 rng(9);
  struct Case { int32_t bpp; uint32_t lineBytes; };
  const Case cases[] = {{1, 37}, {1, 64}, {8, 73}, {8, 150}, {24, 3 * 66 + 2}, {24, 3 * 137}};
  for (int isa = kIsaScalar; isa <= DetectedKernelIsa(); ++isa) {
    LimitKernelIsa(KernelIsa(isa));
    for (const Case& c : cases) {
      const uint32_t total = 301;
      Bytes src(size_t(c.lineBytes) * total);
      for (auto& v : src) v = uint8_t(rng());
      for (uint32_t strip : {16u, 17u, 64u, 129u, 203u, 301u}) {
        if (c.bpp == 1 && strip < 129) continue;
        EXPECT_EQ(RotateInStrips(RotateRight, src, c.lineBytes, total, c.bpp, strip),
                  RotateInStrips(ref::RotateRight, src, c.lineBytes, total, c.bpp, strip))
            << KernelIsaName(KernelIsa(isa)) << " bpp=" << c.bpp << " lineBytes=" << c.lineBytes << " strip=" << strip;
        EXPECT_EQ(RotateInStrips(RotateLeft, src, c.lineBytes, total, c.bpp, strip),
                  RotateInStrips(ref::RotateLeft, src, c.lineBytes, total, c.bpp, strip))
            << KernelIsaName(KernelIsa(isa)) << " bpp=" << c.bpp << " lineBytes=" << c.lineBytes << " strip=" << strip;
      }
    }
  }
  LimitKernelIsa(kIsaAvx512Vbmi);
}

struct Impl { const char* name; RotateFn right, left; };
const Impl kImpls[] = {{"ref", ref::RotateRight, ref::RotateLeft}, {"production", RotateRight, RotateLeft}};

TEST(RotateExamples, GreyAndColourPlacement) {
  // Two lines of three pixels: 1 2 3 / 4 5 6.
  const Bytes grey = {1, 2, 3, 4, 5, 6};
  const Bytes colour = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6};
  for (const Impl& impl : kImpls) {
    EXPECT_EQ(RotateInStrips(impl.right, grey, 3, 2, 8, 1), (Bytes{4, 1, 5, 2, 6, 3})) << impl.name;
    EXPECT_EQ(RotateInStrips(impl.left, grey, 3, 2, 8, 2), (Bytes{3, 6, 2, 5, 1, 4})) << impl.name;
    Bytes right = RotateInStrips(impl.right, colour, 9, 2, 24, 2);
    EXPECT_EQ(right, (Bytes{4, 4, 4, 1, 1, 1, 5, 5, 5, 2, 2, 2, 6, 6, 6, 3, 3, 3})) << impl.name;
    Bytes left = RotateInStrips(impl.left, colour, 9, 2, 24, 1);
    EXPECT_EQ(left, (Bytes{3, 3, 3, 6, 6, 6, 2, 2, 2, 5, 5, 5, 1, 1, 1, 4, 4, 4})) << impl.name;
  }
}

bool Bit(const Bytes& img, size_t rowBytes, size_t row, size_t col) {
  return (img[row * rowBytes + col / 8] >> (7 - col % 8)) & 1;
}

// 1 bit: source line k lands in column T-1-k (right) or k (left) of ceil(T/8)-byte rows, for
// heights that are and are not a multiple of eight, fed in strips that do not start on a group
// of eight; the bits beyond column T-1 stay zero.
TEST(RotateExamples, BiLevelPaddingAndPlacement) {
  std::mt19937 rng(9);
  for (const Impl& impl : kImpls) {
    for (uint32_t total : {13u, 16u, 1u, 8u, 9u}) {
      const uint32_t lineBytes = 3;  // 24 pixels
      Bytes src(lineBytes * total);
      for (auto& v : src) v = uint8_t(rng());
      const size_t rowBytes = (total + 7) / 8;
      for (bool right : {true, false}) {
        Bytes dst = RotateInStrips(right ? impl.right : impl.left, src, lineBytes, total, 1, 5);
        ASSERT_EQ(dst.size(), rowBytes * 24);
        for (size_t k = 0; k < total; ++k)
          for (size_t q = 0; q < 24; ++q) {
            bool on = (src[k * lineBytes + q / 8] >> (7 - q % 8)) & 1;
            size_t row = right ? q : 23 - q, col = right ? total - 1 - k : k;
            ASSERT_EQ(Bit(dst, rowBytes, row, col), on)
                << impl.name << (right ? " right" : " left") << " T=" << total << " k=" << k << " q=" << q;
          }
        for (size_t row = 0; row < 24; ++row)
          for (size_t col = total; col < rowBytes * 8; ++col)
            ASSERT_FALSE(Bit(dst, rowBytes, row, col)) << impl.name << " padding T=" << total;
      }
    }
  }
}

TEST(RotateExamples, LeftSkip) {
  struct Case { uint32_t unit, width; int32_t bpp; int ok; uint32_t skip; };
  const Case cases[] = {
      {2560, 2480, 8, 1, 80}, {2560, 2480, 24, 1, 80}, {320, 2480, 1, 1, 80},
      {2480, 2480, 8, 1, 0},  {2480, 2481, 8, 0, 0},   {310, 2481, 1, 0, 0}, {100, 10, 16, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t skip = 12345;
    EXPECT_EQ(RotateLeftSkip(c.unit, c.width, c.bpp, &skip), c.ok) << c.unit << " " << c.width;
    if (c.ok) {
      EXPECT_EQ(skip, c.skip);
    }
  }
  // After the skip, a left-rotated grey image is the rotation of its cropped part: raw lines of
  // 10 pixels of which 7 are image; rotated row r comes from source pixel 6 - r.
  const uint32_t raw = 10, width = 7, lines = 4;
  Bytes src(raw * lines);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i);
  uint32_t skip = 0;
  ASSERT_EQ(RotateLeftSkip(raw, width, 8, &skip), 1);
  for (const Impl& impl : kImpls) {
    Bytes dst = RotateInStrips(impl.left, src, raw, lines, 8, 3);
    for (uint32_t r = 0; r < width; ++r)
      for (uint32_t k = 0; k < lines; ++k)
        EXPECT_EQ(dst[(skip + r) * lines + k], src[k * raw + (width - 1 - r)]) << impl.name;
  }
}

TEST(RotateArgs, RefusedCallsTouchNothing) {
  Bytes strip(40, 7), image(400, 0);
  for (const Impl& impl : kImpls) {
    SCOPED_TRACE(impl.name);
    EXPECT_EQ(impl.right(image, strip, 10, 4, 10, 7, 8), 0);   // lines 7..10 of 10
    EXPECT_EQ(impl.right(image, strip, 10, 5, 10, 0, 8), 0);   // strip holds 4 lines
    EXPECT_EQ(impl.left(image, strip, 10, 4, 10, 0, 16), 0);   // depth
    EXPECT_EQ(impl.left(std::span(image).subspan(0, 99), strip, 10, 4, 10, 0, 8), 0);  // image 100
    EXPECT_EQ(impl.left(image, std::span(image).subspan(0, 40), 10, 4, 10, 0, 8), 0);  // overlap
    EXPECT_EQ(impl.left(image, strip, 0, 4, 10, 0, 8), 0);     // empty lines
    EXPECT_EQ(impl.left(image, strip, 2, 4, 10, 0, 24), 0);    // no whole pixel
  }
  EXPECT_EQ(image, Bytes(400, 0));
  RotatedShape s;
  EXPECT_EQ(RotateShape(0x10000, 0x10000, 8, &s), 0);  // 4 GiB
  ASSERT_EQ(RotateShape(620, 7015, 1, &s), 1);
  EXPECT_EQ(s.rowBytes, 877u);
  EXPECT_EQ(s.rows, 4960u);
  ASSERT_EQ(RotateShape(14880, 7015, 24, &s), 1);
  EXPECT_EQ(s.rowBytes, 21045u);
  EXPECT_EQ(s.rows, 4960u);
}

}  // namespace
}  // namespace hv
