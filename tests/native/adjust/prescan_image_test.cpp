// The prescan readers: the Levels histogram and the automatic tone tables.
#include "adjust/prescan_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "adjust/tone_stages.h"
#include "common/bytes.h"

namespace hv {
namespace {

using Bytes = std::vector<uint8_t>;

// A prescan whose pixels are grey levels taken in turn from `levels` (one entry per pixel).
Bytes GreyPrescan(uint16_t rows, uint16_t pixels, const std::vector<uint8_t>& levels) {
  Bytes f(7 + size_t(rows) * pixels * 3);
  StoreLe16(f.data(), rows);
  StoreLe16(f.data() + 2, pixels);
  StoreLe16(f.data() + 5, 1700);
  for (size_t i = 0; i < size_t(rows) * pixels; ++i)
    f[7 + 3 * i] = f[8 + 3 * i] = f[9 + 3 * i] = levels[i % levels.size()];
  return f;
}

TEST(PrescanImage, LevelsHistogramThroughTheModeLut) {
  // 10 rows: 9 are counted. Pixels red 10, green 20, blue 30.
  Bytes f(7 + 10 * 4 * 3);
  StoreLe16(f.data(), 10);
  StoreLe16(f.data() + 2, 4);
  StoreLe16(f.data() + 5, 1700);
  for (size_t i = 0; i < 40; ++i) f[7 + 3 * i] = 10, f[8 + 3 * i] = 20, f[9 + 3 * i] = 30;
  ToneLut lut;
  IdentityToneLut(lut);
  lut.table[2][30] = 33;
  LevelsHistogram h;
  ASSERT_EQ(CountLevelsHistogram(f, lut, kKindColour, &h), 1);
  EXPECT_EQ(h.rowsCounted, 9u);
  EXPECT_EQ(h.red[10], 36u);
  EXPECT_EQ(h.green[20], 36u);
  EXPECT_EQ(h.blue[33], 36u);
  EXPECT_EQ(h.blue[30], 0u);
  EXPECT_EQ(h.master[10], 12u);
  ASSERT_EQ(CountLevelsHistogram(f, lut, kKindGray, &h), 1);
  EXPECT_EQ(h.master[20], 36u);  // the green sample through table 0
  EXPECT_EQ(h.red[10], 0u);
  ASSERT_EQ(CountLevelsHistogram(f, lut, kKindBw, &h), 1);
  EXPECT_EQ(h.master[20], 0u);
  // A one-sample file counts for gray only.
  Bytes one(7 + 10 * 4);
  std::copy_n(f.begin(), 7, one.begin());
  one[4] = kPrescanGray;
  for (size_t i = 7; i < one.size(); ++i) one[i] = 77;
  ASSERT_EQ(CountLevelsHistogram(one, lut, kKindGray, &h), 1);
  EXPECT_EQ(h.master[77], 36u);
  ASSERT_EQ(CountLevelsHistogram(one, lut, kKindColour, &h), 1);
  EXPECT_EQ(h.red[77], 0u);
}

TEST(PrescanImage, LevelsReadsAtLeastARowAndScalesSmallPrescans) {
  const struct {
    uint32_t rowBytes, rows;
  } cases[] = {{1755, 36}, {585, 111}, {21845, 3}, {21846, 1}, {65535, 1}, {200000, 1}, {1, 65535}};
  for (const auto& c : cases) EXPECT_EQ(LevelsRowsPerRead(c.rowBytes), c.rows) << c.rowBytes;
  LevelsHistogram h{};
  h.rowsCounted = 3;
  h.pixels = 2;  // 6 pixels: a full scale of 0 without the floor
  EXPECT_EQ(HistogramBinY(0, h, 10, 109), 109);
  EXPECT_EQ(HistogramBinY(5, h, 10, 109), 9);
  h.rowsCounted = 849;
  h.pixels = 584;  // full = 3873
  EXPECT_EQ(HistogramBinY(3873, h, 10, 109), 9);
  EXPECT_EQ(HistogramBinY(3873 / 2, h, 10, 109), 109 - 50);
}

TEST(PrescanImage, AutoToneThresholdsAndLimits) {
  // 99 x 100 pixels, all in bins 8..248: 9900 samples a colour, highlight threshold 173
  // (1.75 %), shadow threshold 74 (0.75 %).
  auto levels = [](int highAt, int highCount, int lowAt, int lowCount) {
    std::vector<uint8_t> v(9900, 128);
    for (int i = 0; i < highCount; ++i) v[i] = uint8_t(highAt);
    for (int i = 0; i < lowCount; ++i) v[9000 + i] = uint8_t(lowAt);
    return v;
  };
  const struct {
    const char* what;
    int highAt, highCount, lowAt, lowCount;
    int white, black;
  } cases[] = {
      {"both points reached", 230, 173, 30, 74, 230, 30},
      {"one short of each threshold", 230, 172, 30, 73, 128, 128},
      {"white limited to 208", 150, 500, 30, 74, 208, 30},
      {"black limited to 48", 230, 173, 100, 500, 230, 48},
  };
  for (const auto& c : cases) {
    const Bytes f = GreyPrescan(99, 100, levels(c.highAt, c.highCount, c.lowAt, c.lowCount));
    AutoTone t;
    ComputeAutoTone(f, kKindColour, &t);
    // One short: the walk goes on to the 128s, then the limits apply.
    const int white = c.white < 208 ? 208 : c.white, black = c.black > 48 ? 48 : c.black;
    EXPECT_EQ(t.white, white) << c.what;
    EXPECT_EQ(t.black, black) << c.what;
    ComputeAutoTone(f, kKindGray, &t);
    EXPECT_EQ(t.white, white) << c.what << " gray";
  }
  // The table: a stretch from black to white and the 0.85 gamma; below black index 1.
  AutoTone t;
  ComputeAutoTone(GreyPrescan(99, 100, levels(230, 173, 30, 74)), kKindColour, &t);
  EXPECT_EQ(t.table[0], 2);
  EXPECT_EQ(t.table[30], 2);
  EXPECT_EQ(t.table[31], 2);
  EXPECT_EQ(t.table[130], 141);
  EXPECT_EQ(t.table[230], 255);
  EXPECT_EQ(t.table[255], 255);
}

TEST(PrescanImage, AutoToneWithoutPrescanAndInBlackAndWhite) {
  AutoTone t;
  ComputeAutoTone({}, kKindColour, &t);
  EXPECT_EQ(t.white, 240);
  EXPECT_EQ(t.black, 8);
  EXPECT_EQ(t.table[124], 141);
  EXPECT_EQ(t.table[240], 254);
  EXPECT_EQ(t.table[8], 2);
  Bytes truncated = GreyPrescan(99, 100, {128});
  truncated.pop_back();
  AutoTone u;
  ComputeAutoTone(truncated, kKindColour, &u);
  EXPECT_EQ(memcmp(&u, &t, sizeof t), 0);
  ComputeAutoTone(GreyPrescan(99, 100, {128}), kKindBw, &u);
  EXPECT_EQ(u.white, 255);
  EXPECT_EQ(u.black, 0);
  EXPECT_EQ(u.table[0], 1);
  for (int i = 1; i < 256; ++i) EXPECT_EQ(u.table[i], i);

  // Into the bank of the kind, all four tables, and saturation +10 in every set the scan uses;
  // the packed block, the user's stored Manual sets, keeps what it held.
  AdjustmentState s{};
  ResetAdjustmentTables(s);
  const HueSatSet user[kHueSatSetCount] = {{-20, 30, 5}, {}, {}, {}, {}, {}, {7, -3, 0}};
  EncodeHueSatBlock(user, s.hueSatBlock);
  uint8_t stored[kHueSatBlockSize];
  memcpy(stored, s.hueSatBlock, sizeof stored);
  ApplyAutoTone(t, kKindGray, s);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(s.banks[kToneBankGray].table[k][124], 141);
  EXPECT_EQ(s.banks[kToneBankColour].table[0][124], 124);
  for (int i = 0; i < kHueSatSetCount; ++i) {
    EXPECT_EQ(s.hueSat[i].saturation, 10);
    EXPECT_EQ(s.hueSat[i].hue, 0);
  }
  EXPECT_EQ(memcmp(s.hueSatBlock, stored, sizeof stored), 0);
}

}  // namespace
}  // namespace hv
