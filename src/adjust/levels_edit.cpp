// Levels dialog arithmetic; single precision where the triangle formulas are defined so.
#include "adjust/levels_edit.h"

#include "adjust/number_field.h"

namespace hv {

namespace {

// Keeps the five values of a LevelSet within their ranges and converts between the gamma and the
// pixel offset of its triangle. Clamping and dragging both take a field's range from
// LevelsFieldBounds, which reads the partner's current value, so the order of changes matters. The
// gamma triangle's offset is not part of the set: the caller holds it, and MoveLevelsTriangle
// updates it when a gamma drag moves it or an input drag changes the distance.
int32_t Within(int32_t v, LevelBounds b) {
  if (b.low > b.high) return b.low;
  return v < b.low ? b.low : v > b.high ? b.high : v;
}

// NaN gives 0 and large values stop at one million either way, because converting a float that int
// cannot hold is undefined in C++. Otherwise the fraction is dropped: 2.9 gives 2, -2.9 gives -2.
int Trunc(float v) {
  if (!(v == v)) return 0;
  if (v > 1e6f) return 1000000;
  if (v < -1e6f) return -1000000;
  return int(v);
}

}  // namespace

LevelBounds LevelsFieldBounds(const LevelSet& set, int field) {
  switch (field) {
    case kLevelsInBlack: return {0, set.inWhite - kLevelsGap};
    case kLevelsInWhite: return {set.inBlack + kLevelsGap, 255};
    case kLevelsOutBlack: return {0, set.outWhite - kLevelsGap};
    case kLevelsOutWhite: return {set.outBlack + kLevelsGap, 255};
    default: return {kLevelsGammaLow, kLevelsGammaHigh};
  }
}

int32_t& LevelsFieldValue(LevelSet& set, int field) {
  switch (field) {
    case kLevelsInBlack: return set.inBlack;
    case kLevelsInWhite: return set.inWhite;
    case kLevelsOutBlack: return set.outBlack;
    case kLevelsOutWhite: return set.outWhite;
    // An unknown field number falls to gamma here and in LevelsFieldBounds, so value and range
    // still belong together.
    default: return set.gamma;
  }
}

int32_t ClampLevelsField(LevelSet& set, int field) {
  int32_t& v = LevelsFieldValue(set, field);
  LevelBounds b = LevelsFieldBounds(set, field);
  // A partner outside 0..255 would leave an empty range: the value then keeps to 0..255 minus
  // the gap, and the partner's own clamp does the rest.
  if (b.low < 0) b.low = 0;
  if (b.high > 255) b.high = 255;
  // With inWhite at 3, input black would get 0..-5. It uses 0..247 instead, so a black of 20
  // stays, and the later clamp of inWhite raises it to 28.
  if (field != kLevelsGamma && b.low > b.high) b = field == kLevelsInBlack || field == kLevelsOutBlack
                                                    ? LevelBounds{0, 255 - kLevelsGap}
                                                    : LevelBounds{kLevelsGap, 255};
  v = Within(v, b);
  return v;
}

void ClampLevelSet(LevelSet& set) {
  for (int f : {kLevelsInBlack, kLevelsInWhite, kLevelsOutBlack, kLevelsOutWhite, kLevelsGamma})
    ClampLevelsField(set, f);
}

int32_t GammaTriangleOffset(int32_t d, int32_t gamma) {
  if (gamma < 1) gamma = 1;
  float a;
  // Above 100 the reciprocal is used, so 200 lies as far left of the middle as 50 lies right. For
  // d = 100, gamma 200 gives a = 0.231 and offset 23, gamma 50 gives a = 0.769 and offset 76.
  if (gamma > 100) {
    const float t = float(100 - 10000 / gamma) / 90.0f;
    a = 0.5f - t * 124.0f / 256.0f;
  } else {
    const float t = float(100 - gamma) / 90.0f;
    a = 0.5f + t * 124.0f / 256.0f;
  }
  int32_t w = Trunc(a * float(d));
  // Below 8 pixels the two margins would cross, so the middle is returned: d = 7 gives 3.
  if (d - kGammaTriangleMargin < kGammaTriangleMargin) return d / 2;
  if (w < kGammaTriangleMargin) w = kGammaTriangleMargin;
  if (w > d - kGammaTriangleMargin) w = d - kGammaTriangleMargin;
  return w;
}

int GammaFromTriangleOffset(int32_t w, int32_t d, int32_t* gamma) {
  // This also keeps the divisor d - 8 at 5 or more. *gamma is left untouched on 0.
  if (d <= 12 || !gamma) return 0;
  if (w < kGammaTriangleMargin) w = kGammaTriangleMargin;
  if (w > d - kGammaTriangleMargin) w = d - kGammaTriangleMargin;
  const float r = float(w) / float(d);
  // The factor makes the outermost offsets differ from 100 by 90. For d = 100 and w = 4, 0.46 x
  // 195.65 = 90, so q is about 10 and the gamma about 1000, which is then held to 999.
  const float scale = float(d) * 2.0f * 90.0f / float(d - 8);
  int32_t g;
  if (2 * w >= d) {
    g = Trunc(100.0f - (r - 0.5f) * scale);
  } else {
    int32_t q = Trunc(100.0f - (0.5f - r) * scale);
    if (q < 1) q = 1;
    g = 10000 / q;
  }
  *gamma = Within(g, {kLevelsGammaLow, kLevelsGammaHigh});
  return 1;
}

int32_t LevelsTriangleX(const LevelSet& set, int triangle, int32_t gammaOffset) {
  switch (triangle) {
    case kTriangleInWhite: return set.inWhite;
    case kTriangleGamma: return set.inBlack + gammaOffset;
    case kTriangleInBlack: return set.inBlack;
    case kTriangleOutWhite: return set.outWhite;
    default: return set.outBlack;
  }
}

int MoveLevelsTriangle(LevelSet& set, int triangle, int32_t dx, int32_t* gammaOffset) {
  if (!gammaOffset || dx == 0) return 0;
  if (triangle == kTriangleGamma) {
    const int32_t d = set.inWhite - set.inBlack;
    // The same limit as in GammaFromTriangleOffset, so the call below cannot refuse after the
    // offset has been stored.
    if (d <= 12) return 0;
    int32_t w = *gammaOffset + dx;
    if (w < kGammaTriangleMargin) w = kGammaTriangleMargin;
    if (w > d - kGammaTriangleMargin) w = d - kGammaTriangleMargin;
    if (w == *gammaOffset) return 0;
    *gammaOffset = w;
    GammaFromTriangleOffset(w, d, &set.gamma);
    return 1 << kLevelsGamma;
  }
  int field;
  switch (triangle) {
    case kTriangleInWhite: field = kLevelsInWhite; break;
    case kTriangleInBlack: field = kLevelsInBlack; break;
    case kTriangleOutWhite: field = kLevelsOutWhite; break;
    case kTriangleOutBlack: field = kLevelsOutBlack; break;
    default: return 0;
  }
  int32_t& v = LevelsFieldValue(set, field);
  const LevelBounds b = LevelsFieldBounds(set, field);
  if (b.low > b.high) return 0;
  // The sum is taken in 64 bits so that a huge dx cannot overflow. With black at 10 and white at
  // 60, dx = 100 stops black at 52 and returns 1.
  const int64_t t = int64_t(v) + dx;
  const int32_t moved = int32_t(t < b.low ? b.low : t > b.high ? b.high : t);
  if (moved == v) return 0;
  v = moved;
  if (field == kLevelsInBlack || field == kLevelsInWhite)
    *gammaOffset = GammaTriangleOffset(set.inWhite - set.inBlack, set.gamma);
  return 1 << field;
}

// The buffer must have room for 5 characters, since text[4] is set to 0 even when the text passes.
int FilterLevelsText(char* text, int field, char separator) {
  if (!text) return 1;
  for (size_t i = 0; i < kNumberFieldChars && text[i]; ++i) {
    const char ch = text[i];
    const bool ok = (ch >= '0' && ch <= '9') || (i == 0 && ch == '+') ||
                    (field == kLevelsGamma && ch == separator);
    if (ok) continue;
    // Checking stops at the first bad character, so what follows a replaced first one is kept
    // unchecked: "x-5" becomes "0-5".
    if (i == 0) text[0] = field == kLevelsGamma ? '1' : '0';
    else text[i] = 0;
    text[kNumberFieldChars] = 0;
    return 0;
  }
  text[kNumberFieldChars] = 0;
  return 1;
}

int LevelsEntryDeferred(int field, const char* text, int32_t value, const LevelSet& set) {
  if (field == kLevelsGamma) return value == 0;
  if (field != kLevelsInWhite && field != kLevelsOutWhite) return 0;
  int digits = 0;
  for (const char* p = text; p && *p; ++p)
    if (*p >= '0' && *p <= '9') ++digits;
  // With black at 100 the white bound is 108: "25" waits, as a third digit may follow, while "107"
  // does not.
  return digits <= 2 && value < LevelsFieldBounds(set, field).low;
}

}  // namespace hv
