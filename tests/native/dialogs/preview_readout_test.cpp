// The preview's size readout in the three units for custom areas and standard sizes, and the
// ruler tables of both units.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/preview_readout.h"

namespace {

using namespace hv;

struct Case {
  const char* what;
  ReadoutInput in;
  const char *width, *height, *size;
};

// Row 2 lies among the rows whose size comes from the paper table. Rows 15 and 18 are sized by the
// area instead: Invoice LEF's 850 hundredths at 150 dpi give 850 x 150 / 100 = 1275 pixels.
constexpr int32_t kCustom = 22, kA4Sef = 2, kLetterSef = 15, kInvoiceLef = 18;

// Sizes are cut off, not rounded. A4 Text is 4960 x 7015 / 8 = 4349300 bytes or 4.147 MB, shown as
// 4.14; the custom 2481 x 3510 x 3 = 26124930 bytes are 25512.6 KB, shown as 25512. Custom areas
// show whole numbers and keep the smaller unit longer, hence 29997 B and 25512 KB. Most A4 rows
// differ only in unit or separator, and all pass a zero area, so a readout that used the area
// would show 0.
const Case kCases[] = {
    {"A4 SEF colour 300 dpi, pixels", {kUnitPixel, 0, 300, 300, 0, 0, kA4Sef, '.'}, "2480", "3507", "24.88 MB"},
    {"A4 SEF colour 300 dpi, inches", {kUnitInch, 0, 300, 300, 0, 0, kA4Sef, '.'}, "8.27", "11.70", "24.88 MB"},
    {"A4 SEF colour 300 dpi, cm", {kUnitCentimetre, 0, 300, 300, 0, 0, kA4Sef, '.'}, "21.00", "29.70", "24.88 MB"},
    {"A4 SEF, locale comma", {kUnitInch, 0, 300, 300, 0, 0, kA4Sef, ','}, "8,27", "11,70", "24,88 MB"},
    {"A4 SEF Text 600 dpi: an eighth", {kUnitPixel, 3, 600, 600, 0, 0, kA4Sef, '.'}, "4960", "7015", "4.14 MB"},
    {"Invoice LEF B/W 150 dpi: KB with decimals", {kUnitPixel, 2, 150, 150, 850, 550, kInvoiceLef, '.'}, "1275", "825", "128.40 KB"},
    // Letter SEF is scanned as the area laid for it, which the frame's pixels round.
    {"Letter SEF 300 dpi: the pixels of its area", {kUnitPixel, 1, 300, 300, 849, 1101, kLetterSef, '.'}, "2547", "3303", "8.02 MB"},
    {"Letter SEF 300 dpi: the nominal inches", {kUnitInch, 1, 300, 300, 849, 1101, kLetterSef, '.'}, "8.50", "11.00", "8.02 MB"},
    // A dragged area: the device drops the half pixel, so the readout does too.
    {"custom 654 x 285 at 150 dpi: whole pixels", {kUnitPixel, 0, 150, 150, 654, 285, kCustom, '.'}, "981", "427", "1227 KB"},
    {"custom 101 x 33 at 300 dpi", {kUnitPixel, 1, 300, 300, 101, 33, kCustom, '.'}, "303", "99", "29997 B"},
    {"custom 827 x 1170 colour 300 dpi, pixels", {kUnitPixel, 0, 300, 300, 827, 1170, kCustom, '.'}, "2481", "3510", "25512 KB"},
    {"custom 827 x 1170, inches", {kUnitInch, 0, 300, 300, 827, 1170, kCustom, '.'}, "8.27", "11.70", "25512 KB"},
    {"custom 827 x 1170, cm truncated", {kUnitCentimetre, 0, 300, 300, 827, 1170, kCustom, '.'}, "21.00", "29.71", "25512 KB"},
    {"custom gray keeps the count", {kUnitPixel, 1, 300, 300, 800, 1000, kCustom, '.'}, "2400", "3000", "7031 KB"},
    {"custom B/W(Photo) an eighth", {kUnitPixel, 2, 600, 600, 800, 1000, kCustom, '.'}, "4800", "6000", "3515 KB"},
    {"custom whole glass 600 dpi colour: whole MB", {kUnitPixel, 0, 600, 600, 1170, 1700, kCustom, '.'}, "7020", "10200", "204 MB"},
    {"custom tiny: bytes", {kUnitPixel, 1, 150, 150, 10, 10, kCustom, '.'}, "15", "15", "225 B"},
    {"custom empty", {kUnitInch, 0, 300, 300, 0, 500, kCustom, '.'}, "0.00", "5.00", "0 B"},
    {"paper row out of range reads the area", {kUnitPixel, 1, 150, 150, 100, 100, 99, '.'}, "150", "150", "22500 B"},
    {"hostile values are clamped", {kUnitPixel, 0, 2000000000, -5, 2000000000, 2000000000, kCustom, '.'}, "131070", "0", "0 B"},
};

TEST(PreviewReadout, TextsOfKnownAreas) {
  for (const Case& c : kCases) {
    Readout r;
    ComputeReadout(c.in, &r);
    EXPECT_STREQ(r.width, c.width) << c.what;
    EXPECT_STREQ(r.height, c.height) << c.what;
    EXPECT_STREQ(r.size, c.size) << c.what;
  }
}

// The byte count is whole pixels times three: 2480 x 3507 x 3 = 26092080. The KiB figure adds 1023
// before dividing but keeps its fraction, so it is not a whole number.
TEST(PreviewReadout, BytesAndKiBOfTheTwoExamples) {
  Readout r;
  ComputeReadout({kUnitPixel, 0, 300, 300, 0, 0, kA4Sef, '.'}, &r);
  EXPECT_DOUBLE_EQ(r.bytes, 26092080.0);
  EXPECT_DOUBLE_EQ(r.imageSizeKiB, (26092080.0 + 1023.0) / 1024.0);
  ComputeReadout({kUnitPixel, 0, 300, 300, 827, 1170, kCustom, '.'}, &r);
  EXPECT_DOUBLE_EQ(r.bytes, 26124930.0);
  EXPECT_EQ(r.widthPixels, 2481);
  EXPECT_EQ(r.heightPixels, 3510);
}

// Finds a tick by its start point. Both rulers have a tick starting at 0,0 and the first stored
// wins, so the inch test's expected end of 0,-15 also requires the top ruler's ticks to come
// before the side ruler's. Null when no tick starts there.
const RulerTick* TickAt(const RulerLayout& l, int x0, int y0) {
  for (size_t i = 0; i < l.tickCount; ++i)
    if (l.ticks[i].x0 == x0 && l.ticks[i].y0 == y0) return &l.ticks[i];
  return nullptr;
}

// Joins the labels in stored order, so one comparison checks their number, order, values and
// positions.
std::string Labels(const RulerLayout& l) {
  std::string s;
  for (size_t i = 0; i < l.labelCount; ++i)
    s += std::to_string(l.labels[i].value) + "@" + std::to_string(l.labels[i].x) + "," + std::to_string(l.labels[i].y) + " ";
  return s;
}

TEST(PreviewRuler, InchRuler) {
  RulerLayout l;
  ASSERT_TRUE(BuildRuler(kUnitInch, &l));
  EXPECT_EQ(l.windowWidth, 92);
  EXPECT_EQ(l.windowHeight, 406);
  // Top ticks stand every 2 pixels from 0 to 92, which makes 47; side ticks every 6 from 0 to 408,
  // which makes 69.
  EXPECT_EQ(l.tickCount, 47u + 69u);
  struct T { int x0, y0, x1, y1; };
  for (T t : {T{0, 0, 0, -15}, T{2, 0, 2, -5}, T{8, 0, 8, -10}, T{16, 0, 16, -15}, T{92, 0, 92, -5},
              T{0, 6, -2, 6}, T{0, 24, -4, 24}, T{0, 48, -6, 48}, T{0, 408, -4, 408}}) {
    const RulerTick* k = TickAt(l, t.x0, t.y0);
    // Stops the test here, since the next lines read through the pointer.
    ASSERT_NE(k, nullptr) << t.x0 << "," << t.y0;
    EXPECT_EQ(k->x1, t.x1) << t.x0 << "," << t.y0;
    EXPECT_EQ(k->y1, t.y1) << t.x0 << "," << t.y0;
  }
  // Top labels sit at 16 pixels per two inches less 2, side labels at 48 per two inches less 12.
  // Two digits move a label left, by 3 on top (10 at 80 - 2 - 3 = 75) and by 6 at the side.
  EXPECT_EQ(Labels(l),
            "0@-2,-42 2@14,-42 4@30,-42 6@46,-42 8@62,-42 10@75,-42 "
            "0@-12,-12 2@-12,36 4@-12,84 6@-12,132 8@-12,180 10@-18,228 12@-18,276 14@-18,324 16@-18,372 ");
  // Each label knows its ruler: the first six are the top one's.
  for (size_t i = 0; i < l.labelCount; ++i) EXPECT_EQ(l.labels[i].side, i >= 6) << i;
}

TEST(PreviewRuler, CentimetreRuler) {
  RulerLayout l;
  ASSERT_TRUE(BuildRuler(kUnitCentimetre, &l));
  EXPECT_EQ(l.windowWidth, 118);
  EXPECT_EQ(l.windowHeight, 432);
  // One tick per centimetre: every 4 pixels up to 116 on top, every 10 up to 430 at the side.
  EXPECT_EQ(l.tickCount, 30u + 44u);
  EXPECT_EQ(TickAt(l, 4, 0)->y1, -5);
  EXPECT_EQ(TickAt(l, 32, 0)->y1, -15);
  EXPECT_EQ(TickAt(l, 40, 0)->y1, -10);
  EXPECT_EQ(TickAt(l, 0, 10)->x1, -2);   // i = 2
  EXPECT_EQ(TickAt(l, 0, 20)->x1, -4);   // i = 4
  EXPECT_EQ(TickAt(l, 0, 40)->x1, -6);   // i = 8
  EXPECT_EQ(TickAt(l, 0, 430)->x1, -2);  // i = 86, the last
  EXPECT_EQ(Labels(l),
            "0@-2,-42 4@14,-42 8@30,-42 12@43,-42 16@59,-42 20@75,-42 24@91,-42 28@107,-42 "
            "0@-13,-12 4@-13,28 8@-13,68 12@-19,108 16@-19,148 20@-19,188 24@-19,228 28@-19,268 32@-19,308 "
            "36@-19,348 40@-19,388 ");
}

TEST(PreviewRuler, NoRulerForPixelsOrABadUnit) {
  RulerLayout l;
  EXPECT_FALSE(BuildRuler(kUnitPixel, &l));
  EXPECT_FALSE(BuildRuler(7, &l));
  EXPECT_FALSE(BuildRuler(-1, &l));
}

}  // namespace
