// The Curves editing model: the pointer can never order points wrongly or push one out of the
// box, the end points keep to the border, insertion, and the polyline the dialog draws.
#include "adjust/curve_edit.h"

#include <gtest/gtest.h>

#include <vector>

#include "adjust/tone_stages.h"

namespace hv {
namespace {

CurvesState IdentityCurves(CurveBox box = kDefaultCurveBox) {
  AdjustmentState s{};
  ResetAdjustmentMap(s);
  s.curves.box = box;
  for (CurveGroup& g : s.curves.groups) g.box = box;
  ResetCurves(s, 1, 0);
  for (auto& ch : s.curves.points)
    for (int k = 0; k < kCurvePointCount; ++k) ch[k] = IdentityCurvePoint(box, k);
  return s.curves;
}

void ExpectIncreasingLevels(CurvesState& c) {
  const CurveBox& b = c.box;
  const int64_t wb = b.right - b.left - 1;
  for (int k = 1; k < kCurvePointCount; ++k)
    EXPECT_LT(((c.points[0][k - 1].x - b.left) * 256) / wb, ((c.points[0][k].x - b.left) * 256) / wb) << "point " << k;
}

TEST(CurveEdit, NoPointerMovementLeavesTheBoxOrPassesANeighbour) {
  // Moves far past the neighbours, the box and the dialog, both ways, one after the other.
  const int32_t moves[][2] = {{5000, 0},   {-5000, 0}, {0, 5000},  {0, -5000}, {300, -300}, {-300, 300},
                              {7, 7},      {-1, -1},   {255, 0},   {-255, 0},  {0, 3},      {100000, 100000},
                              {-100000, 0}, {3, -100000}};
  for (int k = 0; k < kCurvePointCount; ++k) {
    CurvesState c = IdentityCurves();
    CurveEdit e{};
    RebuildCurveHandles(c, e);
    for (const auto& m : moves) {
      e.dragged = k;
      DragCurvePoint(c, e, m[0], m[1]);
      ASSERT_TRUE(CurvePointsInBox(c, 0)) << "point " << k << " move " << m[0] << "," << m[1];
      // Every other point is dragged a little too, so that neighbours crowd each other.
      for (int o = 0; o < kCurvePointCount; ++o) {
        e.dragged = o;
        DragCurvePoint(c, e, (o - k) * 40, m[1]);
        ASSERT_TRUE(CurvePointsInBox(c, 0)) << "neighbour " << o;
      }
    }
    ExpectIncreasingLevels(c);
    uint8_t tables[kCurveChannelCount][256];
    BuildCurveTables(c, kKindGray, tables);
  }
}

TEST(CurveEdit, PointZeroRisesAlongItsSideThenRunsAlongTheTop) {
  CurvesState c = IdentityCurves();
  CurveEdit e{};
  RebuildCurveHandles(c, e);
  e.dragged = 0;
  DragCurvePoint(c, e, 40, -100);  // at its side: vertical only
  EXPECT_EQ(c.points[0][0].x, 22);
  EXPECT_EQ(c.points[0][0].y, 362);
  DragCurvePoint(c, e, 0, -1000);  // to the top: the handle's top on the box's top
  EXPECT_EQ(c.points[0][0].y, 205 + 5);
  DragCurvePoint(c, e, 30, 0);     // in the top-left corner the larger movement wins
  EXPECT_EQ(c.points[0][0].x, 52);
  DragCurvePoint(c, e, 10, 50);    // on the top edge: horizontal only
  EXPECT_EQ(c.points[0][0].x, 62);
  EXPECT_EQ(c.points[0][0].y, 210);
  uint8_t tables[kCurveChannelCount][256];
  BuildCurveTables(c, kKindGray, tables);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(tables[0][i], 252) << i;
}

TEST(CurveEdit, PointFourLeavesItsSideOnlyAlongTopOrBottom) {
  CurvesState c = IdentityCurves();
  CurveEdit e{};
  RebuildCurveHandles(c, e);
  e.dragged = 4;
  DragCurvePoint(c, e, -30, 20);  // top-right corner, |dy| < |dx|: along the top
  EXPECT_EQ(c.points[0][4].x, 278 - 30);
  EXPECT_EQ(c.points[0][4].y, 206);
  DragCurvePoint(c, e, -5, 80);   // off its side, on the top: vertical movement is dropped
  EXPECT_EQ(c.points[0][4].y, 206);
  DragCurvePoint(c, e, 1000, 0);  // back to the corner
  EXPECT_EQ(c.points[0][4].x, 278);
  DragCurvePoint(c, e, -3, 1000);  // down the side to the bottom: the handle's bottom on the box's
  EXPECT_EQ(c.points[0][4].x, 278);
  EXPECT_EQ(c.points[0][4].y, 462 - 4);
}

TEST(CurveEdit, ClickInsertsIntoTheSegmentUnderThePointer) {
  struct Case {
    int32_t x, y;
    int point;  // -1: nothing moves
    int32_t px, py;
  };
  const Case cases[] = {
      {40, 300, 1, 40, 300},    // first segment: point 1
      {250, 300, 3, 250, 300},  // last segment: point 3
      {100, 300, 1, 100, 300},  // middle segment 84..148: point 1 (at 86) is nearer
      {140, 208, 2, 140, 208},  // point 2 (at 150) nearer; near the top: its handle's top on the top
      {118, 300, 2, 118, 300},  // tie (32 both ways): the right one
      {23, 300, 1, 30, 300},    // x limited to L + 6 and to the neighbour's gap
      {10, 300, -1, 0, 0},      // outside the box
  };
  for (const Case& k : cases) {
    CurvesState c = IdentityCurves();
    CurveEdit e{};
    RebuildCurveHandles(c, e);
    const CurvesState before = c;
    const int moved = InsertCurvePoint(c, e, k.x, k.y);
    EXPECT_EQ(moved, k.point) << k.x << "," << k.y;
    EXPECT_EQ(e.dragged, k.point);
    if (moved >= 0) {
      EXPECT_EQ(c.points[0][moved].x, k.px) << k.x;
      EXPECT_EQ(c.points[0][moved].y, k.py) << k.x;
      EXPECT_TRUE(CurvePointsInBox(c, 0));
    } else {
      EXPECT_EQ(memcmp(before.points, c.points, sizeof c.points), 0);
    }
  }
}

TEST(CurveEdit, ClickBetweenHandlesNineApartMovesNoPoint) {
  CurvesState c = IdentityCurves();
  c.points[0][1].x = 100;
  c.points[0][2].x = 109;
  CurveEdit e{};
  RebuildCurveHandles(c, e);
  const CurvesState before = c;
  EXPECT_EQ(InsertCurvePoint(c, e, 104, 300), -1);
  EXPECT_EQ(memcmp(before.points, c.points, sizeof c.points), 0);
  c.points[0][2].x = 110;  // ten apart: point 1, the nearer, moves up to its gap from point 2
  RebuildCurveHandles(c, e);
  EXPECT_EQ(InsertCurvePoint(c, e, 104, 300), 1);
  EXPECT_EQ(c.points[0][1].x, 104);
  EXPECT_TRUE(CurvePointsInBox(c, 0));
}

TEST(CurveEdit, PolylineRunsThroughEveryPointInFivePixelSteps) {
  CurvesState c = IdentityCurves();
  c.points[0][2].y -= 60;
  for (int32_t type : {kCurveSmooth, kCurveSegments}) {
    c.type = type;
    CurvePoint line[128];
    const int n = CurvePolyline(c, line);
    ASSERT_GT(n, 50);
    int next = 0;
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(line[i].y > c.box.top && line[i].y <= c.box.bottom) << i;
      if (i) {
        EXPECT_LE(line[i].x - line[i - 1].x, 5) << i;
        EXPECT_GT(line[i].x, line[i - 1].x) << i;
      }
      if (next < kCurvePointCount && line[i].x == c.points[0][next].x) {
        EXPECT_EQ(line[i].y, c.points[0][next].y) << "point " << next;
        ++next;
      }
    }
    EXPECT_EQ(next, kCurvePointCount);
  }
  // Straight segments: the polyline lies on the chord between points 1 and 2.
  c.type = kCurveSegments;
  CurvePoint line[128];
  const int n = CurvePolyline(c, line);
  for (int i = 0; i < n; ++i)
    if (line[i].x == 96) {
      EXPECT_NEAR(line[i].y, 398 - (398 - 274) * 10 / 64, 1);
    }
}

TEST(CurveEdit, GammaPolylineEndsAtTheTopRightCorner) {
  CurvesState c = IdentityCurves();
  c.type = kCurveGamma;
  c.gamma[0] = 0;
  CurvePoint line[128];
  const int n = CurvePolyline(c, line);
  ASSERT_GT(n, 2);
  EXPECT_EQ(line[0].x, 22);
  EXPECT_EQ(line[0].y, 462);
  EXPECT_EQ(line[n - 1].x, 278);
  EXPECT_EQ(line[n - 1].y, 206);
  for (int i = 0; i < n - 1; ++i) EXPECT_NEAR(462 - line[i].y, line[i].x - 22, 1) << i;
}

TEST(CurveEdit, WorkingCopyFollowsTheBoxAndGoesBackToItsGroup) {
  AdjustmentState s{};
  ResetAdjustmentMap(s);
  CurvesState& c = s.curves;
  c.groups[kCurveGroupGray].points[0][2] = {150, 300};
  c.groups[kCurveGroupGray].gamma[0] = 40;
  c.box = {32, 215, 289, 472};  // the same size, 10 pixels right and down
  CurveEdit e{};
  LoadWorkingCurves(c, kCurveGroupGray, e);
  EXPECT_EQ(c.points[0][2].x, 160);
  EXPECT_EQ(c.points[0][2].y, 310);
  EXPECT_EQ(c.points[0][0].x, 32);
  EXPECT_EQ(c.gamma[0], 40);
  EXPECT_EQ(e.handles[2].left, 158);
  EXPECT_EQ(e.dragged, -1);
  c.points[0][1] = {90, 400};
  c.points[1][1] = {91, 401};
  c.type = kCurveSegments;
  StoreWorkingCurves(c, kCurveGroupGray);
  EXPECT_EQ(c.groups[kCurveGroupGray].points[0][1].x, 90);
  EXPECT_EQ(c.groups[kCurveGroupGray].points[1][1].x, IdentityCurvePoint(kDefaultCurveBox, 1).x);
  EXPECT_EQ(c.groups[kCurveGroupGray].type, kCurveSegments);
  EXPECT_EQ(c.groups[kCurveGroupGray].box.left, 32);
  EXPECT_EQ(c.groups[kCurveGroupColour].type, kCurveSmooth);
}

TEST(CurveEdit, Readouts) {
  EXPECT_EQ(CurveInputReadout(kDefaultCurveBox, 22), 0);
  EXPECT_EQ(CurveInputReadout(kDefaultCurveBox, 278), 255);
  EXPECT_EQ(CurveDragOutputReadout(kDefaultCurveBox, 461), 0);
  EXPECT_EQ(CurveDragOutputReadout(kDefaultCurveBox, 206), 254);
  EXPECT_TRUE(InCurveBox(kDefaultCurveBox, 22, 205));
  EXPECT_FALSE(InCurveBox(kDefaultCurveBox, 279, 300));
}

}  // namespace
}  // namespace hv
