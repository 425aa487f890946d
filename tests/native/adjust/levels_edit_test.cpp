// The Levels dialog's arithmetic: the box bounds, the gamma triangle both ways, the drags that
// never leave a range empty, the text rule and the entries that wait.
#include "adjust/levels_edit.h"

#include "adjust/tone_stages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace hv {
namespace {

// The two outermost gammas sit 4 pixels inside the ends of the range, so for a width of 255 the
// triangle moves between 4 and 251. The place is truncated: gamma 100 is the middle, 127.5, which
// gives 127, and gamma 200 gives 0.2309 x 255 = 58.9, so 58.
TEST(LevelsEdit, GammaTrianglePlacesOfTheDefaultRange) {
  EXPECT_EQ(GammaTriangleOffset(255, 999), 4);
  EXPECT_EQ(GammaTriangleOffset(255, 10), 251);
  EXPECT_EQ(GammaTriangleOffset(255, 100), 127);
  EXPECT_EQ(GammaTriangleOffset(255, 200), 58);  // a = 0.5 - (50/90) x 124/256
}

// The places run from 20 pixels left of the range to 20 pixels right of it, so the function has to
// limit the place itself and cannot count on its caller.
TEST(LevelsEdit, GammaFromTheTriangleStaysInRangeForEveryPlace) {
  for (int32_t d = 0; d <= 255; ++d)
    for (int32_t w = -20; w <= d + 20; ++w) {
      // Starting from -1 shows a call that returns 1 without storing a gamma, since -1 fails the
      // lower limit below.
      int32_t g = -1;
      const int moved = GammaFromTriangleOffset(w, d, &g);
      // Up to a width of 12 the triangle has no room: the call returns 0 and the caller keeps its
      // gamma.
      if (d <= 12) {
        EXPECT_EQ(moved, 0);
        continue;
      }
      ASSERT_EQ(moved, 1);
      ASSERT_GE(g, 10) << d << " " << w;
      ASSERT_LE(g, 999) << d << " " << w;
    }
  int32_t g = 0;
  GammaFromTriangleOffset(127, 254, &g);
  EXPECT_EQ(g, 100);
  // The two directions are not exact inverses. Gamma 100 is placed at 127 in a width of 255, but
  // 127 reads back as 101, so a gamma derived again from its own triangle would drift.
  GammaFromTriangleOffset(127, 255, &g);
  EXPECT_EQ(g, 101);  // half a pixel left of the middle
  GammaFromTriangleOffset(4, 255, &g);
  EXPECT_EQ(g, 999);  // the far left gives 10000 / 10, kept to 9.99
  GammaFromTriangleOffset(251, 255, &g);
  EXPECT_EQ(g, 10);
}

// A drag stops where its partner is 8 levels away: black pulled far right ends at 255 - 8 = 247,
// white pulled far left at 0 + 8 = 8. The partner itself does not move.
TEST(LevelsEdit, DragsKeepEightLevelsBetweenBlackAndWhite) {
  struct Case {
    int triangle;
    int32_t dx;
    int32_t inBlack, inWhite, outBlack, outWhite;
  };
  const Case cases[] = {
      {kTriangleInBlack, 1000, 247, 255, 0, 255},  {kTriangleInBlack, -1000, 0, 255, 0, 255},
      {kTriangleInWhite, -1000, 0, 8, 0, 255},     {kTriangleInWhite, 1000, 0, 255, 0, 255},
      {kTriangleOutBlack, 300, 0, 255, 247, 255},  {kTriangleOutWhite, -300, 0, 255, 0, 8},
      {kTriangleInBlack, 30, 30, 255, 0, 255},
  };
  for (const Case& c : cases) {
    LevelSet s = kDefaultLevelSet;
    int32_t offset = GammaTriangleOffset(255, 100);
    MoveLevelsTriangle(s, c.triangle, c.dx, &offset);
    EXPECT_EQ(s.inBlack, c.inBlack) << c.triangle << " " << c.dx;
    EXPECT_EQ(s.inWhite, c.inWhite) << c.triangle << " " << c.dx;
    EXPECT_EQ(s.outBlack, c.outBlack) << c.triangle << " " << c.dx;
    EXPECT_EQ(s.outWhite, c.outWhite) << c.triangle << " " << c.dx;
    // Moving black or white changes the width the gamma triangle lives in, so the same call has to
    // place it again for the unchanged gamma. The output triangles leave that width alone.
    EXPECT_EQ(offset, GammaTriangleOffset(s.inWhite - s.inBlack, s.gamma));
  }
  // Black and white 8 apart: the gamma triangle has no room and stays; the table is sound.
  LevelSet s = kDefaultLevelSet;
  int32_t offset = 127;
  MoveLevelsTriangle(s, kTriangleInWhite, -1000, &offset);
  EXPECT_EQ(MoveLevelsTriangle(s, kTriangleGamma, 3, &offset), 0);
  EXPECT_EQ(s.gamma, 100);
  // With input black 0 and white 8 the whole output range is spread over 8 steps, and both ends
  // still land on 0 and 255.
  EXPECT_EQ(LevelsEntry(s, 0), 0);
  EXPECT_EQ(LevelsEntry(s, 8), 255);
}

TEST(LevelsEdit, GammaTriangleDragSetsTheGamma) {
  LevelSet s = kDefaultLevelSet;
  int32_t offset = GammaTriangleOffset(255, 100);
  // The return value is a set of bits, one for each changed field, with the field number as the
  // shift. A refused drag returns 0, as in the test above.
  EXPECT_EQ(MoveLevelsTriangle(s, kTriangleGamma, -1000, &offset), 1 << kLevelsGamma);
  EXPECT_EQ(offset, 4);
  EXPECT_EQ(s.gamma, 999);
  // The offset is both input and output. This drag starts from the 4 left by the previous one, and
  // 4 + 2000 is limited to 255 - 4 = 251.
  MoveLevelsTriangle(s, kTriangleGamma, 2000, &offset);
  EXPECT_EQ(offset, 251);
  EXPECT_EQ(s.gamma, 10);
}

TEST(LevelsEdit, BoundsAndClamps) {
  LevelSet s = kDefaultLevelSet;
  // The bounds of one point come from its partner's current value: with white at 255, black may
  // reach 255 - 8 = 247.
  s.inBlack = 250;  // typed while the white point is 255
  EXPECT_EQ(LevelsFieldBounds(s, kLevelsInBlack).high, 247);
  EXPECT_EQ(ClampLevelsField(s, kLevelsInBlack), 247);
  s = {30, 2, 0, 255, 100};  // "2" typed into the white point
  EXPECT_EQ(LevelsFieldBounds(s, kLevelsInWhite).low, 38);
  EXPECT_EQ(ClampLevelsField(s, kLevelsInWhite), 38);
  // Both pairs are crossed and out of range at once. Just the rules are checked, not which side
  // gives way: the gap holds, the levels stay within 0 to 255, and gamma 0 rises to 10.
  s = {300, -5, 9999, -9999, 0};
  ClampLevelSet(s);
  EXPECT_GE(s.inWhite - s.inBlack, kLevelsGap);
  EXPECT_GE(s.outWhite - s.outBlack, kLevelsGap);
  EXPECT_TRUE(s.inBlack >= 0 && s.inWhite <= 255 && s.outBlack >= 0 && s.outWhite <= 255);
  EXPECT_EQ(s.gamma, 10);
}

TEST(LevelsEdit, TextRule) {
  struct Case {
    const char* in;
    int field;
    char separator;
    int passed;
    const char* out;
  };
  // A refused character cuts the text, so "1+2" becomes "1". In first place it is replaced by a
  // digit instead, so "-5" becomes "05", and a gamma box gets "1". A separator passes in the gamma
  // box alone, and just the one handed in.
  const Case cases[] = {
      {"-5", kLevelsInBlack, '.', 0, "05"}, {"+12", kLevelsInWhite, '.', 1, "+12"},
      {"1+2", kLevelsInWhite, '.', 0, "1"}, {"x", kLevelsGamma, '.', 0, "1"},
      {"1,5", kLevelsGamma, ',', 1, "1,5"}, {"1.5", kLevelsGamma, ',', 0, "1"},
      {"2.5", kLevelsGamma, '.', 1, "2.5"}, {"2.5", kLevelsOutWhite, '.', 0, "2"},
  };
  for (const Case& c : cases) {
    char text[8] = {};
    // At most 4 characters are copied into 8 zeroed bytes, so the text stays terminated.
    strncpy(text, c.in, 4);
    EXPECT_EQ(FilterLevelsText(text, c.field, c.separator), c.passed) << c.in;
    EXPECT_STREQ(text, c.out) << c.in;
  }
}

// With this set the lower bounds are 10 + 8 = 18 for input white and 20 + 8 = 28 for output white.
// So 17 and 27 wait while 20 and 105 are taken at once. Without the wait, typing "200" would be
// clamped to 18 after its first digit. The black points start at 0 and have nothing to wait for.
TEST(LevelsEdit, ShortEntriesBelowTheirBoundWait) {
  const LevelSet s = {10, 255, 20, 255, 100};
  struct Case {
    int field;
    const char* text;
    int32_t value;
    int deferred;
  };
  // Gamma values are in hundredths, so "2" is 200 and is taken, while "0" and "0.0" lie below the
  // minimum of 10 and wait.
  const Case cases[] = {
      {kLevelsInWhite, "2", 2, 1},   {kLevelsInWhite, "20", 20, 0},  {kLevelsInWhite, "200", 200, 0},
      {kLevelsInWhite, "5", 5, 1},   {kLevelsOutWhite, "27", 27, 1}, {kLevelsOutWhite, "105", 105, 0},
      {kLevelsInBlack, "2", 2, 0},   {kLevelsOutBlack, "9", 9, 0},   {kLevelsGamma, "0", 0, 1},
      {kLevelsGamma, "0.0", 0, 1},   {kLevelsGamma, "2", 200, 0},    {kLevelsInWhite, "17", 17, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(LevelsEntryDeferred(c.field, c.text, c.value, s), c.deferred) << c.text;
}

}  // namespace
}  // namespace hv
