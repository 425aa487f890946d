// The Levels dialog's arithmetic: the bounds of the five boxes (black and white points at least
// 8 levels apart, so a set never has an empty range), the gamma triangle's position from the
// gamma and back, the triangle drags, the text rule of the boxes and which entries wait.
#pragma once
#include <cstdint>

#include "adjust/adjustment_state.h"

namespace hv {

inline constexpr int32_t kLevelsGap = 8;
inline constexpr int32_t kLevelsGammaLow = 10;
inline constexpr int32_t kLevelsGammaHigh = 999;
// The gamma triangle keeps this many pixels from either input triangle.
inline constexpr int32_t kGammaTriangleMargin = 4;

// The five boxes.
enum LevelsField : int {
  kLevelsInBlack = 0,
  kLevelsGamma = 1,
  kLevelsInWhite = 2,
  kLevelsOutBlack = 3,
  kLevelsOutWhite = 4,
};
inline constexpr int kLevelsFieldCount = 5;

struct LevelBounds {
  int32_t low, high;
};
// The range of a box given the rest of the set: input black 0..white-8, input white black+8..255,
// output likewise, gamma 10..999.
LevelBounds LevelsFieldBounds(const LevelSet& set, int field);
int32_t& LevelsFieldValue(LevelSet& set, int field);
// Pulls the field back into its bounds; returns the value.
int32_t ClampLevelsField(LevelSet& set, int field);
// Every field into its bounds, black points first (a set read from anywhere becomes usable).
void ClampLevelSet(LevelSet& set);

// The gamma triangle's offset from the input black triangle for a distance d between the input
// triangles, kept kGammaTriangleMargin from both.
int32_t GammaTriangleOffset(int32_t d, int32_t gamma);
// The gamma for the gamma triangle at offset w (clamped to the margins) from the black one. 0
// when d is 12 or less (the triangle cannot move), else 1 with *gamma within 10..999.
int GammaFromTriangleOffset(int32_t w, int32_t d, int32_t* gamma);

// The triangles in their hit-test order.
enum LevelsTriangle : int {
  kTriangleInWhite = 0,
  kTriangleGamma = 1,
  kTriangleInBlack = 2,
  kTriangleOutWhite = 3,
  kTriangleOutBlack = 4,
};
inline constexpr int kLevelsTriangleCount = 5;

// The triangle's x offset from the strip's origin (the gamma one from *gammaOffset).
int32_t LevelsTriangleX(const LevelSet& set, int triangle, int32_t gammaOffset);
// Moves a triangle by dx pixels: a point stops at 0, 255 or 8 levels from its partner, the gamma
// triangle at 4 pixels from the input triangles. A black or white move repositions the gamma
// triangle from the gamma; a gamma move sets the gamma. Returns the fields changed as a bit set
// (1 << LevelsField), 0 when nothing moved.
int MoveLevelsTriangle(LevelSet& set, int triangle, int32_t dx, int32_t* gammaOffset);

// The text rule of the boxes: digits, "+" only as the first character, never "-", and in the
// gamma box the decimal separator. At the first other character the text is cut; a bad first
// character becomes "0" ("1" in the gamma box). 1 when the text passed unchanged.
int FilterLevelsText(char* text, int field, char separator);

// An entry that waits for the next control instead of warning at once: a lower-bounded box (input
// or output white) holding at most two digits below its bound, or a gamma text worth 0.
int LevelsEntryDeferred(int field, const char* text, int32_t value, const LevelSet& set);

}  // namespace hv
