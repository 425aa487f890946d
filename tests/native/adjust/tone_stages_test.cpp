// The tone stages and BuildToneLut against the tools' own examples.
#include "adjust/tone_stages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace hv {
namespace {

// A state in which the tone stages change nothing. Zeroing alone is not enough: the tables and the
// curve points have non-zero neutral values, which the two resets set.
AdjustmentState Neutral() {
  AdjustmentState s{};
  ResetAdjustmentTables(s);
  ResetAdjustmentMap(s);
  return s;
}

ToneLut Identity() {
  ToneLut t;
  IdentityToneLut(t);
  return t;
}

bool SameTable(const uint8_t (&a)[256], const uint8_t (&b)[256]) { return memcmp(a, b, 256) == 0; }

struct EntryCase {
  int32_t brightness, contrast;
  int kind;
  int entry, expected;
};

// Full brightness adds 192, or just 48 in black and white, and stops at 0 and 255: 62 + 192 = 254,
// and 63 already gives 255. Contrast 100 is (i - 96) x 4, so 97 gives 4 and 160 is cut to 255.
// Contrast -100 is 96 + i / 4, so 255 gives 159.
TEST(ToneStages, BrightnessContrastExtremes) {
  const EntryCase cases[] = {
      {0, 100, kKindColour, 128, 128}, {0, 100, kKindColour, 0, 0},     {0, 100, kKindColour, 96, 0},
      {0, 100, kKindColour, 97, 4},    {0, 100, kKindColour, 159, 252}, {0, 100, kKindColour, 160, 255},
      {0, -100, kKindColour, 0, 96},   {0, -100, kKindColour, 255, 159}, {100, 0, kKindColour, 0, 192},
      {100, 0, kKindColour, 62, 254},  {100, 0, kKindColour, 63, 255},  {100, 0, kKindBw, 0, 48},
      {100, 0, kKindBw, 206, 254},     {100, 0, kKindBw, 207, 255},     {-100, 0, kKindGray, 192, 0},
      {-100, 0, kKindGray, 193, 1},    {-100, 0, kKindGray, 255, 63},
  };
  for (const EntryCase& c : cases) {
    AdjustmentState s = Neutral();
    s.brightness = c.brightness;
    s.contrast = c.contrast;
    ToneLut src = Identity(), dst{};
    ApplyBrightnessContrast(s, c.kind, src, dst);
    for (int t = 0; t < 4; ++t)
      EXPECT_EQ(dst.table[t][c.entry], c.expected)
          << "b " << c.brightness << " c " << c.contrast << " kind " << c.kind << " entry " << c.entry << " table " << t;
  }
}

TEST(ToneStages, NeutralStagesCopyTheirSource) {
  // A source that is not the identity shows that nothing is recomputed.
  ToneLut src;
  // The values wrap at 256 and differ from table to table, so a neutral stage that built an
  // identity or copied one table to the others would fail.
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 256; ++i) src.table[t][i] = uint8_t(255 - i + t);
  AdjustmentState s = Neutral();
  for (int kind = 0; kind < 3; ++kind) {
    ToneLut bc{}, lv{};
    ApplyBrightnessContrast(s, kind, src, bc);
    // The target starts at zero and is compared in full, so a neutral Levels stage copies table 3
    // as well. A stage with a changed set leaves table 3 alone, as the next test shows.
    ApplyLevels(s, kind, src, lv);
    EXPECT_EQ(memcmp(&bc, &src, sizeof src), 0) << kind;
    EXPECT_EQ(memcmp(&lv, &src, sizeof src), 0) << kind;
  }
  ToneLut cb = src;
  // Clears the three colour tables, 3 x 256 bytes, so that they are equal again only if the stage
  // really copies them.
  memset(cb.table, 0, 768);
  ApplyColorBalance(s, src, cb);
  EXPECT_EQ(memcmp(&cb, &src, 768), 0);
}

struct LevelsCase {
  LevelSet set;
  int entry, expected;
};

// Input is stretched, bent by the inverse gamma, then fitted to the output range. For 10 to 245,
// entry 128 is 118 x 255 / 235 = 128. With gamma 200, entry 64 is the square root of 64 / 255
// times 255 = 127.75, stored as 128. With gamma 50 the exponent is 2 and 128 falls to 64.
TEST(ToneStages, LevelsExamples) {
  const LevelsCase cases[] = {
      {{10, 245, 0, 255, 100}, 10, 0},   {{10, 245, 0, 255, 100}, 245, 255}, {{10, 245, 0, 255, 100}, 128, 128},
      {{10, 245, 0, 255, 100}, 9, 0},    {{0, 255, 0, 255, 200}, 64, 128},   {{0, 255, 20, 200, 100}, 0, 20},
      {{0, 255, 20, 200, 100}, 255, 200}, {{0, 255, 0, 255, 50}, 128, 64},
  };
  for (const LevelsCase& c : cases) {
    for (int kind : {kKindColour, kKindGray}) {
      AdjustmentState s = Neutral();
      (kind == kKindColour ? s.levelsColourMaster : s.levelsGrayMaster) = c.set;
      ToneLut src = Identity(), dst = Identity();
      dst.table[3][7] = 99;  // table 3 is the Brightness/Contrast stage's alone
      ApplyLevels(s, kind, src, dst);
      for (int t = 0; t < 3; ++t) EXPECT_EQ(dst.table[t][c.entry], c.expected) << c.entry << " kind " << kind;
      EXPECT_EQ(dst.table[3][7], 99);
      // The stage writes to the state: it copies the master of the current kind into set 0, so
      // whatever set 0 held before is lost.
      EXPECT_EQ(s.levels[0].inBlack, c.set.inBlack);  // the master became the working set
    }
  }
}

// Set 1 belongs to table 0, because set 0 is the master. Red 64 goes through the master to 128 and
// then to 20 + 180 x 128 / 255 = 110, while green stops at 128.
TEST(ToneStages, LevelsChannelSetAppliesAfterTheMasterInColourOnly) {
  AdjustmentState s = Neutral();
  s.levelsColourMaster = {0, 255, 0, 255, 200};  // 64 -> 128
  s.levels[1] = {0, 255, 20, 200, 100};          // red: 0 -> 20, 255 -> 200
  ToneLut src = Identity(), dst{};
  ApplyLevels(s, kKindColour, src, dst);
  EXPECT_EQ(dst.table[1][64], 128);
  EXPECT_EQ(dst.table[0][64], LevelsEntry(s.levels[1], 128));
  EXPECT_EQ(dst.table[0][255], 200);
  AdjustmentState g = Neutral();
  g.levels[1] = {0, 255, 20, 200, 100};
  // Gray ignores the channel sets, so its table stays equal to the source although set 1 is not
  // neutral.
  ApplyLevels(g, kKindGray, src, dst);
  EXPECT_TRUE(SameTable(dst.table[0], src.table[0]));
}

struct BalanceCase {
  int range, channel, value;
  int entry, expected;
};

// Range 0 with 100 lifts output black to 254, so 254 stays 254 and only 255 reaches 255. Range 0
// with -40 moves input black to 102, and 103 becomes 255 / 153 = 1.67, truncated to 1. Range 2
// with 50 moves input white to 128, and 127 becomes 253.
TEST(ToneStages, ColorBalanceExamples) {
  const BalanceCase cases[] = {
      {0, 0, 100, 0, 254},   {0, 0, 100, 254, 254}, {0, 0, 100, 255, 255}, {0, 0, -40, 102, 0},
      {0, 0, -40, 101, 0},   {0, 0, -40, 103, 1},   {1, 0, -20, 128, 110}, {2, 2, 50, 128, 255},
      {2, 2, 50, 127, 253},  {2, 2, 50, 255, 255},
  };
  for (const BalanceCase& c : cases) {
    AdjustmentState s = Neutral();
    s.balance[c.range][c.channel] = c.value;
    // The stage works from the derived channel parameters, not from the values, so after a change
    // they have to be brought up to date before it is called directly.
    UpdateBalanceChannels(s);
    // The update covers the values of all three ranges and does not switch the selected range to
    // the one that changed.
    EXPECT_EQ(s.balanceRange, 0);
    ToneLut src = Identity(), dst{};
    ApplyColorBalance(s, src, dst);
    EXPECT_EQ(dst.table[c.channel][c.entry], c.expected) << c.range << "/" << c.value << " entry " << c.entry;
    for (int other = 0; other < 3; ++other) {
      if (other == c.channel) continue;
      EXPECT_TRUE(SameTable(dst.table[other], src.table[other]));
    }
  }
  AdjustmentState s = Neutral();
  // Each range acts on a different parameter: the first on black, the last on white, and the
  // middle one on the exponent, where -20 gives 1 / 0.82 = 1.2195.
  s.balance[0][0] = -40;
  s.balance[2][2] = 50;
  s.balance[1][1] = -20;
  UpdateBalanceChannels(s);
  EXPECT_EQ(s.balanceChannel[0].inBlack, 102);
  EXPECT_EQ(s.balanceChannel[2].inWhite, 128);
  EXPECT_NEAR(s.balanceChannel[1].exponent, 1.2195f, 1e-4);
}

// Curves in the default box, where a level equals the pixel offset from the box corner.
void SetPoint(AdjustmentState& s, int channel, int k, int level, int out) {
  const CurveBox& b = s.curves.box;
  // Pixel rows grow downwards, so a higher output is a smaller y.
  s.curves.points[channel][k] = {b.left + level, b.bottom - out};
}

TEST(ToneStages, CurvesIdentityInEveryTypeButGamma) {
  for (int32_t type : {kCurveSmooth, kCurveSegments, kCurveGamma}) {
    AdjustmentState s = Neutral();
    s.curves.type = type;
    uint8_t tables[4][256];
    BuildCurveTables(s.curves, kKindColour, tables);
    for (int ch = 0; ch < 4; ++ch)
      for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(tables[ch][i], i, type == kCurveGamma ? 1 : 0) << "type " << type << " ch " << ch;
  }
  // Default box: the identity points are at levels 0, 64, 128, 192, 256.
  AdjustmentState s = Neutral();
  // The last point lies at 256, one past the last table index, so the four segments are all 64
  // levels wide.
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(s.curves.points[0][k].x - s.curves.box.left, 64 * k);
    EXPECT_EQ(s.curves.box.bottom - s.curves.points[0][k].y, 64 * k);
  }
}

TEST(ToneStages, CurvesPointTwoUpStraightAndSmooth) {
  AdjustmentState straight = Neutral();
  SetPoint(straight, 0, 2, 128, 192);
  straight.curves.type = kCurveSegments;
  uint8_t t1[4][256];
  BuildCurveTables(straight.curves, kKindGray, t1);
  // Straight segments meet at point 2: rising by 2 a level from (64, 64), then level at 192.
  for (int x = 0; x < 64; ++x) EXPECT_EQ(t1[0][x], x);
  for (int x = 64; x < 128; ++x) EXPECT_EQ(t1[0][x], 64 + 2 * (x - 64)) << x;
  for (int x = 128; x < 192; ++x) EXPECT_EQ(t1[0][x], 192) << x;
  for (int x = 192; x < 256; ++x) EXPECT_EQ(t1[0][x], x);

  AdjustmentState smooth = straight;
  smooth.curves.type = kCurveSmooth;
  uint8_t t0[4][256];
  BuildCurveTables(smooth.curves, kKindGray, t0);
  // The smooth curve goes through the points themselves, so it agrees with the segments at these
  // levels and may differ only between them.
  EXPECT_EQ(t0[0][0], 0);
  EXPECT_EQ(t0[0][64], 64);
  EXPECT_EQ(t0[0][128], 192);
  EXPECT_EQ(t0[0][192], 192);
  int differ = 0;
  for (int x = 1; x < 256; ++x) {
    EXPECT_GE(t0[0][x] + 1, t0[0][x - 1]) << x;  // no step down beyond rounding
    differ += t0[0][x] != t1[0][x];
  }
  // Without this a smooth type that just drew the straight segments would pass.
  EXPECT_GT(differ, 20);
}

TEST(ToneStages, CurvesEndPointsOnTheEdges) {
  // Point 0 dragged to the top edge (its handle inside the box) and right to level 40.
  AdjustmentState s = Neutral();
  // Inputs left of the first point have no segment and take that point's output, so the first 40
  // entries are flat.
  s.curves.points[0][0] = {s.curves.box.left + 40, s.curves.box.top + 5};
  uint8_t t[4][256];
  BuildCurveTables(s.curves, kKindGray, t);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(t[0][x], 252) << x;
  // Point 4 moved left along the top: every input from its level on is 255; along the bottom 0.
  AdjustmentState top = Neutral();
  // The point moves from level 256 to 236. From there on the edge decides the output, so the top
  // gives 255 and the bottom 0.
  top.curves.points[0][4].x -= 20;
  BuildCurveTables(top.curves, kKindGray, t);
  for (int x = 236; x < 256; ++x) EXPECT_EQ(t[0][x], 255);
  top.curves.points[0][4].y = top.curves.box.bottom;
  BuildCurveTables(top.curves, kKindGray, t);
  for (int x = 236; x < 256; ++x) EXPECT_EQ(t[0][x], 0);
}

TEST(ToneStages, CurvesGammaTypeBendsAndChannelFollowsMaster) {
  AdjustmentState s = Neutral();
  s.curves.type = kCurveGamma;
  s.curves.gamma[0] = 50;  // exponent 0.55: brighter midtones
  uint8_t t[4][256];
  BuildCurveTables(s.curves, kKindColour, t);
  // Entry 128 is about 0.502 of full scale, and 0.502 to the power 0.55 is 0.68, about 174. The
  // end at 0 stays fixed.
  EXPECT_GT(t[0][128], 150);
  EXPECT_EQ(t[0][0], 0);
  EXPECT_EQ(t[1][128], 128);  // the other channels keep gamma 0
  // Master then channel: the red table is the channel curve of the master curve.
  ToneLut src = Identity(), dst = Identity();
  // Index 0 is the master and index 1 is red, so red has a curve of its own here while green has
  // none and must equal the master.
  s.curves.gamma[1] = -50;
  ApplyCurves(s, kKindColour, src, dst);
  uint8_t again[4][256];
  BuildCurveTables(s.curves, kKindColour, again);
  // The master result is used as the index into the channel curve. The two exponents differ, so
  // leaving either curve out would show.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(dst.table[0][i], again[1][again[0][i]]);
    EXPECT_EQ(dst.table[1][i], again[0][i]);
  }
}

TEST(ToneStages, BuildToneLutOrderAndOpenTool) {
  AdjustmentState s = Neutral();
  s.brightness = 100;                          // s + 192
  s.levelsColourMaster = {0, 200, 0, 255, 100};
  ToneLut scratch, lut;
  // Only this order gives 244: 192 x 255 / 200 = 244.8, truncated. With Levels first, 0 would stay
  // 0 and end at 192.
  BuildToneLut(s, kKindColour, kToolNone, scratch, lut);
  // Brightness first, Levels second: 0 -> 192 -> 192 x 255 / 200.
  EXPECT_EQ(lut.table[0][0], 244);
  EXPECT_EQ(lut.table[3][0], 192);  // table 3: Brightness/Contrast only
  // The stages pass the tables between the two buffers, and both end with the same result.
  EXPECT_EQ(memcmp(&scratch, &lut, sizeof lut), 0);
  // The open tool's own stage is left out, since it needs a picture of everything but itself.
  // Without brightness, entry 100 is 127.5, kept as 127.
  BuildToneLut(s, kKindColour, kToolBrightnessContrast, scratch, lut);
  EXPECT_EQ(lut.table[0][100], 127);  // Levels alone
  BuildToneLut(s, kKindColour, kToolLevels, scratch, lut);
  EXPECT_EQ(lut.table[0][0], 192);  // Brightness alone

  // Color Balance: its parameters follow the values at every build, colour only.
  AdjustmentState b = Neutral();
  b.balance[0][0] = 100;
  BuildToneLut(b, kKindColour, kToolNone, scratch, lut);
  EXPECT_EQ(lut.table[0][0], 254);
  // The build writes the derived parameters into the state, so the caller needs no update call
  // first, unlike with the stage on its own.
  EXPECT_EQ(b.balanceChannel[0].outBlack, 254);
  BuildToneLut(b, kKindColour, kToolColorBalance, scratch, lut);
  EXPECT_EQ(lut.table[0][0], 0);
  BuildToneLut(b, kKindGray, kToolNone, scratch, lut);
  EXPECT_EQ(lut.table[0][0], 0);
  // Going back to 0 must take effect at the next build; a parameter kept from the earlier build
  // would still give 254.
  b.balance[0][0] = 0;
  BuildToneLut(b, kKindColour, kToolNone, scratch, lut);
  EXPECT_EQ(lut.table[0][0], 0);

  // Curves is left out only while Curves builds its "before" thumbnail.
  AdjustmentState c = Neutral();
  // Channel 0 is the master curve, the one a gray build uses. The point lifts 128 to 192, and
  // leaving the stage out gives 128 back.
  SetPoint(c, 0, 2, 128, 192);
  BuildToneLut(c, kKindGray, kToolNone, scratch, lut);
  EXPECT_EQ(lut.table[0][128], 192);
  BuildToneLut(c, kKindGray, kToolCurves, scratch, lut);
  EXPECT_EQ(lut.table[0][128], 128);
}

TEST(ToneStages, HostileValuesClampInsteadOfDividingByZero) {
  AdjustmentState s = Neutral();
  // Each of these would be a divisor or an exponent of zero if used as it stands: the width of the
  // input range, the gamma, and the size of the curve box with all its points in one place.
  s.levelsGrayMaster = {100, 100, 50, 50, 0};  // empty ranges, gamma 0
  s.curves.box = {10, 10, 11, 11};             // no inside
  for (auto& p : s.curves.points[0]) p = {10, 10};
  s.curves.type = kCurveGamma;
  s.curves.gamma[0] = 100;
  ToneLut scratch, lut;
  BuildToneLut(s, kKindGray, kToolNone, scratch, lut);  // under the sanitizers: no UB
  AdjustmentState b = Neutral();
  // Set directly and given to the stage itself, because a full build would derive the parameters
  // again from the neutral values and overwrite these.
  b.balanceChannel[0] = {10, 10, 5, 5, -1.0f};
  ApplyColorBalance(b, scratch, lut);
  SUCCEED();
}

}  // namespace
}  // namespace hv
