// Packing and unpacking of the adjustment map file. The unpack treats the file as untrusted:
// every record value that lies in its range is kept exactly, every other one is made safe
// before anything can use it as an index, a coordinate or a divisor:
//   brightness, contrast, balance values, Curves gamma values  clamped to -100..100
//   Color Balance range                                        clamped to 0..2
//   balance channel: in black, out black                       clamped to 0..254
//                    in white, out white                       clamped to black + 1..255
//                    exponent x100                             clamped to 10..1000
//   Levels sets: in black, out black                           clamped to 0..247
//                in white, out white                           clamped to black + 8..255
//                gamma x100                                    clamped to 10..999
//   Levels gamma triangle offsets                              clamped to 0..255
//   Curves boxes: a box with a coordinate outside 0..32767, less than 5 pixels wide (no room
//                 for five distinct x) or less than 2 high      replaced by the default box
//   Curves points: x clamped to left..right-1, y to top..bottom of their box; a channel whose
//                 five x do not then strictly increase         replaced by the identity curve
//   curve types other than 0, 1, 3                             read as 0 (smooth)
//   current Curves channel (16 bits)                           clamped to 0..3
#include "adjust/adjustment_map.h"

#include <cmath>

#include "common/bytes.h"
#include "common/checked_math.h"

namespace hv {

namespace {

// Record offsets.
constexpr size_t kOffBrightness = 0;
constexpr size_t kOffContrast = 4;
constexpr size_t kOffBalanceRange = 8;
constexpr size_t kOffBalance = 12;          // + 32 * range / channel
constexpr size_t kBalanceStride = 32;
constexpr size_t kOffLevels = 108;          // + 24 * channel
constexpr size_t kLevelsStride = 24;
constexpr size_t kOffLevelMasters = 204;
constexpr size_t kOffColourBox = 244;
constexpr size_t kOffGrayBox = 260;
constexpr size_t kOffCurveHead = 276;       // gray gamma, current type, gray type, colour type
constexpr size_t kOffCurveChannels = 292;   // + 136 * channel
constexpr size_t kCurveChannelStride = 136;
constexpr size_t kCurveSlotCount = 8;       // point k in slot k + 2
constexpr size_t kOffGrayPoints = 836;
constexpr size_t kOffCurveChannel = 900;
constexpr size_t kOffSpare = 904;
constexpr size_t kSpareSize = 16;

static_assert(kOffBalance + 3 * kBalanceStride == kOffLevels);
static_assert(kOffLevels + 4 * kLevelsStride == kOffLevelMasters);
static_assert(kOffLevelMasters + 10 * 4 == kOffColourBox);
static_assert(kOffColourBox + 16 == kOffGrayBox && kOffGrayBox + 16 == kOffCurveHead);
static_assert(kOffCurveHead + 16 == kOffCurveChannels);
static_assert(kCurveSlotCount * 16 + 8 == kCurveChannelStride);
static_assert(kOffCurveChannels + 4 * kCurveChannelStride == kOffGrayPoints);
static_assert(kOffGrayPoints + kCurveSlotCount * 8 == kOffCurveChannel);
static_assert(kOffCurveChannel + 4 == kOffSpare);
static_assert(kOffSpare + kSpareSize == kAdjustmentMapRecordSize);

constexpr int32_t kMaxBoxCoordinate = 32767;

void Put(uint8_t* rec, size_t off, int32_t v) { StoreLe32(rec + off, uint32_t(v)); }
int32_t Get(const uint8_t* rec, size_t off) { return int32_t(LoadLe32(rec + off)); }

// x100, truncated toward zero, narrowed to 16 bits and sign-extended.
int32_t PackExponent(float exponent) {
  float scaled = exponent * 100.0f;
  int32_t whole;
  if (!(scaled == scaled)) whole = 0;  // NaN
  else if (scaled >= 2147483647.0f) whole = INT32_MAX;
  else if (scaled <= -2147483648.0f) whole = INT32_MIN;
  else whole = int32_t(scaled);
  return int32_t(int16_t(uint16_t(uint32_t(whole))));
}

// The stored value / 100, nudged up by the float steps it takes for PackExponent to give the
// stored value back (53 / 100.0f times 100 is 52.99999...), so a load and a save keep the file.
float UnpackExponent(int32_t stored) {
  float e = float(stored) / 100.0f;
  for (int i = 0; i < 4 && PackExponent(e) < stored; ++i) e = std::nextafter(e, 2.0f * e);
  return e;
}

void PutBox(uint8_t* rec, size_t off, const CurveBox& b) {
  Put(rec, off, b.left);
  Put(rec, off + 4, b.right);
  Put(rec, off + 8, b.top);
  Put(rec, off + 12, b.bottom);
}

CurveBox GetBox(const uint8_t* rec, size_t off) {
  CurveBox b = {Get(rec, off), Get(rec, off + 8), Get(rec, off + 4), Get(rec, off + 12)};
  auto inRange = [](int32_t v) { return v >= 0 && v <= kMaxBoxCoordinate; };
  if (!inRange(b.left) || !inRange(b.top) || !inRange(b.right) || !inRange(b.bottom) ||
      b.right - b.left < kCurvePointCount || b.bottom - b.top < 2)
    return kDefaultCurveBox;
  return b;
}

int32_t SafeCurveType(int32_t t) {
  return t == kCurveSmooth || t == kCurveSegments || t == kCurveGamma ? t : kCurveSmooth;
}

// Clamps the points into box; a curve whose x then fails to increase becomes the identity.
void SafeCurve(CurvePoint (&points)[kCurvePointCount], const CurveBox& box) {
  bool increasing = true;
  for (int k = 0; k < kCurvePointCount; ++k) {
    points[k].x = Clamp(points[k].x, box.left, box.right - 1);
    points[k].y = Clamp(points[k].y, box.top, box.bottom);
    if (k > 0 && points[k].x <= points[k - 1].x) increasing = false;
  }
  if (!increasing)
    for (int k = 0; k < kCurvePointCount; ++k) points[k] = IdentityCurvePoint(box, k);
}

LevelSet SafeLevelSet(LevelSet s) {
  s.inBlack = Clamp(s.inBlack, 0, 247);
  s.inWhite = Clamp(s.inWhite, s.inBlack + 8, 255);
  s.outBlack = Clamp(s.outBlack, 0, 247);
  s.outWhite = Clamp(s.outWhite, s.outBlack + 8, 255);
  s.gamma = Clamp(s.gamma, 10, 999);
  return s;
}

void PackRecord(const AdjustmentState& st, uint8_t* rec) {
  for (size_t i = 0; i < kAdjustmentMapRecordSize; ++i) rec[i] = 0;
  Put(rec, kOffBrightness, st.brightness);
  Put(rec, kOffContrast, st.contrast);
  Put(rec, kOffBalanceRange, st.balanceRange);
  for (int r = 0; r < 3; ++r) {
    size_t o = kOffBalance + kBalanceStride * r;
    const BalanceChannel& ch = st.balanceChannel[r];
    Put(rec, o, st.balance[r][0]);
    Put(rec, o + 4, st.balance[r][1]);
    Put(rec, o + 8, st.balance[r][2]);
    Put(rec, o + 12, ch.inWhite);
    Put(rec, o + 16, ch.inBlack);
    Put(rec, o + 20, ch.outWhite);
    Put(rec, o + 24, ch.outBlack);
    Put(rec, o + 28, PackExponent(ch.exponent));
  }
  for (int c = 0; c < 4; ++c) {
    size_t o = kOffLevels + kLevelsStride * c;
    const LevelSet& s = st.levels[c];
    Put(rec, o, s.inBlack);
    Put(rec, o + 4, s.inWhite);
    Put(rec, o + 8, s.outBlack);
    Put(rec, o + 12, s.outWhite);
    Put(rec, o + 16, s.gamma);
    Put(rec, o + 20, st.levelsTriangle[c]);
  }
  const LevelSet& g = st.levelsGrayMaster;
  const LevelSet& k = st.levelsColourMaster;
  const int32_t masters[10] = {g.inBlack,  g.gamma,    g.inWhite,  k.inBlack,  k.gamma,
                               k.inWhite,  g.outBlack, g.outWhite, k.outBlack, k.outWhite};
  for (int i = 0; i < 10; ++i) Put(rec, kOffLevelMasters + 4 * i, masters[i]);

  const CurvesState& cv = st.curves;
  const CurveGroup& colour = cv.groups[kCurveGroupColour];
  const CurveGroup& gray = cv.groups[kCurveGroupGray];
  PutBox(rec, kOffColourBox, colour.box);
  PutBox(rec, kOffGrayBox, gray.box);
  Put(rec, kOffCurveHead, gray.gamma[0]);
  Put(rec, kOffCurveHead + 4, cv.type);
  Put(rec, kOffCurveHead + 8, gray.type);
  Put(rec, kOffCurveHead + 12, colour.type);
  for (int c = 0; c < kCurveChannelCount; ++c) {
    size_t o = kOffCurveChannels + kCurveChannelStride * c;
    for (int p = 0; p < kCurvePointCount; ++p) {
      size_t s = o + 16 * (p + 2);
      Put(rec, s, cv.points[c][p].x);
      Put(rec, s + 4, cv.points[c][p].y);
      Put(rec, s + 8, colour.points[c][p].x);
      Put(rec, s + 12, colour.points[c][p].y);
    }
    Put(rec, o + 128, cv.gamma[c]);
    Put(rec, o + 132, colour.gamma[c]);
  }
  for (int p = 0; p < kCurvePointCount; ++p) {
    size_t s = kOffGrayPoints + 8 * (p + 2);
    Put(rec, s, gray.points[0][p].x);
    Put(rec, s + 4, gray.points[0][p].y);
  }
  Put(rec, kOffCurveChannel, int32_t(uint16_t(cv.channel)));
}

void UnpackRecord(const uint8_t* rec, int32_t scanMode, AdjustmentState& st) {
  st.brightness = Clamp(Get(rec, kOffBrightness), -100, 100);
  st.contrast = Clamp(Get(rec, kOffContrast), -100, 100);
  st.balanceRange = Clamp(Get(rec, kOffBalanceRange), 0, 2);
  for (int r = 0; r < 3; ++r) {
    size_t o = kOffBalance + kBalanceStride * r;
    BalanceChannel& ch = st.balanceChannel[r];
    for (int v = 0; v < 3; ++v) st.balance[r][v] = Clamp(Get(rec, o + 4 * v), -100, 100);
    ch.inBlack = Clamp(Get(rec, o + 16), 0, 254);
    ch.inWhite = Clamp(Get(rec, o + 12), ch.inBlack + 1, 255);
    ch.outBlack = Clamp(Get(rec, o + 24), 0, 254);
    ch.outWhite = Clamp(Get(rec, o + 20), ch.outBlack + 1, 255);
    ch.exponent = UnpackExponent(Clamp(Get(rec, o + 28), 10, 1000));
  }
  for (int c = 0; c < 4; ++c) {
    size_t o = kOffLevels + kLevelsStride * c;
    st.levels[c] = SafeLevelSet(
        {Get(rec, o), Get(rec, o + 4), Get(rec, o + 8), Get(rec, o + 12), Get(rec, o + 16)});
    st.levelsTriangle[c] = Clamp(Get(rec, o + 20), 0, 255);
  }
  int32_t m[10];
  for (int i = 0; i < 10; ++i) m[i] = Get(rec, kOffLevelMasters + 4 * i);
  st.levelsGrayMaster = SafeLevelSet({m[0], m[2], m[6], m[7], m[1]});
  st.levelsColourMaster = SafeLevelSet({m[3], m[5], m[8], m[9], m[4]});

  CurvesState& cv = st.curves;
  CurveGroup& colour = cv.groups[kCurveGroupColour];
  CurveGroup& gray = cv.groups[kCurveGroupGray];
  colour.box = GetBox(rec, kOffColourBox);
  gray.box = GetBox(rec, kOffGrayBox);
  cv.box = CurveGroupForMode(scanMode) == kCurveGroupColour ? colour.box : gray.box;
  gray.gamma[0] = Clamp(Get(rec, kOffCurveHead), -100, 100);
  cv.type = SafeCurveType(Get(rec, kOffCurveHead + 4));
  gray.type = SafeCurveType(Get(rec, kOffCurveHead + 8));
  colour.type = SafeCurveType(Get(rec, kOffCurveHead + 12));
  for (int c = 0; c < kCurveChannelCount; ++c) {
    size_t o = kOffCurveChannels + kCurveChannelStride * c;
    for (int p = 0; p < kCurvePointCount; ++p) {
      size_t s = o + 16 * (p + 2);
      cv.points[c][p] = {Get(rec, s), Get(rec, s + 4)};
      colour.points[c][p] = {Get(rec, s + 8), Get(rec, s + 12)};
    }
    SafeCurve(cv.points[c], cv.box);
    SafeCurve(colour.points[c], colour.box);
    cv.gamma[c] = Clamp(Get(rec, o + 128), -100, 100);
    colour.gamma[c] = Clamp(Get(rec, o + 132), -100, 100);
  }
  for (int p = 0; p < kCurvePointCount; ++p) {
    size_t s = kOffGrayPoints + 8 * (p + 2);
    gray.points[0][p] = {Get(rec, s), Get(rec, s + 4)};
  }
  SafeCurve(gray.points[0], gray.box);
  // The gray group keeps one curve; its other channels are not stored.
  for (int c = 1; c < kCurveChannelCount; ++c) {
    for (int p = 0; p < kCurvePointCount; ++p) gray.points[c][p] = IdentityCurvePoint(gray.box, p);
    gray.gamma[c] = 0;
  }
  cv.channel = Clamp<int32_t>(LoadLe16(rec + kOffCurveChannel), 0, 3);
}

}  // namespace

void PackAdjustmentMap(const AdjustmentState& state,
                       std::span<uint8_t, kAdjustmentMapFileSize> bytes) {
  uint8_t* out = bytes.data();
  for (const ToneLut& lut : state.banks)
    for (const auto& table : lut.table)
      for (uint8_t v : table) *out++ = v;
  for (uint8_t b : state.hueSatBlock) *out++ = b;
  PackRecord(state, bytes.data() + kAdjustmentTablesSize);
}

int UnpackAdjustmentMap(std::span<const uint8_t> bytes, int32_t scanMode, AdjustmentState& state) {
  if (bytes.size() < kAdjustmentTablesSize) {
    ResetAdjustmentTables(state);
    ResetAdjustmentMap(state);
    return kMapLoadedNone;
  }
  const uint8_t* in = bytes.data();
  for (ToneLut& lut : state.banks)
    for (auto& table : lut.table)
      for (uint8_t& v : table) v = *in++;
  for (uint8_t& b : state.hueSatBlock) b = *in++;
  if (bytes.size() < kAdjustmentMapFileSize) {
    ResetAdjustmentMap(state);
    return kMapLoadedTables;
  }
  UnpackRecord(bytes.data() + kAdjustmentTablesSize, scanMode, state);
  return kMapLoadedAll;
}

}  // namespace hv
