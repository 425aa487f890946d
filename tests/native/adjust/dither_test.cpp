// The colour cube, the level tables and the ordered dither.
#include "adjust/dither.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/dib.h"

namespace hv {
namespace {

TEST(Dither, LevelTablesAndCube) {
  // Full white is held as level 6 with a fraction of 63, not as level 7, so it depends on the
  // threshold to reach the top level. On the four-level scale 255 is level 3 with nothing left
  // over.
  EXPECT_EQ(Base8(255), 6);
  EXPECT_EQ(Fraction8(255), 63);
  EXPECT_EQ(Base4(255), 3);
  EXPECT_EQ(Fraction4(255), 0);
  EXPECT_EQ(Base8(37), 1);
  EXPECT_EQ(Fraction8(37), 0);
  // Level k is k * 255 / 7 rounded to nearest: for k = 2, 72.86 becomes 73. The four blue levels
  // are exactly 85 apart.
  const uint8_t levels8[8] = {0, 36, 73, 109, 146, 182, 219, 255};
  const uint8_t levels4[4] = {0, 85, 170, 255};
  uint8_t block[kColourCubeBlockBytes];
  BuildColourCube(block);
  EXPECT_EQ(LoadLe16(block), 0x300);
  EXPECT_EQ(LoadLe16(block + 2), 256);
  for (int r = 0; r < 8; ++r)
    for (int g = 0; g < 8; ++g)
      for (int b = 0; b < 4; ++b) {
        // Entries follow two 16-bit words, hence the 4. The index holds red in the top three bits,
        // green in the next three and blue in the low two, so 7, 7, 3 gives 224 + 28 + 3 = 255.
        const uint8_t* e = block + 4 + 4 * (32 * r + 4 * g + b);
        EXPECT_EQ(e[0], levels8[r]);
        EXPECT_EQ(e[1], levels8[g]);
        EXPECT_EQ(e[2], levels4[b]);
        EXPECT_EQ(e[3], 0);
      }
  // 256 entries of 4 bytes end at byte 1028; the rest of the block must be zero.
  for (size_t i = 1028; i < kColourCubeBlockBytes; ++i) EXPECT_EQ(block[i], 0);
}

TEST(Dither, QuantizeExamples) {
  int upper = 0;
  for (uint32_t row = 0; row < 8; ++row)
    for (uint32_t col = 0; col < 8; ++col) {
      EXPECT_EQ(QuantizePixel(0, 0, 0, row, col), 0);
      // A channel moves up a level only where its fraction exceeds the threshold. At row 7, column
      // 0 the fraction 63 is not enough, so red and green stay at 6: 192 + 24 + 3 = 219.
      EXPECT_EQ(QuantizePixel(255, 255, 255, row, col), row == 7 && col == 0 ? 219 : 255) << row << "," << col;
      EXPECT_EQ(QuantizePixel(0, 0, 255, row, col), 3);
      const uint8_t grey = QuantizePixel(128, 128, 128, row, col);
      const bool up = DitherThreshold(row, col) < 32;
      // All three channels move up together at 128, giving index 146 or 109.
      EXPECT_EQ(grey, up ? 32 * 4 + 4 * 4 + 2 : 32 * 3 + 4 * 3 + 1);
      upper += up;
      // The matrix repeats every 8 rows and columns.
      EXPECT_EQ(QuantizePixel(128, 128, 128, row + 8, col + 16), grey);
    }
  // Half of the 64 cells move up, so a flat mid grey is split evenly between its two neighbouring
  // levels.
  EXPECT_EQ(upper, 32);
}

// The image size is passed separately and need not agree with the width and height, which the
// refusal tests use to describe impossible rows.
std::vector<uint8_t> Header(int32_t width, int32_t height, uint16_t bits, uint32_t sizeImage) {
  std::vector<uint8_t> h(kDibHeaderBytes);
  StoreDibHeader(h.data(), {width, height, 1, bits, 0, sizeImage, 0, 0, 0, 0});
  return h;
}

TEST(Dither, InPlaceRowsAndOrder) {
  // Five 24-bit pixels a row (16-byte rows) become 8-byte rows of indices.
  const int32_t w = 5, h = 3;
  std::vector<uint8_t> px(16 * h, 0);
  for (int r = 0; r < h; ++r)
    for (int j = 0; j < w; ++j) {
      px[16 * r + 3 * j] = 255;  // first byte: blue in DIB order, red in RGB order
    }
  std::vector<uint8_t> bgr = px, rgb = px;
  // The last argument gives the byte order of the source: 0 for blue first, 1 for red first.
  ASSERT_EQ(DitherInPlace(Header(w, h, 24, 16 * h), bgr, 0), 1);
  ASSERT_EQ(DitherInPlace(Header(w, h, 24, 16 * h), rgb, 1), 1);
  for (int r = 0; r < h; ++r)
    for (int j = 0; j < w; ++j) {
      // Output row r starts at byte 8 * r of the same buffer, behind source row r at 16 * r, so
      // writing does not overtake reading.
      EXPECT_EQ(bgr[8 * r + j], 3) << r << "," << j;  // pure blue
      EXPECT_EQ(rgb[8 * r + j], QuantizePixel(255, 0, 0, r, j));
    }
  // Grey 8-bit samples serve as red, green and blue.
  std::vector<uint8_t> grey(8 * 2, 128);
  ASSERT_EQ(DitherInPlace(Header(5, 2, 8, 16), grey, 0), 1);
  EXPECT_EQ(grey[0], QuantizePixel(128, 128, 128, 0, 0));
  EXPECT_EQ(grey[8 + 4], QuantizePixel(128, 128, 128, 1, 4));
}

TEST(Dither, InPlaceRefusesWhatWouldOverrunOrOvertake) {
  std::vector<uint8_t> px(64, 7);
  const std::vector<uint8_t> before = px;
  EXPECT_EQ(DitherInPlace(Header(5, 0, 24, 16), px, 0), 1);          // height 0: nothing to do
  EXPECT_EQ(DitherInPlace(Header(5, 4, 24, 4 * 16 + 16), px, 0), 0);  // image size beyond the pixels
  // 12 / 4 gives 3-byte source rows, so the wider index rows would overwrite pixels before they
  // were read.
  EXPECT_EQ(DitherInPlace(Header(1, 4, 24, 12), px, 0), 0);           // 3-byte rows, 4-byte index rows
  EXPECT_EQ(DitherInPlace(Header(6, 2, 24, 32), px, 0), 0);           // rows shorter than 6 pixels
  EXPECT_EQ(DitherInPlace(Header(5, 2, 16, 32), px, 0), 0);
  EXPECT_EQ(DitherInPlace(Header(5, -2, 24, 32), px, 0), 0);
  // One comparison after all six calls shows that a refusal leaves the pixels as they were.
  EXPECT_EQ(px, before);
}

TEST(Dither, ConvertTo8BitPadsTheWidth) {
  const int32_t w = 10, h = 3;
  const uint32_t stride = DibStride(24, w);  // 32
  std::vector<uint8_t> px(stride * h);
  for (int m = 0; m < h; ++m)
    for (int j = 0; j < w; ++j) {
      px[m * stride + 3 * j] = uint8_t(20 * j);       // blue
      px[m * stride + 3 * j + 1] = uint8_t(100 + m);  // green
      px[m * stride + 3 * j + 2] = uint8_t(255 - j);  // red
    }
  const auto header = Header(w, h, 24, stride * h);
  BitmapLayout l;
  // The layout comes first because the caller allocates both output buffers from its sizes.
  ASSERT_EQ(ConvertTo8BitLayout(header, &l), 1);
  // 40 header bytes plus 256 colours of 4 bytes; the stride is 10 rounded up to a multiple of 4.
  EXPECT_EQ(l.headerBytes, 1064u);
  EXPECT_EQ(l.stride, 12u);
  // The 0xEE fill makes sure the zero padding checked below was really written.
  std::vector<uint8_t> oh(l.headerBytes), op(l.pixelBytes, 0xEE);
  ASSERT_EQ(ConvertTo8BitInto(header, px, oh, op), 1);
  const DibHeader out = LoadDibHeader(oh.data());
  // The header carries the padded width, so the two extra columns count as pixels of index 0.
  EXPECT_EQ(out.width, 12);
  EXPECT_EQ(out.height, 3);
  EXPECT_EQ(out.bitCount, 8);
  EXPECT_EQ(out.clrUsed, 256u);
  EXPECT_EQ(out.sizeImage, 0u);
  // Colour table in blue, green, red, 0 order: entry 255 is white, entry 3 blue.
  EXPECT_EQ(oh[40 + 4 * 3], 255);
  EXPECT_EQ(oh[40 + 4 * 3 + 2], 0);
  EXPECT_EQ(oh[40 + 4 * 255 + 1], 255);
  for (int m = 0; m < h; ++m) {
    // The dither row is counted from the other end: stored row 0 uses matrix row 2 here.
    // DitherInPlace uses the stored row number directly.
    for (int j = 0; j < w; ++j)
      EXPECT_EQ(op[m * 12 + j], QuantizePixel(uint8_t(255 - j), uint8_t(100 + m), uint8_t(20 * j), h - 1 - m, j));
    EXPECT_EQ(op[m * 12 + 10], 0);
    EXPECT_EQ(op[m * 12 + 11], 0);
  }
  EXPECT_EQ(ConvertTo8BitLayout(Header(w, 0, 24, 0), &l), 0);    // no division by a height of 0
  EXPECT_EQ(ConvertTo8BitLayout(Header(w, h, 24, 10), &l), 0);   // rows shorter than the pixels
  EXPECT_EQ(ConvertTo8BitInto(Header(w, h, 24, stride * h), std::span<const uint8_t>(px).first(40), oh, op), 0);
}

TEST(Dither, CreateBitmapLayoutsAndColourTable) {
  struct Case {
    int kind;
    int32_t width;
    uint16_t bits;
    uint32_t header, stride;
  } cases[] = {{0, 33, 1, 40, 8}, {1, 5, 8, 40, 8}, {2, 5, 8, 1064, 8}, {3, 5, 24, 40, 16}};
  // Strides are rounded up to 4 bytes: 33 one-bit pixels need 5 bytes and take 8, and five 24-bit
  // pixels need 15 and take 16.
  for (const Case& c : cases) {
    BitmapLayout l;
    ASSERT_EQ(BitmapLayoutOf(c.width, 7, c.kind, &l), 1);
    EXPECT_EQ(l.bitCount, c.bits);
    EXPECT_EQ(l.headerBytes, c.header);
    EXPECT_EQ(l.stride, c.stride);
    EXPECT_EQ(l.pixelBytes, c.stride * 7);
    std::vector<uint8_t> h(l.headerBytes, 0);
    WriteBitmapHeader(h, c.width, 7, l);
    // The colour count is 256 for every kind, even those without a table, so the size of the
    // header block has to decide whether a table exists.
    EXPECT_EQ(LoadDibHeader(h.data()).clrUsed, 256u);
    // Only a header block with room for the table hands one out.
    EXPECT_EQ(ColourTableOf(h).size(), c.kind == 2 ? 1024u : 0u) << c.kind;
  }
  BitmapLayout l;
  EXPECT_EQ(BitmapLayoutOf(0, 7, 3, &l), 0);
  // 300000 bytes a row times 100000 rows is 30 billion, more than 32 bits can hold.
  EXPECT_EQ(BitmapLayoutOf(100000, 100000, 3, &l), 0);
}

}  // namespace
}  // namespace hv
