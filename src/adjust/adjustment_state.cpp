// Defaults and resets of the adjustment state, and the Hue/Saturation sign encoding.
#include "adjust/adjustment_state.h"

#include "common/bytes.h"
#include "common/checked_math.h"
#include "common/scan_mode.h"

namespace hv {

namespace {

// Puts the adjustment state back to its defaults and converts Hue/Saturation sets to and from
// their packed bytes. Identity curves are computed from a box, so ResetAdjustmentMap sets the
// boxes before it calls ResetCurves. The packed block and the decoded sets are separate fields:
// the resets here do not carry a change from one to the other.
void IdentityCurves(const CurveBox& box, CurvePoint (&points)[kCurveChannelCount][kCurvePointCount]) {
  for (auto& channel : points)
    for (int k = 0; k < kCurvePointCount; ++k) channel[k] = IdentityCurvePoint(box, k);
}

void ZeroGamma(int32_t (&gamma)[kCurveChannelCount]) {
  for (auto& g : gamma) g = 0;
}

}  // namespace

int CurveGroupForMode(int32_t scanMode) {
  return ModeClass(scanMode) == kClassColour ? kCurveGroupColour : kCurveGroupGray;
}

CurvePoint IdentityCurvePoint(const CurveBox& box, int k) {
  // 64-bit so that no box, however odd, overflows here.
  int64_t wb = int64_t(box.right) - box.left - 1;
  int64_t hb = int64_t(box.bottom) - box.top - 1;
  // The default box {22, 205, 279, 462} gives wb = hb = 256, so k = 1 is (86, 398) and k = 4 is
  // (278, 206), the last column and the row just below the top. Multiplying before dividing by 4
  // keeps the remainder of uneven boxes from adding up.
  return {int32_t(box.left + (k * wb) / 4), int32_t(box.bottom - (k * hb) / 4)};
}

void ResetCurves(AdjustmentState& state, int all, int32_t scanMode) {
  CurvesState& c = state.curves;
  if (all) {
    for (CurveGroup& g : c.groups) {
      IdentityCurves(kDefaultCurveBox, g.points);
      ZeroGamma(g.gamma);
      g.type = kCurveSmooth;
    }
    IdentityCurves(kDefaultCurveBox, c.points);
  } else {
    int group = CurveGroupForMode(scanMode);
    CurveGroup& g = c.groups[group];
    IdentityCurves(g.box, g.points);
    ZeroGamma(g.gamma);
    // In the colour group the stored type can now differ from the working type set below, until
    // StoreWorkingCurves copies the working one over it.
    if (group == kCurveGroupGray) g.type = kCurveSmooth;
    IdentityCurves(c.box, c.points);
  }
  ZeroGamma(c.gamma);
  c.type = kCurveSmooth;
  c.channel = 0;
}

void ResetAdjustmentMap(AdjustmentState& state) {
  state.brightness = 0;
  state.contrast = 0;
  state.balanceRange = 0;
  for (auto& range : state.balance)
    for (auto& v : range) v = 0;
  for (auto& ch : state.balanceChannel) ch = kDefaultBalanceChannel;
  for (auto& set : state.levels) set = kDefaultLevelSet;
  for (auto& t : state.levelsTriangle) t = kDefaultLevelsTriangle;
  state.levelsGrayMaster = kDefaultLevelSet;
  state.levelsColourMaster = kDefaultLevelSet;
  for (CurveGroup& g : state.curves.groups) g.box = kDefaultCurveBox;
  state.curves.box = kDefaultCurveBox;
  ResetCurves(state, 1, 0);
}

void ResetAdjustmentTables(AdjustmentState& state) {
  for (ToneLut& lut : state.banks)
    for (auto& table : lut.table)
      for (int i = 0; i < 256; ++i) table[i] = uint8_t(i);
  for (auto& b : state.hueSatBlock) b = 0;
}

// For example, -5 is stored as 16379, and DecodeHue sees a value above 180 and returns 16379 -
// 16384 = -5.
uint16_t EncodeSigned16384(int v) { return uint16_t(v < 0 ? v + 16384 : v); }

int DecodeHue(uint16_t stored) { return stored > 180 ? int(stored) - 16384 : int(stored); }

int DecodeSatLight(uint16_t stored) { return stored > 100 ? int(stored) - 16384 : int(stored); }

void DecodeHueSatBlock(std::span<const uint8_t, kHueSatBlockSize> block,
                       std::span<HueSatSet, kHueSatSetCount> sets) {
  for (int i = 0; i < kHueSatSetCount; ++i) {
    const uint8_t* p = block.data() + 6 * i;
    // The clamp acts after the sign is restored, so a stored 200 reads as -16184 and ends as -180,
    // not 180.
    sets[i].hue = Clamp(DecodeHue(LoadLe16(p)), -180, 180);
    sets[i].saturation = Clamp(DecodeSatLight(LoadLe16(p + 2)), -100, 100);
    sets[i].lightness = Clamp(DecodeSatLight(LoadLe16(p + 4)), -100, 100);
  }
}

void EncodeHueSatBlock(std::span<const HueSatSet, kHueSatSetCount> sets,
                       std::span<uint8_t, kHueSatBlockSize> block) {
  for (int i = 0; i < kHueSatSetCount; ++i) {
    uint8_t* p = block.data() + 6 * i;
    // Clamping has to come before encoding: a hue of 181 stored as it is would be read back as a
    // large negative number, while here it becomes 180.
    StoreLe16(p, EncodeSigned16384(Clamp<int32_t>(sets[i].hue, -180, 180)));
    StoreLe16(p + 2, EncodeSigned16384(Clamp<int32_t>(sets[i].saturation, -100, 100)));
    StoreLe16(p + 4, EncodeSigned16384(Clamp<int32_t>(sets[i].lightness, -100, 100)));
  }
}

}  // namespace hv
