// The tone stages of the adjustment tools (Brightness/Contrast, Levels, Curves, Color Balance)
// and their composition into the tone LUT of an image kind. Single-precision arithmetic where
// the tools define it so, so that every build of the tables gives the same bytes.
#pragma once
#include <cstdint>

#include "adjust/adjustment_state.h"

namespace hv {

// Image kinds: the scan mode modulo 3.
inline constexpr int kKindColour = 0;
inline constexpr int kKindGray = 1;
inline constexpr int kKindBw = 2;

// The tool whose own adjustment a build leaves out (the open tool while it builds its
// "before" thumbnail).
enum AdjustmentTool : int32_t {
  kToolNone = 0,
  kToolBrightnessContrast = 1,
  kToolLevels = 2,
  kToolCurves = 3,
  kToolColorBalance = 4,
  kToolSharp = 5,
  kToolHueSat = 6,
};

void IdentityToneLut(ToneLut& lut);

// First stage: every entry of all four tables through the contrast factor and brightness
// offset; a copy when both are 0.
void ApplyBrightnessContrast(const AdjustmentState& state, int kind, const ToneLut& src, ToneLut& dst);

// Second stage: copies the kind's master set into levels[0], maps table 0 through it into
// tables 0..2 (a copy of all 1024 bytes for an identity master), then, in colour, each
// non-identity channel set over its own table. Table 3 of dst is not written unless copied.
void ApplyLevels(AdjustmentState& state, int kind, const ToneLut& src, ToneLut& dst);
// One entry of a level set's mapping.
uint8_t LevelsEntry(const LevelSet& set, int s);

// The exponent of a Curves gamma value v (-100..100): 1 - 0.9v/100 above 0, 1/(1 + 0.9v/100)
// otherwise, so 0.1 at 100 and 10 at -100.
float CurveGammaExponent(int32_t v);
// The working points of all four channels regenerated from their gamma values (curve type 3).
void GammaCurvePoints(CurvesState& curves);

// One channel's curve in levels: its five points (X, Y) and per segment either a straight line
// or the Akima cubic. The tables and the Curves dialog's polyline both evaluate it.
struct CurveSegment {
  bool straight;
  float slope, t0, t1, c2, c3;
};
struct CurveSpline {
  int64_t X[kCurvePointCount], Y[kCurvePointCount];
  CurveSegment segment[kCurvePointCount - 1];
};
CurveSpline MakeCurveSpline(const int64_t (&X)[kCurvePointCount], const int64_t (&Y)[kCurvePointCount],
                            int32_t type);
// The unclamped level of segment j at input level x.
float CurveSegmentValue(const CurveSpline& spline, int j, int64_t x);

// The curve table of each channel from the working curves (channel 0 only outside colour);
// in the gamma type the working points of all four channels are first regenerated from their
// gamma values. tables[c] is channel c's own table (the Output readout of the dialog).
void BuildCurveTables(CurvesState& curves, int kind, uint8_t (&tables)[kCurveChannelCount][256]);
// Third stage: tables 0..2 of src through the master curve, then (colour) the channel curves.
// Table 3 of dst is not written.
void ApplyCurves(AdjustmentState& state, int kind, const ToneLut& src, ToneLut& dst);

// Derived parameters of channel c (0 red, 1 green, 2 blue) from its value of the current
// balance range only.
void UpdateBalanceChannel(AdjustmentState& state, int c);
// UpdateBalanceChannel for every range and channel, the current range restored after.
void UpdateBalanceChannels(AdjustmentState& state);
// Fourth stage (colour only): table c of src through channel c's derived levels into table c
// of dst, for c = 0..2. Table 3 of dst is not written.
void ApplyColorBalance(const AdjustmentState& state, const ToneLut& src, ToneLut& dst);

// Builds the tone LUT of `kind` into lut, leaving out the stage of openTool: scratch starts as
// identity, each stage reads scratch and writes lut, and lut is copied back over scratch after
// each stage that runs. The balance parameters are recomputed before their stage.
void BuildToneLut(AdjustmentState& state, int kind, int32_t openTool, ToneLut& scratch, ToneLut& lut);

}  // namespace hv
