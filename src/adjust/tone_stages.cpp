// The tone stages and BuildToneLut. Every float-to-integer step goes through Trunc, so a
// hostile value (an empty range, a NaN exponent) clamps instead of reaching an undefined cast.
#include "adjust/tone_stages.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "common/checked_math.h"

// x87 extended precision would give other tables (Levels 10..245 would map 245 to 254): the
// i686 build computes in SSE2 single precision like the native one.
static_assert(FLT_EVAL_METHOD == 0, "tone stages need IEEE single precision without excess precision");

namespace hv {

namespace {

// Builds 256-entry tone tables by chaining stages: brightness and contrast, levels, curves and,
// for colour, balance. Each stage looks up the previous table's output, so the order matters and
// rounding happens at each step. BuildToneLut drives the chain and swaps results between two
// tables; levels and balance share StretchEntry, while curves turn box coordinates into levels and
// evaluate a spline per segment. Building also writes derived values back into the state, namely
// the active master levels, the gamma curve points and the balance channel parameters.
constexpr double kTruncLimit = 1e6;

// Maps NaN to 0 and limits the rest to plus or minus one million before the cast, since converting
// a float outside the int range is undefined. The limit lies far beyond 0..255, so later clamping
// gives the same byte.
int Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= kTruncLimit) return int(kTruncLimit);
  if (v <= -kTruncLimit) return -int(kTruncLimit);
  return int(v);
}

uint8_t ClampByte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Lets a neutral set be copied or skipped instead of being run through the float arithmetic.
bool IsIdentitySet(const LevelSet& s) {
  return s.inWhite == 255 && s.outWhite == 255 && s.inBlack == 0 && s.outBlack == 0 && s.gamma == 100;
}

// The mapping shared by Levels and Color Balance: a straight stretch from the input range to
// the output range, then a power curve inside the output range. exponent 1 leaves the curve out.
uint8_t StretchEntry(int s, int inBlack, int inWhite, int outBlack, int outWhite, double exponent,
                     bool curve) {
  // An empty input range would divide by zero: it becomes one level wide.
  if (inWhite <= inBlack) inWhite = inBlack + 1;
  // The division is done once as a float factor. With input 0..255 and output 50..200 the factor
  // is about 0.588, the offset below is -50, and s = 100 gives 108.8, cut to 108. Reordering these
  // steps could change table bytes.
  const float f = float(outWhite - outBlack) / float(inWhite - inBlack);
  const float scaled = float(s) * f;
  const float offset = float(inBlack) * f - float(outBlack);
  int m = Trunc(scaled - offset);
  if (m <= 0) return 0;
  if (m >= 255) return 255;
  const int range = outWhite - outBlack;
  // The power works on the share of the output range, and 0.5 rounds the result. With range 255
  // and exponent 0.5, m = 64 gives 127.75, which rounds to 128. An empty or reversed range skips
  // the curve, avoiding a division by zero.
  if (curve && range > 0) m = Trunc(std::pow(double(m) / double(range), exponent) * double(range) + 0.5);
  return ClampByte(m < outBlack ? outBlack : m > outWhite ? outWhite : m);
}

}  // namespace

void IdentityToneLut(ToneLut& lut) {
  for (auto& table : lut.table)
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(i);
}

// ---- Brightness/Contrast ----------------------------------------------------------------------

void ApplyBrightnessContrast(const AdjustmentState& state, int kind, const ToneLut& src, ToneLut& dst) {
  const int b = Clamp<int32_t>(state.brightness, -100, 100);
  const int c = Clamp<int32_t>(state.contrast, -100, 100);
  if (b == 0 && c == 0) {
    dst = src;
    return;
  }
  float k = 1.0f;
  // Positive and negative contrast are reciprocal: 50 gives a factor of 2.5 and -50 gives 0.4. The
  // factor stays positive, so contrast never inverts the tones.
  if (c > 0) k = float(3 * c + 100) / 100.0f;
  if (c < 0) k = 100.0f / float(100 - 3 * c);
  // Full brightness moves a level by 192, but by 48 for black and white.
  const float o = float(b) * (kind == kKindBw ? 0.48f : 1.92f);
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 256; ++i) {
      // Contrast pivots on level 128, which it leaves unchanged. Entry 100 with contrast 50
      // becomes 58; brightness 10 then adds 19.2, giving 77.
      const float stretched = float(int(src.table[t][i]) - 128) * k + 128.0f;
      dst.table[t][i] = ClampByte(Trunc(stretched + o));
    }
}

// ---- Levels -----------------------------------------------------------------------------------

uint8_t LevelsEntry(const LevelSet& set, int s) {
  // Keeps the exponent finite: a gamma of 0 or less counts as 1. Gamma 200 gives exponent 0.5,
  // which lightens the middle tones.
  const int gamma = set.gamma < 1 ? 1 : set.gamma;
  return StretchEntry(s, set.inBlack, set.inWhite, set.outBlack, set.outWhite, 100.0 / double(gamma),
                      gamma != 100);
}

void ApplyLevels(AdjustmentState& state, int kind, const ToneLut& src, ToneLut& dst) {
  // levels[0] is a working copy and is overwritten on each call; a lasting change to the master
  // belongs in levelsColourMaster or levelsGrayMaster.
  state.levels[0] = kind == kKindColour ? state.levelsColourMaster : state.levelsGrayMaster;
  const LevelSet& master = state.levels[0];
  if (IsIdentitySet(master)) {
    dst = src;
  } else {
    for (int i = 0; i < 256; ++i) {
      // Reading table 0 alone is enough in BuildToneLut, because the tables of the three channels
      // are still equal at this stage.
      const uint8_t v = LevelsEntry(master, src.table[0][i]);
      dst.table[0][i] = dst.table[1][i] = dst.table[2][i] = v;
    }
  }
  if (kind != kKindColour) return;
  for (int c = 1; c <= 3; ++c) {
    const LevelSet& set = state.levels[c];
    if (IsIdentitySet(set)) continue;
    // Works in place on dst, so the channel set acts on the master's result and the master has to
    // be applied first.
    for (uint8_t& v : dst.table[c - 1]) v = LevelsEntry(set, v);
  }
}

// ---- Curves -----------------------------------------------------------------------------------

void GammaCurvePoints(CurvesState& curves) {
  const CurveBox& box = curves.box;
  const int64_t L = box.left, B = box.bottom;
  const int64_t D = int64_t(box.right) - box.left;
  const int64_t Wb = D - 1;
  const int64_t Hb = int64_t(box.bottom) - box.top - 1;
  // How far each point moves sideways at full gamma; the end points do not move. A box 256 wide
  // gives shifts of 62, 81 and 62.
  const int64_t shift[kCurvePointCount] = {
      0, Trunc(0.25f * float(D) - 2.0f), Trunc(0.3f * float(D / 4) + 0.25f * float(D) - 2.0f),
      Trunc(0.25f * float(D) - 2.0f), 0};
  for (int ch = 0; ch < kCurveChannelCount; ++ch) {
    const int v = Clamp<int32_t>(curves.gamma[ch], -100, 100);
    const float g = CurveGammaExponent(v);
    CurvePoint* p = curves.points[ch];
    // Positive gamma moves the inner points left, towards the steep part of the curve. With left 0
    // and width 256 they stand at 63, 127 and 191, and at gamma 100 they move to 1, 46 and 129.
    for (int k = 0; k < kCurvePointCount; ++k) p[k].x = int32_t(L + (k * Wb) / 4 - (shift[k] * v) / 100);
    p[0].y = int32_t(B);
    // The last point lies one pixel below the box's top, which BuildCurveTables converts to level
    // 256.
    p[4].y = int32_t(B - (4 * Hb) / 4);
    for (int k = 1; k <= 3; ++k) {
      double r = D > 0 ? double(p[k].x - L) / double(D) : 0.0;
      if (r < 0) r = 0;  // a tiny box can shift a point left of the box
      // Subtracted from the bottom because y grows downwards. In a 256 by 256 box with gamma 0 the
      // exponent is 1, so x = 63 is placed 63 pixels above the bottom.
      p[k].y = int32_t(B - Trunc(std::pow(r, double(g)) * double(Hb + 1) + 0.5));
    }
  }
}

float CurveGammaExponent(int32_t v) {
  v = Clamp<int32_t>(v, -100, 100);
  // The two branches are reciprocal, 0.55 at 50 and about 1.82 at -50, and the clamp keeps the
  // divisor at 0.1 or more.
  return v > 0 ? 1.0f - 0.9f * float(v) / 100.0f : 1.0f / (1.0f + 0.9f * float(v) / 100.0f);
}

CurveSpline MakeCurveSpline(const int64_t (&X)[kCurvePointCount], const int64_t (&Y)[kCurvePointCount],
                            int32_t type) {
  CurveSpline c{};
  for (int k = 0; k < kCurvePointCount; ++k) {
    c.X[k] = X[k];
    c.Y[k] = Y[k];
  }
  // Slopes s_j at index j + 2, j = -2 .. 5.
  float s[8];
  for (int j = 0; j < 4; ++j) {
    const int64_t dx = X[j + 1] - X[j];
    // Two points at the same X have no finite slope, so 0 is used instead of dividing by zero.
    s[j + 2] = dx != 0 ? float(Y[j + 1] - Y[j]) / float(dx) : 0.0f;
  }
  // The tangent at a point needs two slopes on either side, so two more are extrapolated linearly
  // beyond each end. s[1] has to be set before s[0], and s[6] before s[7].
  s[1] = 2 * s[2] - s[3];
  s[0] = 2 * s[1] - s[2];
  s[6] = 2 * s[5] - s[4];
  s[7] = 2 * s[6] - s[5];
  auto S = [&](int j) { return s[j + 2]; };
  for (int j = 0; j < 4; ++j) {
    CurveSegment& g = c.segment[j];
    const float sj = S(j), sj1 = S(j + 1);
    g.slope = sj;
    g.straight = sj == sj1 || type == kCurveSegments;
    // Leaves the cubic terms at zero, since CurveSegmentValue uses just slope for a straight
    // segment. It also ensures that w1 below is not 0, so the division for t0 is defined.
    if (g.straight) continue;
    const double w1 = std::fabs(double(sj1) - double(sj)), w2 = std::fabs(double(S(j - 1)) - double(S(j - 2)));
    // Each neighbouring slope is weighted by the slope change on the opposite side, which limits
    // overshoot. If the two slopes before the point are both 1 and this one is 3, w2 is 0 and the
    // tangent becomes 1, continuing the earlier line.
    g.t0 = float((double(S(j - 1)) * w1 + double(sj) * w2) / (w1 + w2));
    const double w3 = std::fabs(double(sj) - double(S(j - 1))), w4 = std::fabs(double(S(j + 2)) - double(sj1));
    // Here both weights can be 0, unlike for t0, so the mean of the two slopes stands in.
    g.t1 = w3 + w4 == 0 ? (sj + sj1) / 2 : float((double(sj1) * w3 + double(sj) * w4) / (w3 + w4));
    const float delta = float(X[j + 1] - X[j]);
    // These coefficients make the cubic start at Y[j] with slope t0 and reach Y[j + 1] with slope
    // t1.
    g.c2 = (3 * sj - 2 * g.t0 - g.t1) / delta;
    g.c3 = (g.t0 + g.t1 - 2 * sj) / delta / delta;
  }
  return c;
}

float CurveSegmentValue(const CurveSpline& c, int j, int64_t x) {
  const CurveSegment& g = c.segment[j];
  if (g.straight) {
    const float intercept = float(c.Y[j]) - g.slope * float(c.X[j]);
    return g.slope * float(x) + intercept;
  }
  // The cubic is expressed in the distance from the segment's left point, whereas the straight
  // form above uses the absolute level. j has to be 0..3 and is not checked.
  const float n = float(x - c.X[j]);
  return float(c.Y[j]) + g.t0 * n + g.c2 * n * n + g.c3 * n * n * n;
}

namespace {

// One channel's table from its five points in levels (X, Y).
void CurveTable(const int64_t (&X)[kCurvePointCount], const int64_t (&Y)[kCurvePointCount], int32_t type,
                uint8_t (&out)[256]) {
  const CurveSpline spline = MakeCurveSpline(X, Y, type);
  for (int64_t x = 0; x < 256 && x < X[0]; ++x) out[x] = uint8_t(Y[0] & 0xFF);
  // A last point at the right edge of the box has X 256, so this loop runs only when the point
  // lies further left.
  for (int64_t x = X[4] < 0 ? 0 : X[4]; x < 256; ++x) out[x] = Y[4] >= 255 ? 255 : 0;
  for (int j = 0; j < 4; ++j) {
    // Segments are cut to 0..255 and exclude their right end, so a point shared by two segments is
    // evaluated by the right-hand one. Segments with equal or descending X cover no level.
    const int64_t from = X[j] < 0 ? 0 : X[j];
    const int64_t to = X[j + 1] > 256 ? 256 : X[j + 1];
    for (int64_t x = from; x < to; ++x) {
      const float v = CurveSegmentValue(spline, j, x);
      // The negated comparison also sends NaN to 0; the top level of 256 is limited to 255 here.
      out[x] = !(v >= 0) ? 0 : v > 255 ? 255 : uint8_t(Trunc(v));
    }
  }
}

}  // namespace

void BuildCurveTables(CurvesState& curves, int kind, uint8_t (&tables)[kCurveChannelCount][256]) {
  // Has to run before the points are read below. It overwrites the working points, so manual
  // positions do not survive in the gamma type.
  if (curves.type == kCurveGamma) GammaCurvePoints(curves);
  const CurveBox& box = curves.box;
  int64_t wb = int64_t(box.right) - box.left - 1, hb = int64_t(box.bottom) - box.top - 1;
  // A box without a usable width or height would otherwise divide by zero.
  if (wb < 1) wb = 1;
  if (hb < 1) hb = 1;
  const int channels = kind == kKindColour ? kCurveChannelCount : 1;
  for (int ch = 0; ch < channels; ++ch) {
    int64_t X[kCurvePointCount], Y[kCurvePointCount];
    for (int k = 0; k < kCurvePointCount; ++k) {
      // Scales by 256 over the last pixel offset: in a box from 10 to 266, x = 137 gives 127 * 256
      // / 255, cut to 127, and the right edge gives 256.
      X[k] = ((int64_t(curves.points[ch][k].x) - box.left) * 256) / wb;
      Y[k] = ((int64_t(box.bottom) - curves.points[ch][k].y) * 256) / hb;
    }
    CurveTable(X, Y, curves.type, tables[ch]);
  }
  // Fills the unused channels with the master's table, so callers get four valid tables for each
  // kind.
  for (int ch = channels; ch < kCurveChannelCount; ++ch) memcpy(tables[ch], tables[0], 256);
}

void ApplyCurves(AdjustmentState& state, int kind, const ToneLut& src, ToneLut& dst) {
  uint8_t tables[kCurveChannelCount][256];
  BuildCurveTables(state.curves, kind, tables);
  uint8_t channel[3][256];
  for (int c = 0; c < 3; ++c) memcpy(channel[c], tables[0], 256);
  if (kind == kKindColour)
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) channel[c][i] = tables[c + 1][channel[c][i]];
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) dst.table[c][i] = channel[c][src.table[c][i]];
}

// ---- Color Balance ----------------------------------------------------------------------------

void UpdateBalanceChannel(AdjustmentState& state, int c) {
  // Channels outside 0..2 are ignored, as they would index past the balance arrays.
  if (c < 0 || c > 2) return;
  const int range = Clamp<int32_t>(state.balanceRange, 0, 2);
  const int v = Clamp<int32_t>(state.balance[range][c], -100, 100);
  BalanceChannel& ch = state.balanceChannel[c];
  switch (range) {
    case 0: {
      // The sign chooses which black point moves: -40 raises inBlack to 102 and darkens, while 40
      // raises outBlack to 102 and lightens. The other one returns to 0.
      int inBlack = (v * -255) / 100;
      if (inBlack < 0) inBlack = 0;
      if (inBlack >= 255) inBlack = 254;
      // Keeps black below the white point last set by the highlight range, so the input range does
      // not become empty.
      if (inBlack >= ch.inWhite) inBlack = ch.inWhite - 1;
      ch.inBlack = inBlack;
      int outBlack = (v * 255) / 100;
      if (outBlack < 0) outBlack = 0;
      if (outBlack >= 255) outBlack = 254;
      if (outBlack >= ch.outWhite) outBlack = ch.outWhite - 1;
      ch.outBlack = outBlack;
      break;
    }
    case 1: {
      const float x = float(double(v) * 0.009);
      // Value 0 yields exactly 1.0, which ApplyColorBalance relies on when it compares for
      // equality; 100 gives about 0.1 and -100 about 10.
      ch.exponent = v >= 0 ? 1.0f - x : 1.0f / (1.0f + x);
      break;
    }
    default: {
      const int a = (v * 255) / 100;
      auto limit = [](int w) { return w <= 0 ? 1 : w > 255 ? 255 : w; };
      // White points mirror the shadows: 40 lowers inWhite to 153 and lightens, -40 lowers
      // outWhite to 153 and darkens. Where one would meet its black point, it is raised to one
      // above it.
      int inWhite = limit(255 - a);
      if (ch.inBlack >= inWhite) inWhite = ch.inBlack + 1;
      ch.inWhite = inWhite;
      int outWhite = limit(255 + a);
      if (ch.outBlack >= outWhite) outWhite = ch.outBlack + 1;
      ch.outWhite = outWhite;
      break;
    }
  }
}

void UpdateBalanceChannels(AdjustmentState& state) {
  const int32_t saved = state.balanceRange;
  for (int r = 0; r < 3; ++r) {
    // UpdateBalanceChannel takes the range from the state, so it is switched for each pass.
    // Shadows run before highlights, and each limits itself by the values the other left.
    state.balanceRange = r;
    for (int c = 0; c < 3; ++c) UpdateBalanceChannel(state, c);
  }
  state.balanceRange = saved;
}

void ApplyColorBalance(const AdjustmentState& state, const ToneLut& src, ToneLut& dst) {
  for (int c = 0; c < 3; ++c) {
    const BalanceChannel& ch = state.balanceChannel[c];
    // A neutral channel is copied exactly, bypassing the float arithmetic.
    if (ch.inWhite == 255 && ch.outWhite == 255 && ch.inBlack == 0 && ch.outBlack == 0 && ch.exponent == 1.0f) {
      memcpy(dst.table[c], src.table[c], 256);
      continue;
    }
    const bool curve = ch.exponent != 1.0f;
    for (int i = 0; i < 256; ++i)
      dst.table[c][i] = StretchEntry(src.table[c][i], ch.inBlack, ch.inWhite, ch.outBlack, ch.outWhite,
                                     double(ch.exponent), curve);
  }
}

// ---- BuildToneLut -----------------------------------------------------------------------------

void BuildToneLut(AdjustmentState& state, int kind, int32_t openTool, ToneLut& scratch, ToneLut& lut) {
  // openTool can leave out at most one stage, and the sharpness and hue tools leave out none here,
  // so lut is written in each build.
  IdentityToneLut(scratch);
  if (openTool != kToolBrightnessContrast) {
    ApplyBrightnessContrast(state, kind, scratch, lut);
    // The next stage reads scratch, so without this copy it would miss the result of the stage
    // just run.
    scratch = lut;
  }
  if (openTool != kToolLevels) {
    ApplyLevels(state, kind, scratch, lut);
    scratch = lut;
  }
  if (openTool != kToolCurves) {
    ApplyCurves(state, kind, scratch, lut);
    scratch = lut;
  }
  if (kind == kKindColour && openTool != kToolColorBalance) {
    // Has to precede the stage, which reads just the derived channel parameters and not the
    // balance values themselves.
    UpdateBalanceChannels(state);
    ApplyColorBalance(state, scratch, lut);
    scratch = lut;
  }
}

}  // namespace hv
