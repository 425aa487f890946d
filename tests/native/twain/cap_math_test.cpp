// Capability arithmetic: FIX32 items, the glass size in each unit, and the brightness and
// contrast tone curves at their extremes.
#include <gtest/gtest.h>

#include <cstdint>

#include "twain/cap_math.h"

using namespace hv;

namespace {

TEST(CapFix32, ItemKeepsWholeInTheLowOrderBytes) {
  EXPECT_EQ(Fix32Item(Fix32FromInt(-1000)), 0x0000FC18u);
  EXPECT_EQ(Fix32Item(Fix32FromInt(1)), 1u);  // what ICAP_XSCALING accepts as exactly 1.0
  TW_FIX32 f = Fix32FromItem(0x80000258u);    // 600.5
  EXPECT_EQ(f.Whole, 600);
  EXPECT_EQ(f.Frac, 0x8000);
  EXPECT_EQ(ItemLow16(0x80000258u), 600);     // a 16-bit reading of a FIX32 is its Whole
  EXPECT_EQ(ItemLow16(0xFFFFFFFBu), -5);      // INT32 -5
  EXPECT_EQ(ItemLow16(0x00010002u), 2);       // only the low 16 bits count
}

TEST(CapPhysicalSize, GlassInEveryUnit) {
  struct Case {
    int32_t v, unit;
    int16_t whole;
    uint16_t frac;
  };
  const Case cases[] = {
      {1170, kUnitInches, 11, 45875},      {1700, kUnitInches, 17, 0},
      {1170, kUnitCentimetres, 29, 47054}, {1700, kUnitCentimetres, 43, 11796},
      {1170, kUnitPixels, 0, 0},           {1700, kUnitPixels, 0, 0},
      {1170, 7, 0, 0},  // a unit the settings cannot hold reports nothing rather than guessing
  };
  for (const Case& c : cases) {
    TW_FIX32 f = PhysicalSizeFix32(c.v, c.unit);
    EXPECT_EQ(f.Whole, c.whole) << c.v << " unit " << c.unit;
    EXPECT_EQ(f.Frac, c.frac) << c.v << " unit " << c.unit;
  }
}

TEST(CapTone, BrightnessExtremes) {
  for (int32_t i = 0; i < 256; ++i) {
    // i + 192 reaches 255 from input 63 on.
    EXPECT_EQ(BrightnessLevel(i, 1000), i >= 63 ? 255 : i + 192) << i;
    // i - 192: everything up to 192 is black, the top of the scale keeps i - 192.
    EXPECT_EQ(BrightnessLevel(i, -1000), i <= 192 ? 0 : i - 192) << i;
    EXPECT_EQ(BrightnessLevel(i, 0), i) << i;
    // 0.96 is truncated away; -0.96 truncates toward zero, so only the whole step remains.
    EXPECT_EQ(BrightnessLevel(i, 5), i) << i;
    EXPECT_EQ(BrightnessLevel(i, -5), i == 0 ? 0 : i - 1) << i;
  }
}

TEST(CapTone, ContrastExtremes) {
  for (int32_t i = 0; i < 256; ++i) {
    // f = 4 around 96: inputs up to 96 are black, from 160 on white.
    int32_t high = (i - 96) * 4;
    EXPECT_EQ(ContrastLevel(i, 1000), high <= 0 ? 0 : high >= 255 ? 255 : high) << i;
    // f = 1/4, lifted by 96: the scale is squeezed into 96..159.
    EXPECT_EQ(ContrastLevel(i, -1000), 96 + i / 4) << i;
    EXPECT_EQ(ContrastLevel(i, 0), i) << i;
  }
  EXPECT_EQ(ContrastLevel(100, 500), 130);  // (100 - 48) * 2.5
  EXPECT_EQ(ContrastLevel(0, 500), 0);
  EXPECT_EQ(ContrastLevel(255, 500), 255);
}

TEST(CapTone, CurvesFillEveryLevel) {
  uint8_t curve[256];
  FillBrightnessCurve(curve, -1000);
  EXPECT_EQ(curve[0], 0);
  EXPECT_EQ(curve[192], 0);
  EXPECT_EQ(curve[255], 63);
  FillContrastCurve(curve, -1000);
  EXPECT_EQ(curve[0], 96);
  EXPECT_EQ(curve[255], 159);
  FillContrastCurve(curve, 1000);
  EXPECT_EQ(curve[96], 0);
  EXPECT_EQ(curve[97], 4);
  EXPECT_EQ(curve[160], 255);
}

}  // namespace
