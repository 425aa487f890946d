// Curves identity and resets, the map-record defaults, and the Hue/Saturation sign encoding.
#include <gtest/gtest.h>

#include <cstring>

#include "adjust/adjustment_state.h"

namespace {

using hv::AdjustmentState;
using hv::CurveBox;
using hv::CurvePoint;

// A state with something other than the defaults in every field.
AdjustmentState Scribbled() {
  AdjustmentState s;
  // Fills every byte, so an int32_t field reads 0x5A5A5A5A, which equals none of the defaults
  // tested below. A field that a reset misses therefore shows up, and a second call gives the same
  // values to compare against.
  memset(&s, 0x5A, sizeof s);
  return s;
}

// Taking the array by reference fixes its length at compile time. The expected values come from
// IdentityCurvePoint itself, so this helper relies on the next test, which pins that function to
// literal numbers.
void ExpectIdentity(const CurvePoint (&points)[hv::kCurvePointCount], const CurveBox& box) {
  for (int k = 0; k < hv::kCurvePointCount; ++k) {
    EXPECT_EQ(points[k].x, hv::IdentityCurvePoint(box, k).x) << k;
    EXPECT_EQ(points[k].y, hv::IdentityCurvePoint(box, k).y) << k;
  }
}

TEST(Curves, IdentityPointsOfTheDefaultBoxAndAnOddOne) {
  // The default box is 257 wide and high, and the span is one less, 256, so the points lie 64
  // apart. For k = 1, x = 22 + 64 = 86 and y = 462 - 64 = 398, because y runs upwards from the
  // bottom.
  const int32_t xs[] = {22, 86, 150, 214, 278}, ys[] = {462, 398, 334, 270, 206};
  for (int k = 0; k < 5; ++k) {
    CurvePoint p = hv::IdentityCurvePoint(hv::kDefaultCurveBox, k);
    EXPECT_EQ(p.x, xs[k]);
    EXPECT_EQ(p.y, ys[k]);
  }
  // Wb = 9, Hb = 5: integer division of k * W / 4.
  CurveBox odd = {10, 20, 20, 26};
  // The product is taken before the division: k = 3 gives 27 / 4 = 6, so x = 16, and 15 / 4 = 3,
  // so y = 23. Dividing first would put the last point at 10 + 4 * 2 = 18 instead of 19.
  const int32_t ox[] = {10, 12, 14, 16, 19}, oy[] = {26, 25, 24, 23, 21};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(hv::IdentityCurvePoint(odd, k).x, ox[k]) << k;
    EXPECT_EQ(hv::IdentityCurvePoint(odd, k).y, oy[k]) << k;
  }
}

TEST(Curves, ResetAllUsesTheDefaultBoxAndLeavesBoxesAlone) {
  AdjustmentState s = Scribbled();
  CurveBox custom = {30, 40, 300, 310};
  s.curves.groups[0].box = custom;
  s.curves.groups[1].box = custom;
  s.curves.box = custom;
  // With the second argument nonzero both groups are reset, although mode 1 alone would pick only
  // the gray one.
  hv::ResetCurves(s, 1, 1);
  for (const hv::CurveGroup& g : s.curves.groups) {
    for (int c = 0; c < hv::kCurveChannelCount; ++c) {
      ExpectIdentity(g.points[c], hv::kDefaultCurveBox);
      EXPECT_EQ(g.gamma[c], 0);
    }
    EXPECT_EQ(g.type, hv::kCurveSmooth);
    // The custom box survives while the points were laid out in the default one, so after a full
    // reset the two can disagree. Code that needs them to match must lay the points out again.
    EXPECT_EQ(g.box.left, 30);
  }
  for (int c = 0; c < hv::kCurveChannelCount; ++c) {
    ExpectIdentity(s.curves.points[c], hv::kDefaultCurveBox);
    EXPECT_EQ(s.curves.gamma[c], 0);
  }
  EXPECT_EQ(s.curves.type, 0);
  EXPECT_EQ(s.curves.channel, 0);
  EXPECT_EQ(s.curves.box.right, 300);
}

TEST(Curves, ResetCurrentGroupOnly) {
  CurveBox colourBox = {30, 40, 300, 310}, grayBox = {10, 10, 100, 100}, current = {0, 0, 50, 60};
  // Modes divisible by 3 (0 and 3) select the colour group; 1, 2 and 5 select the gray one.
  for (int32_t mode : {0, 3, 1, 2, 5}) {
    AdjustmentState s = Scribbled();
    s.curves.groups[hv::kCurveGroupColour].box = colourBox;
    s.curves.groups[hv::kCurveGroupGray].box = grayBox;
    s.curves.box = current;
    // Both types start away from smooth, so a reset of either would be visible.
    s.curves.groups[0].type = hv::kCurveGamma;
    s.curves.groups[1].type = hv::kCurveSegments;
    const AdjustmentState before = s;
    hv::ResetCurves(s, 0, mode);
    int group = mode % 3 == 0 ? hv::kCurveGroupColour : hv::kCurveGroupGray;
    const hv::CurveGroup& reset = s.curves.groups[group];
    // Picking the other group as 1 - group works only while the two group constants are 0 and 1.
    const hv::CurveGroup& other = s.curves.groups[1 - group];
    for (int c = 0; c < hv::kCurveChannelCount; ++c) {
      // Unlike the full reset, this one lays out each set of points in its own box: the group in
      // the group's box, the working copy in s.curves.box. For the working copy the last point is
      // at x = 0 + 49 and y = 60 - 59 = 1.
      ExpectIdentity(reset.points[c], group == 0 ? colourBox : grayBox);
      ExpectIdentity(s.curves.points[c], current);
      EXPECT_EQ(reset.gamma[c], 0);
      EXPECT_EQ(s.curves.gamma[c], 0);
    }
    // One byte comparison covers the points, gammas, type and box of the group that was not
    // selected.
    EXPECT_EQ(memcmp(&other, &before.curves.groups[1 - group], sizeof other), 0) << mode;
    // The colour type is never touched by this reset; the gray type goes back to smooth.
    EXPECT_EQ(s.curves.groups[0].type, hv::kCurveGamma) << mode;
    EXPECT_EQ(s.curves.groups[1].type, group == 1 ? hv::kCurveSmooth : hv::kCurveSegments);
    EXPECT_EQ(s.curves.type, 0);
    EXPECT_EQ(s.curves.channel, 0);
  }
}

TEST(AdjustmentState, ResetAdjustmentMapSetsTheRecordDefaultsOnly) {
  AdjustmentState s = Scribbled();
  hv::ResetAdjustmentMap(s);
  EXPECT_EQ(s.brightness, 0);
  EXPECT_EQ(s.contrast, 0);
  EXPECT_EQ(s.balanceRange, 0);
  for (int r = 0; r < 3; ++r) {
    for (int v = 0; v < 3; ++v) EXPECT_EQ(s.balance[r][v], 0);
    EXPECT_EQ(s.balanceChannel[r].inWhite, 255);
    EXPECT_EQ(s.balanceChannel[r].inBlack, 0);
    EXPECT_EQ(s.balanceChannel[r].outWhite, 255);
    EXPECT_EQ(s.balanceChannel[r].outBlack, 0);
    EXPECT_EQ(s.balanceChannel[r].exponent, 1.0f);
  }
  // The four numbered sets and the two masters must share the same defaults, so a pointer list
  // runs them through one set of checks.
  for (const hv::LevelSet* set : {&s.levels[0], &s.levels[1], &s.levels[2], &s.levels[3],
                                  &s.levelsGrayMaster, &s.levelsColourMaster}) {
    EXPECT_EQ(set->inBlack, 0);
    EXPECT_EQ(set->inWhite, 255);
    EXPECT_EQ(set->outBlack, 0);
    EXPECT_EQ(set->outWhite, 255);
    EXPECT_EQ(set->gamma, 100);
  }
  for (int32_t t : s.levelsTriangle) EXPECT_EQ(t, 128);
  for (const CurveBox* b : {&s.curves.groups[0].box, &s.curves.groups[1].box, &s.curves.box}) {
    EXPECT_EQ(b->left, 22);
    EXPECT_EQ(b->top, 205);
    EXPECT_EQ(b->right, 279);
    EXPECT_EQ(b->bottom, 462);
  }
  ExpectIdentity(s.curves.points[0], hv::kDefaultCurveBox);
  ExpectIdentity(s.curves.groups[1].points[0], hv::kDefaultCurveBox);
  EXPECT_EQ(s.curves.channel, 0);
  // Tables and Hue/Saturation belong to the other block and stay as they were.
  const AdjustmentState untouched = Scribbled();
  // Both states began with the same fill, so equal bytes mean that the map reset wrote nothing
  // different here.
  EXPECT_EQ(memcmp(s.banks, untouched.banks, sizeof s.banks), 0);
  EXPECT_EQ(memcmp(s.hueSatBlock, untouched.hueSatBlock, sizeof s.hueSatBlock), 0);
  EXPECT_EQ(memcmp(s.hueSat, untouched.hueSat, sizeof s.hueSat), 0);
}

TEST(AdjustmentState, TableDefaultsAreIdentityAndZero) {
  AdjustmentState s = Scribbled();
  hv::ResetAdjustmentTables(s);
  const uint8_t* bytes = &s.banks[0].table[0][0];
  // Reads on from the first table as one run of 3072 bytes, which must be 12 ramps of 0 to 255
  // with no gap between them. ASSERT stops at the first wrong byte rather than reporting
  // thousands.
  for (int o = 0; o < 3072; ++o) ASSERT_EQ(bytes[o], o % 256) << o;
  for (uint8_t b : s.hueSatBlock) EXPECT_EQ(b, 0);
  EXPECT_EQ(s.brightness, Scribbled().brightness) << "the record is not touched";
}

TEST(HueSat, SignEncoding) {
  // Values up to the positive limit stand for themselves; anything above it has 16384 taken off,
  // so 16204 becomes -180. The limit is 180 for hue and 100 for saturation and lightness, which is
  // why there are two decoders.
  EXPECT_EQ(hv::DecodeHue(16204), -180);
  EXPECT_EQ(hv::DecodeHue(180), 180);
  EXPECT_EQ(hv::DecodeHue(181), 181 - 16384);
  EXPECT_EQ(hv::DecodeSatLight(100), 100);
  EXPECT_EQ(hv::DecodeSatLight(101), -16283);
  EXPECT_EQ(hv::DecodeSatLight(16284), -100);
  EXPECT_EQ(hv::DecodeSatLight(0), 0);
  // Encoding adds 16384 to negative values only and needs no limit, so one function serves both
  // decoders.
  EXPECT_EQ(hv::EncodeSigned16384(-180), 16204);
  EXPECT_EQ(hv::EncodeSigned16384(-30), 16354);
  EXPECT_EQ(hv::EncodeSigned16384(100), 100);
  EXPECT_EQ(hv::EncodeSigned16384(0), 0);
  // The round trip holds over the whole range because the lowest encoded negative, 16204, is far
  // above the positive limit of 180.
  for (int v = -180; v <= 180; ++v) EXPECT_EQ(hv::DecodeHue(hv::EncodeSigned16384(v)), v);
  for (int v = -100; v <= 100; ++v) EXPECT_EQ(hv::DecodeSatLight(hv::EncodeSigned16384(v)), v);
}

TEST(HueSat, BlockLayoutAndGarbageDecode) {
  hv::HueSatSet sets[hv::kHueSatSetCount] = {};
  sets[0] = {-30, 100, -100};
  sets[6] = {180, -1, 1};
  uint8_t block[hv::kHueSatBlockSize];
  hv::EncodeHueSatBlock(sets, block);
  // Each value is 16 bits, low byte first, in the order hue, saturation, lightness. -30 is stored
  // as 16354 = 0x3FE2 and -100 as 16284 = 0x3F9C.
  const uint8_t head[6] = {0xE2, 0x3F, 0x64, 0x00, 0x9C, 0x3F};
  EXPECT_EQ(memcmp(block, head, 6), 0);
  const uint8_t tail[6] = {0xB4, 0x00, 0xFF, 0x3F, 0x01, 0x00};
  // A set takes 6 bytes, so set 6 starts at byte 36. -1 is stored as 16383 = 0x3FFF.
  EXPECT_EQ(memcmp(block + 36, tail, 6), 0);
  for (int i = 6; i < 36; ++i) EXPECT_EQ(block[i], 0) << i;

  hv::HueSatSet back[hv::kHueSatSetCount];
  hv::DecodeHueSatBlock(block, back);
  EXPECT_EQ(memcmp(back, sets, sizeof sets), 0);

  // Stored 181 (hue) and 101 (saturation) decode far out of range; the sets are clamped.
  uint8_t garbage[hv::kHueSatBlockSize];
  memset(garbage, 0xFF, sizeof garbage);
  // Only the first two values are replaced; the lightness of set 0 keeps 0xFFFF from the fill.
  garbage[0] = 181, garbage[1] = 0, garbage[2] = 101, garbage[3] = 0;
  hv::DecodeHueSatBlock(garbage, back);
  // 181 decodes to 181 - 16384 = -16203 and is then clamped to -180, so a hue just above the limit
  // lands at the opposite end of the range.
  EXPECT_EQ(back[0].hue, -180);
  EXPECT_EQ(back[0].saturation, -100);
  EXPECT_EQ(back[0].lightness, 100);  // 65535 - 16384
  for (const hv::HueSatSet& set : back) {
    EXPECT_TRUE(set.hue >= -180 && set.hue <= 180);
    EXPECT_TRUE(set.saturation >= -100 && set.saturation <= 100);
    EXPECT_TRUE(set.lightness >= -100 && set.lightness <= 100);
  }
}

}  // namespace
