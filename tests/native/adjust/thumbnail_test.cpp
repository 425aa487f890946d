// Thumbnails from the prescan file: selection maps, the bitmap layout, hostile files, and the
// adjustments applied to a thumbnail.
#include "adjust/thumbnail_image.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "adjust/tone_stages.h"
#include "common/dib.h"
#include "pipeline/line_kernels.h"

namespace hv {
namespace {

using Bytes = std::vector<uint8_t>;

// The header takes 7 bytes: rows, pixels, the mode byte and the length, with the 16-bit values low
// byte first. The samples depend on row, column and channel and wrap at 256, so a swapped channel
// or a wrong row shows up in the comparisons.
Bytes Prescan(uint16_t rows, uint16_t pixels, uint16_t length = 1700, uint8_t mode = 0) {
  Bytes f(kPrescanHeaderBytes + size_t(rows) * pixels * 3);
  StoreLe16(f.data(), rows);
  StoreLe16(f.data() + 2, pixels);
  f[4] = mode;
  StoreLe16(f.data() + 5, length);
  for (size_t y = 0; y < rows; ++y)
    for (size_t x = 0; x < pixels; ++x)
      for (size_t c = 0; c < 3; ++c) f[7 + (y * pixels + x) * 3 + c] = uint8_t(y * 40 + x * 7 + c * 90 + (x * y) % 13);
  return f;
}

struct Thumb {
  ThumbnailPlan plan;
  Bytes dib;
};

// Planning comes first because it validates the file and gives the exact buffer size. After a
// refused plan the bitmap is left empty.
bool Build(const Bytes& file, int32_t rw, int32_t rh, int kind, Thumb* t) {
  if (!PlanThumbnail(file, rw, rh, kind, &t->plan)) return false;
  t->dib.assign(t->plan.dibBytes, 0);
  std::span<const uint8_t> data(file);
  // The filler gets the samples without their header. The 300 is a resolution in dots per inch,
  // and the header stores it per metre: 300 / 0.0254 = 11811.
  return FillThumbnail(t->plan, data.subspan(kPrescanHeaderBytes), 300, t->dib) != 0;
}

// A map has one entry for each source pixel, telling how often it is written: 0 drops it, 2 or
// more repeats it. An entry is the growth of the truncated running total (i + 1) x target /
// source. For 4 to 6 the totals are 1, 3, 4, 6, which gives 1, 2, 1, 2.
TEST(Thumbnail, SelectionMaps) {
  struct Case {
    uint32_t source, target;
    std::vector<uint16_t> map;
  } cases[] = {
      {4, 2, {0, 1, 0, 1}},        {6, 4, {0, 1, 1, 0, 1, 1}}, {5, 5, {1, 1, 1, 1, 1}},
      {4, 6, {1, 2, 1, 2}},        {3, 5, {1, 2, 2}},          {2, 6, {3, 3}},
      {7, 3, {0, 0, 1, 0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    // The fill value 9 is in none of the expected maps, so an entry left unwritten is noticed.
    std::vector<uint16_t> map(c.source, 9);
    SelectionMap(c.source, c.target, map);
    EXPECT_EQ(map, c.map) << c.source << " -> " << c.target;
  }
  // Every size pair gives exactly the target count, those that divide and those that do not.
  for (uint32_t s : {1u, 3u, 584u, 585u, 850u})
    for (uint32_t t : {1u, 2u, 96u, 300u, 584u, 1000u, 1777u, 4096u}) {
      std::vector<uint16_t> map(s);
      SelectionMap(s, t, map);
      // The sum matters because a consumer writes that many pixels: a larger one would overrun the
      // target and a smaller one would leave a gap.
      EXPECT_EQ(std::accumulate(map.begin(), map.end(), 0u), t) << s << " -> " << t;
    }
}

// The box loses 4 pixels in each direction, so 304 x 204 gives 300 x 200. The buffer is larger
// than header and pixels need: 1064 bytes beyond the image in colour, and 2088 for gray, whose
// palette takes 1024 of them.
TEST(Thumbnail, SizeAndHeader) {
  Thumb t;
  ASSERT_TRUE(Build(Prescan(850, 584), 304, 204, kKindColour, &t));
  EXPECT_EQ(t.plan.size.width, 300);
  EXPECT_EQ(t.plan.size.height, 200);
  const DibHeader h = LoadDibHeader(t.dib.data());
  EXPECT_EQ(h.width, 300);
  EXPECT_EQ(h.height, 200);
  EXPECT_EQ(h.bitCount, 24);
  EXPECT_EQ(h.sizeImage, 900u * 200);
  EXPECT_EQ(h.xPelsPerMeter, 11811);
  EXPECT_EQ(h.clrUsed, 0u);
  EXPECT_EQ(t.dib.size(), 900u * 200 + 1064);
  // A prescan shorter than the glass gives a proportionally shorter thumbnail.
  ASSERT_TRUE(Build(Prescan(425, 584, 850), 104, 204, kKindGray, &t));
  // The length 850 is half of 1700, so the box height 204 becomes 102, and less the margin of 4
  // that is 98.
  EXPECT_EQ(t.plan.size.height, 98);
  EXPECT_EQ(LoadDibHeader(t.dib.data()).clrUsed, 256u);
  EXPECT_EQ(t.dib.size(), 100u * 98 + 2088);
}

TEST(Thumbnail, PixelsBottomUpInBitmapOrder) {
  const Bytes file = Prescan(3, 5);
  auto px = [&](size_t y, size_t x, size_t c) { return file[7 + (y * 5 + x) * 3 + c]; };
  Thumb colour, gray, bw;
  // Same size as the prescan: every pixel once. Height: truncate(rh x 1700 / 1700) - 4 = 3.
  ASSERT_TRUE(Build(file, 9, 7, kKindColour, &colour));
  ASSERT_TRUE(Build(file, 9, 7, kKindGray, &gray));
  ASSERT_TRUE(Build(file, 9, 7, kKindBw, &bw));
  for (size_t m = 0; m < 3; ++m) {
    // Rows are padded to 4 bytes: five colour pixels take 15 bytes and a stride of 16, five gray
    // ones a stride of 8. Colour pixels start right after the 40-byte header, gray ones after
    // header and palette at 1064.
    const size_t y = 2 - m;  // bitmap row 0 is the last prescan row
    for (size_t x = 0; x < 5; ++x) {
      const uint8_t* c = colour.dib.data() + 40 + m * 16 + 3 * x;
      EXPECT_EQ(c[0], px(y, x, 2));
      EXPECT_EQ(c[1], px(y, x, 1));
      EXPECT_EQ(c[2], px(y, x, 0));
      EXPECT_EQ(gray.dib[1064 + m * 8 + x], px(y, x, 0));  // the red sample
    }
    EXPECT_EQ(colour.dib[40 + m * 16 + 15], 0);  // row padding
    EXPECT_EQ(gray.dib[1064 + m * 8 + 5], 0);
  }
  // Palette entries are 4 bytes each. The gray palette is a plain ramp. The black and white one is
  // a threshold, with 127 still black and 128 white, so the indices themselves can stay gray
  // levels.
  EXPECT_EQ(gray.dib[40 + 4 * 77], 77);
  EXPECT_EQ(bw.dib[40 + 4 * 127], 0);
  EXPECT_EQ(bw.dib[40 + 4 * 128 + 2], 255);
  // Growing: 5 -> 8 columns repeats columns 1, 3, 4 (map 1 2 1 2 2); rows 3 -> 6 each twice.
  Thumb big;
  ASSERT_TRUE(Build(file, 12, 10, kKindGray, &big));
  const int cols[8] = {0, 1, 1, 2, 3, 3, 4, 4};
  for (size_t m = 0; m < 6; ++m)
    for (size_t x = 0; x < 8; ++x) EXPECT_EQ(big.dib[1064 + m * 8 + x], px(2 - m / 2, cols[x], 0)) << m << "," << x;
}

TEST(Thumbnail, HostilePrescanFilesGiveNoThumbnail) {
  // The file is taken by value, so each case patches a copy and the good file stays good for the
  // later checks.
  auto with = [](Bytes f, size_t at, uint8_t v) {
    f[at] = v;
    return f;
  };
  // The good file is 7 + 6 x 4 x 3 = 79 bytes. A wrong mode or length leaves that size correct, so
  // these cases are refused on the field alone.
  Bytes good = Prescan(6, 4);
  Bytes shortByOne(good.begin(), good.end() - 1);
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"header cut", Bytes(good.begin(), good.begin() + 6)},
      {"header only", Bytes(good.begin(), good.begin() + 7)},
      {"data one byte short", shortByOne},
      {"no rows", with(good, 0, 0)},
      {"no pixels", with(good, 2, 0)},
      {"rows beyond the glass", with(with(good, 0, 0x53), 1, 0x03)},   // 851
      {"pixels beyond the glass", with(with(good, 2, 0x49), 3, 0x02)},  // 585 + 1
      {"rows 65535", with(with(good, 0, 0xFF), 1, 0xFF)},
      {"length 0", with(with(good, 5, 0), 6, 0)},
      {"length beyond the glass", with(with(good, 5, 0xA5), 6, 0x06)},  // 1701
      {"unknown mode", with(good, 4, 2)},
  };
  for (const auto& c : cases) {
    Thumb t;
    EXPECT_FALSE(Build(c.file, 100, 100, kKindColour, &t)) << c.what;
    LevelsHistogram h;
    ToneLut lut;
    IdentityToneLut(lut);
    // The histogram reader has to refuse the same files, since it takes its row and pixel counts
    // from the same header.
    EXPECT_EQ(CountLevelsHistogram(c.file, lut, kKindColour, &h), 0) << c.what;
  }
  Thumb t;
  // The unpatched file must pass, or the refusals above would prove nothing. The box sizes below
  // then fail on their own account: 4 less the margin of 4 leaves 0.
  EXPECT_TRUE(Build(good, 100, 100, kKindColour, &t));
  EXPECT_FALSE(Build(good, 4, 100, kKindColour, &t));   // no width left
  EXPECT_FALSE(Build(good, 100, 4, kKindColour, &t));   // no height left
  EXPECT_FALSE(Build(good, 5000, 100, kKindColour, &t));
}

// The box is 4 larger than the prescan each way, which cancels the margin and gives a thumbnail
// with each prescan pixel once. The check is an EXPECT because a fatal assertion cannot be used in
// a function that returns a value.
Thumb Colour(uint16_t rows, uint16_t pixels, int kind = kKindColour) {
  Thumb t;
  EXPECT_TRUE(Build(Prescan(rows, pixels), pixels + 4, rows + 4, kind, &t));
  return t;
}

// Keeps the filter's working buffers alive next to the filter. They are sized from one stride, so
// thumbnails that share a Filter need the same stride.
struct Filter {
  Bytes scratch, context;
  SharpenFilter f;
  explicit Filter(uint32_t stride) : scratch(ThumbnailScratchBytes(stride)), context(stride) {
    f = {scratch, context, 0};
  }
};

TEST(Thumbnail, NeutralAdjustmentsLeaveThePristineBitmap) {
  Thumb t = Colour(40, 30);
  const Bytes pristine = t.dib;
  ToneLut lut;
  IdentityToneLut(lut);
  Filter filter(t.plan.stride);
  // The adjustments are the sharpness level, then hue, saturation and lightness, then the open
  // tool. They are applied in place, so the bitmap has to be still pristine here for the next call
  // to start from it.
  ASSERT_EQ(ApplyAdjustments(t.dib, lut, {0, {0, 0, 0}, kToolNone}, &filter.f), 1);
  EXPECT_EQ(t.dib, pristine);
  // Each stage is left out while its own tool builds "before".
  ASSERT_EQ(ApplyAdjustments(t.dib, lut, {2, {30, 0, 0}, kToolSharp}, &filter.f), 1);
  Thumb hueOnly = Colour(40, 30);
  // Without a sharpness level no filter is needed, so the pointer may be null.
  ApplyAdjustments(hueOnly.dib, lut, {0, {30, 0, 0}, kToolNone}, nullptr);
  EXPECT_EQ(t.dib, hueOnly.dib);
  Thumb sharpOnly = Colour(40, 30), both = Colour(40, 30);
  ApplyAdjustments(sharpOnly.dib, lut, {2, {0, 0, 0}, kToolNone}, &filter.f);
  ApplyAdjustments(both.dib, lut, {2, {30, 0, 0}, kToolHueSat}, &filter.f);
  EXPECT_EQ(both.dib, sharpOnly.dib);
  // Shows that level 2 really changes this picture; otherwise the equality above would hold for a
  // filter that does nothing.
  EXPECT_NE(sharpOnly.dib, pristine);
}

TEST(Thumbnail, ToneTablesAndHueSatInBitmapOrder) {
  Thumb t = Colour(4, 6);
  Thumb expected = t;
  ToneLut lut;
  // Each channel gets a different table, so exchanged channels give different pixels. Table 3 is
  // all 0 and would blacken whatever went through it.
  for (int i = 0; i < 256; ++i) {
    lut.table[0][i] = uint8_t(255 - i);
    lut.table[1][i] = uint8_t(i / 2);
    lut.table[2][i] = uint8_t(i | 1);
    lut.table[3][i] = 0;
  }
  ASSERT_EQ(ApplyAdjustments(t.dib, lut, {0, {-90, 40, -10}, kToolNone}, nullptr), 1);
  for (uint32_t m = 0; m < 4; ++m) {
    uint8_t* row = expected.dib.data() + 40 + m * t.plan.stride;
    for (int x = 0; x < 6; ++x) {
      // The bitmap stores blue first, so red is at offset 2 and goes through table 0. The tone
      // tables come before hue and saturation; the other order would give other colours.
      uint8_t rgb[3] = {lut.table[0][row[3 * x + 2]], lut.table[1][row[3 * x + 1]], lut.table[2][row[3 * x]]};
      // The kernel wants its values shifted to be positive: hue -90 is 270 degrees, saturation 40
      // is 140 percent and lightness -10 is 90 percent.
      HueSatLight(rgb, 3, 1, 270, 140, 90, kRedFirst);
      row[3 * x] = rgb[2];
      row[3 * x + 1] = rgb[1];
      row[3 * x + 2] = rgb[0];
    }
  }
  // The whole buffer is compared, so header and row padding must have stayed as they were.
  EXPECT_EQ(t.dib, expected.dib);
  // Gray: table 0 only, never hue/saturation.
  Thumb g = Colour(4, 6, kKindGray);
  Thumb g0 = g;
  ApplyAdjustments(g.dib, lut, {0, {-90, 40, -10}, kToolNone}, nullptr);
  for (uint32_t m = 0; m < 4; ++m)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(g.dib[1064 + m * 8 + x], lut.table[0][g0.dib[1064 + m * 8 + x]]);
}

// The filter of one whole image as the kernels define it: each channel from its neighbours,
// the first and last rows' missing neighbour the row itself.
Bytes SharpenWhole(const Bytes& pixels, uint32_t rows, uint32_t width, uint32_t stride, uint32_t bpp, int level) {
  // One extra row above and below holds the copies of the edge rows, so the kernel is told rows +
  // 2 while its output has just the real rows.
  Bytes src(size_t(rows + 2) * stride);
  std::copy_n(pixels.begin(), stride, src.begin());
  std::copy_n(pixels.begin(), size_t(rows) * stride, src.begin() + stride);
  std::copy_n(pixels.begin() + size_t(rows - 1) * stride, stride, src.begin() + size_t(rows + 1) * stride);
  Bytes out = pixels;
  if (bpp == 3) {
    // The three channels are interleaved, so each pass starts one byte further on and the kernel
    // filters one channel at a time.
    for (int c = 0; c < 3; ++c)
      ref::SharpenThreeByte(level, std::span<uint8_t>(out).subspan(c), std::span<const uint8_t>(src).subspan(c),
                            rows + 2, width, stride);
  } else {
    // Rows of the image width: the padding is not a neighbour.
    Bytes tight(size_t(rows + 2) * width), tout(size_t(rows) * width);
    // The rows are packed without padding for the kernel, and the results are put back at the
    // stride afterwards. The padding in the output stays as copied from the input.
    for (uint32_t r = 0; r < rows + 2; ++r) std::copy_n(src.begin() + size_t(r) * stride, width, tight.begin() + size_t(r) * width);
    for (uint32_t r = 0; r < rows; ++r) std::copy_n(pixels.begin() + size_t(r) * stride, width, tout.begin() + size_t(r) * width);
    ref::SharpenOneByte(level, tout, tight, rows + 2, width);
    for (uint32_t r = 0; r < rows; ++r) std::copy_n(tout.begin() + size_t(r) * width, width, out.begin() + size_t(r) * stride);
  }
  return out;
}

TEST(Thumbnail, SharpenedAsOneImageEachThumbnailOnItsOwn) {
  ToneLut lut;
  IdentityToneLut(lut);
  // 585 pixels: 1756-byte rows, so a 65000-byte band would hold 35 rows; 90 rows span three.
  for (int kind : {kKindColour, kKindGray})
    for (int level : {-2, -1, 1, 2, 3}) {
      Thumb other = Colour(12, 585, kind);
      // The noise starts after the 40-byte header, so the bitmap keeps its valid dimensions. It
      // differs strongly from the next picture, so a context row left over from it would change
      // the first rows.
      for (size_t i = 40; i < other.dib.size(); ++i) other.dib[i] = uint8_t(i * 31);
      Thumb t = Colour(90, 585, kind);
      const uint32_t off = kind == kKindColour ? 40 : 1064;
      // The pixels are copied before the call because sharpening overwrites them, and the
      // reference needs the unsharpened neighbours.
      const Bytes pixels(t.dib.begin() + off, t.dib.begin() + off + t.plan.imageBytes);
      Filter filter(t.plan.stride);
      // An earlier thumbnail through the same filter leaves nothing behind.
      ApplyAdjustments(other.dib, lut, {level, {0, 0, 0}, kToolNone}, &filter.f);
      ASSERT_EQ(ApplyAdjustments(t.dib, lut, {level, {0, 0, 0}, kToolNone}, &filter.f), 1);
      const Bytes want = SharpenWhole(pixels, 90, 585, t.plan.stride, kind == kKindColour ? 3 : 1, level);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), t.dib.begin() + off)) << "kind " << kind << " level " << level;
      if (kind == kKindGray) {
        // A gray row of 585 pixels has a stride of 588. The 3 spare bytes must stay 0, which a
        // filter running over the full stride would not ensure.
        for (uint32_t r = 0; r < 90; ++r)
          for (uint32_t p = 585; p < t.plan.stride; ++p) EXPECT_EQ(t.dib[off + r * t.plan.stride + p], 0);
      }
    }
}

TEST(Thumbnail, StripAndPaintPath) {
  uint32_t bytes;
  ASSERT_EQ(StripBitmapBytes(1, 38, &bytes), 1);
  // Header, palette, one row and 96 further bytes: 38 gray pixels are padded to 40. In colour the
  // palette goes and the row is 38 x 3 = 114, padded to 116.
  EXPECT_EQ(bytes, 40u + 1024 + 40 + 96);
  // Filled with a value other than 0, so the zero expected in the last byte proves that the fill
  // reaches the end of the buffer.
  Bytes strip(bytes, 0xEE);
  FillStripBitmap(1, 38, strip);
  DibHeader h = LoadDibHeader(strip.data());
  EXPECT_EQ(h.height, 1);
  EXPECT_EQ(h.xPelsPerMeter, 10);
  EXPECT_EQ(h.clrUsed, 256u);
  EXPECT_EQ(strip[40 + 4 * 200 + 1], 200);
  EXPECT_EQ(strip[bytes - 1], 0);
  ASSERT_EQ(StripBitmapBytes(0, 38, &bytes), 1);
  EXPECT_EQ(bytes, 40u + 116 + 96);

  // The kind alone does not decide: gray needs the palette path with 32 but not with 8, while
  // colour is direct with 32 and dithered with 8. Black and white takes the palette path even with
  // 8 and 8.
  EXPECT_EQ(ChoosePaintPath(8, 32, kKindGray), kPaintWithPalette);
  EXPECT_EQ(ChoosePaintPath(8, 8, kKindBw), kPaintWithPalette);
  EXPECT_EQ(ChoosePaintPath(8, 8, kKindGray), kPaintDirect);
  EXPECT_EQ(ChoosePaintPath(24, 32, kKindColour), kPaintDirect);
  EXPECT_EQ(ChoosePaintPath(24, 8, kKindColour), kPaintDithered);
  // The buffer holds 40 bytes of header and 256 palette entries of 4 bytes. A width of 30 is
  // padded to 32, which gives the image size of 32 x 20.
  uint8_t header[1064];
  DitheredPaintHeader(30, 20, header);
  h = LoadDibHeader(header);
  EXPECT_EQ(h.bitCount, 8);
  EXPECT_EQ(h.sizeImage, 32u * 20);
  EXPECT_EQ(header[40 + 4 * 255 + 2], 255);
}

}  // namespace
}  // namespace hv
