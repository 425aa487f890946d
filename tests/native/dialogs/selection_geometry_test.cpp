// The scan-area selection's arithmetic on a frame of the preview's size: the area and document
// sizes to the rectangle and back, the hover states, the press/drag/release sequences with their
// clamps, the smallest size near the frame's edges, the double click and the ants pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/paper_table.h"
#include "settings/scan_settings.h"
#include "dialogs/selection_geometry.h"

namespace {

using namespace hv;

// 225 x 328 pixels: the smallest selection is 1170 div 225 = 5 by 1700 div 328 = 5 pixels.
constexpr SelectionRect kFrame{50, 40, 275, 368};

// Puts all four edges in one string, so a failed comparison shows the whole rectangle.
std::string Str(const SelectionRect& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "}";
}

// A state ready for a press or a hover inside kFrame. The handle zone is derived from the
// selection, 6 pixels wider on each side, so it is refreshed after the selection is set; in the
// other order it would describe the old rectangle.
SelectionState Fresh(SelectionRect selection = {100, 100, 200, 200}) {
  SelectionState s{};
  SetImageFrame(s, kFrame);
  s.selection = selection;
  RefreshHandleZone(s);
  s.hoverState = kHoverFrame;
  return s;
}

// Hundredths of an inch on a glass of 1170 x 1700. Width and length are stored beside the edges,
// so a test can catch the two disagreeing.
struct Area {
  int32_t left, top, right, bottom, width, length;
};

ScanSettings WithArea(const Area& a) {
  ScanSettings s{};
  s.areaLeft = a.left;
  s.areaTop = a.top;
  s.areaRight = a.right;
  s.areaBottom = a.bottom;
  s.areaWidth = a.width;
  s.areaLength = a.length;
  s.resolution = 300;
  return s;
}

// Selections stay one pixel inside the frame, 51..274 by 41..367, while the whole frame stands for
// the whole glass. The expected values fit this: left 200 is 200 x 225 / 1170 = 38 pixels, so 50 +
// 38 + 1 = 89; width 500 is 96 pixels, so the right edge is 50 + 38 + 96 - 1 = 183. Going back,
// 183 counts as 134 pixels from the frame, and 134 x 1170 / 225 = 697, not the 700 it came from.
TEST(SelectionGeometry, AreaToSelectionAndBack) {
  struct Case {
    const char* what;
    Area area;
    SelectionRect selection;
    Area back;
  };
  const Case cases[] = {
      {"the whole glass", {0, 0, 1170, 1700, 1170, 1700}, {51, 41, 274, 367}, {0, 0, 1170, 1700, 1170, 1700}},
      // The rounding of the two directions differs by a hundredth in the length.
      {"A4 at the origin", {0, 0, 827, 1170, 827, 1170}, {51, 41, 208, 265}, {0, 0, 827, 1171, 827, 1171}},
      {"an inner area", {200, 300, 700, 900, 500, 600}, {89, 99, 183, 213}, {198, 301, 697, 902, 499, 601}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectionState s = Fresh();
    // Cleared so that the check below proves the call sets the bounds to the frame itself.
    s.selectionBounds = {0, 0, 0, 0};
    SelectionFromArea(s, WithArea(c.area));
    EXPECT_EQ(Str(s.selection), Str(c.selection));
    EXPECT_EQ(Str(s.selectionBounds), Str(kFrame));
    EXPECT_EQ(Str(s.handleZone), Str({c.selection.left - 6, c.selection.top - 6, c.selection.right + 6, c.selection.bottom + 6}));
    // Every area field starts at -1, a value no case expects, so a field left unwritten shows up.
    ScanSettings back = WithArea({-1, -1, -1, -1, -1, -1});
    back.resolution = 150;
    AreaFromSelection(s, back);
    EXPECT_EQ(back.areaLeft, c.back.left);
    EXPECT_EQ(back.areaTop, c.back.top);
    EXPECT_EQ(back.areaRight, c.back.right);
    EXPECT_EQ(back.areaBottom, c.back.bottom);
    EXPECT_EQ(back.areaWidth, c.back.width);
    EXPECT_EQ(back.areaLength, c.back.length);
    // The conversion also copies the chosen resolution to both axes.
    EXPECT_EQ(back.xResolution, 150);
    EXPECT_EQ(back.yResolution, 150);
  }
}

TEST(SelectionGeometry, AreaOfASelectionThatReachesPastTheFrame) {
  // What a smallest-size rectangle grown past the right and bottom edges would report: its right
  // and bottom edges leave the glass, and only the width and length are cut back.
  SelectionState s = Fresh({269, 362, 278, 371});
  ScanSettings a = WithArea({});
  AreaFromSelection(s, a);
  // (278 - 50 + 1) x 1170 / 225 = 1190.8, rounded to 1191 and left beyond the glass.
  EXPECT_EQ(a.areaRight, 1191);
  EXPECT_GT(a.areaBottom, 1700);
  // The width is cut so that left plus width ends exactly at the glass edge, even though areaRight
  // does not.
  EXPECT_EQ(a.areaLeft + a.areaWidth, 1170);
  EXPECT_EQ(a.areaTop + a.areaLength, 1700);
  // Unnormalised, as during a drag, gives the same area.
  SelectionState flipped = Fresh({278, 371, 269, 362});
  ScanSettings b = WithArea({});
  AreaFromSelection(flipped, b);
  EXPECT_EQ(b.areaLeft, a.areaLeft);
  EXPECT_EQ(b.areaTop, a.areaTop);
  EXPECT_EQ(b.areaWidth, a.areaWidth);
}

TEST(SelectionGeometry, DocumentSizeStartsAtTheGlassOrigin) {
  struct Case {
    const char* what;
    int32_t width, length;
    SelectionRect selection;
  };
  // The third row is 1800 long on a glass of 1700: the bottom edge stops at 367, the last row a
  // selection may use, and the width is unaffected.
  const Case cases[] = {
      // 827/1170 of the 223 usable pixels and 1170/1700 of the 326.
      {"A4 SEF", PaperSizeTable[kPaperA4Sef].widthHundredths, PaperSizeTable[kPaperA4Sef].lengthHundredths,
       {51, 41, 208, 265}},
      {"the whole glass", 1170, 1700, {51, 41, 274, 367}},
      {"longer than the glass: cut at the frame", 1170, 1800, {51, 41, 274, 367}},
  };
  ASSERT_EQ(PaperSizeTable[kPaperA4Sef].widthHundredths, 827);
  ASSERT_EQ(PaperSizeTable[kPaperA4Sef].lengthHundredths, 1170);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectionState s = Fresh();
    s.selectionBounds = {0, 0, 0, 0};
    SelectionFromPaper(s, c.width, c.length);
    EXPECT_EQ(Str(s.selection), Str(c.selection));
    EXPECT_EQ(Str(s.selectionBounds), Str(kFrame));
    EXPECT_EQ(s.handleZone.right, c.selection.right + 6);
  }
}

TEST(SelectionGeometry, FrameTooSmallLeavesTheSelectionAlone) {
  SelectionState s{};
  // Two pixels wide: after the one-pixel margin on each side no width is left, although the height
  // would do. One short side is enough for the conversions to leave their targets untouched.
  SetImageFrame(s, {10, 10, 12, 300});
  s.selection = {1, 2, 3, 4};
  SelectionFromArea(s, WithArea({0, 0, 1170, 1700, 1170, 1700}));
  SelectionFromPaper(s, 827, 1170);
  EXPECT_EQ(Str(s.selection), Str({1, 2, 3, 4}));
  ScanSettings a = WithArea({7, 7, 7, 7, 7, 7});
  AreaFromSelection(s, a);
  EXPECT_EQ(a.areaWidth, 7) << "no division by the frame's width";
  // The point lies within the frame, yet no press may start where no selection fits.
  EXPECT_EQ(ClassifyPress(s, 11, 100), kPressNone);
}

// The selection is tested before the handles, with its left and top edges included and its right
// and bottom ones not. So 100,100 is inside, while 200,150 already belongs to the right handle. A
// state that has not changed answers kCursorKeep, except outside the frame, where the arrow is
// returned each time.
TEST(SelectionGeometry, HoverStatesAndCursors) {
  struct Case {
    int before;
    int32_t x, y;
    int after;
    SelectionCursor cursor;
    bool sideRight, sideBottom;  // checked on the handle zone only
  };
  // Selection {100, 100, 200, 200}; handles 94..206; the frame 50..275 x 40..368.
  const Case cases[] = {
      {kHoverFrame, 150, 150, kHoverInside, kCursorOpenHand},
      {kHoverInside, 150, 150, kHoverInside, kCursorKeep},
      {kHoverFrame, 100, 100, kHoverInside, kCursorOpenHand},  // left and top inclusive
      {kHoverFrame, 200, 150, kHoverLeftRight, kCursorSizeWE, true, false},  // right exclusive
      {kHoverLeftRight, 203, 150, kHoverLeftRight, kCursorKeep, true, false},
      {kHoverInside, 96, 150, kHoverLeftRight, kCursorSizeWE, false, false},
      {kHoverFrame, 150, 96, kHoverTopBottom, kCursorSizeNS, false, false},
      {kHoverFrame, 150, 204, kHoverTopBottom, kCursorSizeNS, false, true},
      {kHoverFrame, 95, 95, kHoverDownRight, kCursorSizeNWSE, false, false},
      {kHoverLeftRight, 205, 205, kHoverDownRight, kCursorSizeNWSE, true, true},
      {kHoverFrame, 205, 95, kHoverUpRight, kCursorSizeNESW, true, false},
      {kHoverDownRight, 95, 205, kHoverUpRight, kCursorSizeNESW, false, true},
      {kHoverOutside, 60, 60, kHoverFrame, kCursorMoveCross},
      {kHoverFrame, 60, 60, kHoverFrame, kCursorKeep},
      {kHoverFrame, 20, 20, kHoverOutside, kCursorArrow},
      {kHoverOutside, 20, 20, kHoverOutside, kCursorArrow},
      {kHoverInside, 275, 200, kHoverOutside, kCursorArrow},  // the frame's right edge is outside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " from " + std::to_string(c.before));
    SelectionState s = Fresh();
    s.hoverState = c.before;
    // Both sides start as the opposite of what is expected, so they pass only if HoverAt writes
    // them. That includes the side the handle does not use, which must come out false.
    s.sideRight = !c.sideRight;
    s.sideBottom = !c.sideBottom;
    EXPECT_EQ(HoverAt(s, c.x, c.y), c.cursor);
    EXPECT_EQ(s.hoverState, c.after);
    // Relies on the four handle states having consecutive values from kHoverLeftRight to
    // kHoverUpRight. A state added between them would be checked for its sides too.
    if (c.after >= kHoverLeftRight && c.after <= kHoverUpRight) {
      EXPECT_EQ(s.sideRight, c.sideRight);
      EXPECT_EQ(s.sideBottom, c.sideBottom);
    }
  }
}

// One press, a path of pointer positions, the release: the selection after each.
struct Gesture {
  const char* what;
  SelectionRect start;
  int hover;  // the hover state the press finds
  // Which edges follow the pointer while resizing or drawing: true for right and bottom, false for
  // left and top.
  bool sideRight, sideBottom;
  SelectionPoint press;
  std::vector<SelectionPoint> path;
  PressKind kind;
  // Edges may be crossed here, with left greater than right; the release puts them in order.
  SelectionRect dragged;  // after the path
  SelectionRect released;
};

// Runs a gesture in the order a mouse would: classify with the hover state already found, begin,
// step, release, end. The hover state is set by hand rather than by HoverAt, so each row chooses
// the handle it drags.
void RunGesture(const Gesture& g) {
  SCOPED_TRACE(g.what);
  SelectionState s = Fresh(g.start);
  s.hoverState = g.hover;
  s.sideRight = g.sideRight;
  s.sideBottom = g.sideBottom;
  const PressKind kind = ClassifyPress(s, g.press.x, g.press.y);
  ASSERT_EQ(kind, g.kind);
  BeginPress(s, kind, g.press.x, g.press.y);
  EXPECT_TRUE(s.buttonDown);
  EXPECT_TRUE(s.dragging);
  EXPECT_EQ(s.moving, kind == kPressMove);
  for (const SelectionPoint& p : g.path) {
    // Drawing a new selection goes through ResizeStep as well; only a press inside the selection
    // moves.
    if (s.moving) MoveStep(s, p.x, p.y);
    else ResizeStep(s, p.x, p.y);
  }
  // Checked before the release, which may reorder the edges or enlarge the rectangle.
  EXPECT_EQ(Str(s.selection), Str(g.dragged));
  // ReleaseSelection settles the rectangle and its handle zone; EndPress then clears the three
  // press flags.
  ReleaseSelection(s);
  EndPress(s);
  EXPECT_EQ(Str(s.selection), Str(g.released));
  EXPECT_EQ(Str(s.handleZone), Str({g.released.left - 6, g.released.top - 6, g.released.right + 6, g.released.bottom + 6}));
  EXPECT_FALSE(s.buttonDown || s.dragging || s.moving);
  // What the release leaves is inside the frame, so its area is on the glass.
  ScanSettings a = WithArea({});
  AreaFromSelection(s, a);
  EXPECT_GE(a.areaLeft, 0);
  EXPECT_GE(a.areaTop, 0);
  EXPECT_LE(a.areaRight, 1170);
  EXPECT_LE(a.areaBottom, 1700);
}

TEST(SelectionGeometry, DrawingANewSelection) {
  const SelectionRect old{60, 60, 80, 80};
  // The smallest selection is 5 by 5 and starts one pixel up and left of the click. For the click
  // at 272 that would be 271..276, past the last usable pixel 274, so it becomes 269..274. At the
  // corner 50,40 the press itself is first held to 51,41. With both sides false, the left and top
  // edges follow the pointer, so a drag up and left is in order before the release. An axis that
  // already has a size keeps it, as the two lines show.
  const Gesture cases[] = {
      // The smallest size: one pixel up and left of the click, 5 by 5.
      {"a click without movement", old, kHoverFrame, true, true, {150, 200}, {}, kPressNew, {150, 200, 150, 200},
       {149, 199, 154, 204}},
      {"a click on the frame's top-left corner", old, kHoverFrame, true, true, {50, 40}, {}, kPressNew,
       {51, 41, 51, 41}, {51, 41, 56, 46}},
      // The smallest size grows towards the inside instead of past the frame.
      {"a click in the bottom-right corner", old, kHoverFrame, true, true, {274, 367}, {}, kPressNew,
       {274, 367, 274, 367}, {269, 362, 274, 367}},
      {"a click near the right edge", old, kHoverFrame, true, true, {272, 200}, {}, kPressNew,
       {272, 200, 272, 200}, {269, 199, 274, 204}},
      {"down and right", old, kHoverFrame, true, true, {120, 150}, {{150, 170}, {200, 300}}, kPressNew,
       {120, 150, 200, 300}, {120, 150, 200, 300}},
      {"up and left, normalised at the release", old, kHoverFrame, true, true, {200, 300}, {{150, 200}, {120, 150}},
       kPressNew, {200, 300, 120, 150}, {120, 150, 200, 300}},
      {"up and left with the other sides", old, kHoverFrame, false, false, {200, 300}, {{120, 150}}, kPressNew,
       {120, 150, 200, 300}, {120, 150, 200, 300}},
      {"past every edge: the pointer is held inside", old, kHoverFrame, true, true, {100, 100}, {{400, 500}},
       kPressNew, {100, 100, 274, 367}, {100, 100, 274, 367}},
      {"past the top-left", old, kHoverOutside, true, true, {100, 100}, {{-30, 0}}, kPressNew, {100, 100, 51, 41},
       {51, 41, 100, 100}},
      // A line keeps its length; only its height becomes the smallest one.
      {"a flat line to the right edge", old, kHoverFrame, true, true, {100, 200}, {{300, 200}}, kPressNew,
       {100, 200, 274, 200}, {100, 199, 274, 204}},
      {"a thin line up the left edge", old, kHoverFrame, true, true, {51, 300}, {{51, 10}}, kPressNew,
       {51, 300, 51, 41}, {51, 41, 56, 300}},
  };
  for (const Gesture& g : cases) RunGesture(g);
}

TEST(SelectionGeometry, ResizingByTheHandles) {
  const SelectionRect sel{100, 100, 200, 200};
  // The dragged edge goes to the pointer itself, without keeping the few pixels between edge and
  // press: pressed at 203 and moved to 240, the right edge is 240. An edge handle ignores the
  // other axis, so y = 10 leaves top and bottom as they were. An edge pulled through its opposite
  // stays crossed until the release, so {230..200} becomes {200..230}.
  const Gesture cases[] = {
      {"the right edge", sel, kHoverLeftRight, true, false, {203, 150}, {{240, 10}}, kPressResize,
       {100, 100, 240, 200}, {100, 100, 240, 200}},
      {"the left edge through the right one", sel, kHoverLeftRight, false, false, {97, 150}, {{230, 150}},
       kPressResize, {230, 100, 200, 200}, {200, 100, 230, 200}},
      {"the bottom edge", sel, kHoverTopBottom, false, true, {150, 204}, {{10, 250}}, kPressResize,
       {100, 100, 200, 250}, {100, 100, 200, 250}},
      {"the top edge past the frame", sel, kHoverTopBottom, false, false, {150, 96}, {{150, 0}}, kPressResize,
       {100, 41, 200, 200}, {100, 41, 200, 200}},
      {"the bottom-right corner", sel, kHoverDownRight, true, true, {205, 205}, {{260, 300}}, kPressResize,
       {100, 100, 260, 300}, {100, 100, 260, 300}},
      {"the top-right corner past the right edge", sel, kHoverUpRight, true, false, {205, 95}, {{999, 60}},
       kPressResize, {100, 60, 274, 200}, {100, 60, 274, 200}},
      {"an edge onto the other: the smallest width", sel, kHoverLeftRight, true, false, {203, 150}, {{100, 150}},
       kPressResize, {100, 100, 100, 200}, {99, 100, 104, 200}},
  };
  for (const Gesture& g : cases) RunGesture(g);
}

TEST(SelectionGeometry, MovingPushesEdgesAgainstTheBorders) {
  const SelectionRect sel{100, 100, 200, 200};
  // Each edge is worked out from the grab offset and size and then held in the frame on its own.
  // Pressed at 150, the offset is 50; at 260 the left edge is 210, while the right one would be
  // 310 and stops at 274. A pointer beyond the frame is first held to 50..274 by 40..367, one
  // pixel wider at the left and top than the selection's own limits. That is why -300 gives a
  // right edge of 50 - 50 + 100 = 100.
  const Gesture cases[] = {
      {"within the frame", sel, kHoverInside, false, false, {150, 150}, {{170, 180}}, kPressMove,
       {120, 130, 220, 230}, {120, 130, 220, 230}},
      // The left edge follows the pointer, the right one stays at the border: it shrinks.
      {"against the right border", sel, kHoverInside, false, false, {150, 150}, {{240, 150}, {260, 150}},
       kPressMove, {210, 100, 274, 200}, {210, 100, 274, 200}},
      {"against the top border", sel, kHoverInside, false, false, {150, 150}, {{150, 60}}, kPressMove,
       {100, 41, 200, 110}, {100, 41, 200, 110}},
      {"against the left and bottom borders", sel, kHoverInside, false, false, {110, 190}, {{52, 367}},
       kPressMove, {51, 277, 142, 367}, {51, 277, 142, 367}},
      // A pointer the system did not hold in the frame counts as on its edge.
      {"the pointer let go past the right edge", sel, kHoverInside, false, false, {150, 150}, {{600, 150}},
       kPressMove, {224, 100, 274, 200}, {224, 100, 274, 200}},
      {"the pointer let go past the top-left", sel, kHoverInside, false, false, {150, 150}, {{-300, -300}},
       kPressMove, {51, 41, 100, 90}, {51, 41, 100, 90}},
      // Grabbed at its left edge and pushed to the right border, nothing is left: the release
      // gives the smallest size inside the frame.
      {"grabbed at the left edge to the right border", sel, kHoverInside, false, false, {100, 150}, {{274, 150}},
       kPressMove, {274, 100, 274, 200}, {269, 100, 274, 200}},
  };
  for (const Gesture& g : cases) RunGesture(g);
}

TEST(SelectionGeometry, PressOutsideTheFrameStartsNothing) {
  SelectionState s = Fresh();
  EXPECT_EQ(ClassifyPress(s, 20, 20), kPressNone);
  // The frame's right edge is exclusive, so x = 275 is already outside.
  EXPECT_EQ(ClassifyPress(s, 275, 100), kPressNone);
  // A flag left over from an earlier drag: a press that starts nothing must clear it, or later
  // pointer moves would count as dragging.
  s.dragging = true;
  EXPECT_EQ(BeginPress(s, kPressNone, 20, 20), kCursorKeep);
  EXPECT_FALSE(s.dragging);
  EXPECT_FALSE(s.buttonDown);
  EXPECT_EQ(BeginPress(s, ClassifyPress(s, 150, 150), 150, 150), kCursorGrabHand);
  // The press at 150 less the selection's left edge at 100.
  EXPECT_EQ(s.grabOffset.x, 50);
  EXPECT_EQ(s.grabSize.cy, 100);
}

// The cursor shows the direction in which the dragged corner now lies. Crossing one opposite edge
// mirrors the diagonal, and crossing both brings it back: from the selection's left and top at
// 100, going to 80,260 crosses one edge and 80,90 crosses two.
TEST(SelectionGeometry, DiagonalCursorFollowsTheCornerThroughTheOppositeEdges) {
  struct Case {
    int hover;
    SelectionPoint to;
    SelectionCursor cursor;
  };
  const Case cases[] = {
      {kHoverDownRight, {260, 260}, kCursorSizeNWSE}, {kHoverDownRight, {80, 260}, kCursorSizeNESW},
      {kHoverDownRight, {80, 90}, kCursorSizeNWSE},   {kHoverUpRight, {260, 260}, kCursorSizeNESW},
      {kHoverUpRight, {260, 90}, kCursorSizeNWSE},    {kHoverLeftRight, {80, 90}, kCursorKeep},
  };
  for (const Case& c : cases) {
    SelectionState s = Fresh();
    s.hoverState = c.hover;
    // Every row drags the right and bottom edges, the up-right one included, so its cursor depends
    // on the hover state it starts from and on the crossing, not on which edges move.
    s.sideRight = s.sideBottom = true;
    BeginPress(s, kPressResize, 205, 205);
    // Dragging a plain edge handle keeps its cursor even when the pointer is beyond both opposite
    // edges.
    EXPECT_EQ(ResizeStep(s, c.to.x, c.to.y), c.cursor) << c.hover << " to " << c.to.x << "," << c.to.y;
  }
}

TEST(SelectionGeometry, DoubleClickSelectsTheWholeFrame) {
  SelectionState s = Fresh();
  EXPECT_FALSE(SelectWholeFrame(s, 20, 20));
  EXPECT_EQ(Str(s.selection), Str({100, 100, 200, 200}));
  // The point is in the frame but not in the selection: anywhere in the frame is enough.
  EXPECT_TRUE(SelectWholeFrame(s, 60, 300));
  EXPECT_EQ(Str(s.selection), Str({51, 41, 274, 367}));
  // The zone follows the new selection and may reach past the frame: 51 - 6 = 45, while the frame
  // starts at 50.
  EXPECT_EQ(Str(s.handleZone), Str({45, 35, 280, 373}));
}

// The second rectangle is the first with its edges crossed, as during a drag, and must give the
// same segments.
TEST(SelectionGeometry, OutlineWalksTheFourEdges) {
  for (SelectionRect r : {SelectionRect{100, 110, 200, 220}, SelectionRect{200, 220, 100, 110}}) {
    const auto segments = OutlineSegments(r);
    // Right and bottom are exclusive, so those edges are drawn at 199 and 219. If a segment's end
    // point is left out, each border pixel is covered once: the top segment stops before 199,110,
    // where the right one begins, and the left one starts at 111 because the top has drawn
    // 100,110. A repeated pixel would use up a step of the pattern. The mask restarts on the top
    // and left segments, and the pattern runs on from there into the right and bottom ones.
    const OutlineSegment want[4] = {{100, 110, 199, 110, true},
                                    {199, 110, 199, 220, false},
                                    {100, 111, 100, 219, true},
                                    {100, 219, 199, 219, false}};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(segments[size_t(i)].x0, want[i].x0);
      EXPECT_EQ(segments[size_t(i)].y0, want[i].y0);
      EXPECT_EQ(segments[size_t(i)].x1, want[i].x1);
      EXPECT_EQ(segments[size_t(i)].y1, want[i].y1);
      EXPECT_EQ(segments[size_t(i)].restartMask, want[i].restartMask);
    }
  }
}

TEST(SelectionGeometry, AntsPattern) {
  struct Case {
    int phase;
    bool marching;
    const char* pixels;  // 16 pixels from a fresh mask: 1 black, 0 white
  };
  // The pattern is eight pixels long and the phase turns it to the right: still, 00001111 at phase
  // 0 becomes 10000111 at phase 1. The marching pattern is 0111 twice, so it looks the same again
  // four phases later, as rows 0 and 4 show.
  const Case cases[] = {
      {0, false, "0000111100001111"}, {1, false, "1000011110000111"}, {4, false, "1111000011110000"},
      {0, true, "0111011101110111"},  {1, true, "1011101110111011"},  {4, true, "0111011101110111"},
      {7, true, "1110111011101110"},
  };
  for (const Case& c : cases) {
    SelectionState s{};
    s.antsPhase = c.phase;
    // 128 is the highest bit, the first pixel of the pattern.
    s.antsMask = 128;
    std::string got;
    // Each call hands out one pixel and moves the mask on, so the calls have to follow the pixels
    // in order. Sixteen of them also show the mask wrapping after the eighth.
    for (int i = 0; i < 16; ++i) got += NextAntsPixel(s, c.marching) ? '1' : '0';
    EXPECT_EQ(got, c.pixels) << "phase " << c.phase << (c.marching ? " marching" : " still");
  }
  SelectionState s{};
  s.antsPhase = 6;
  AdvanceAnts(s);
  EXPECT_EQ(s.antsPhase, 7);
  // The phase runs from 0 to 7 and then starts again.
  AdvanceAnts(s);
  EXPECT_EQ(s.antsPhase, 0);
  s.antsMask = 0;  // never set: the pattern starts at its first bit
  EXPECT_FALSE(NextAntsPixel(s, false));
  // The empty mask was taken as 128, used for this pixel and moved one bit down.
  EXPECT_EQ(s.antsMask, 64);
}

}  // namespace
