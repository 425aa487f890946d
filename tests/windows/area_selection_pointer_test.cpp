// The area selection with the display's own pointer (xdotool under Xvfb), where the code reads
// the cursor's position (a move) or holds the pointer in the frame (ClipCursor). They run alone:
// Wine holds the pointer only for the foreground window, and the display's pointer and input go
// to whatever window stands under it.
#include "area_selection_fixture.h"

using namespace hv;
using namespace areasel;

namespace {

// The cases of this file run alone (see tests/windows/CMakeLists.txt).
using AreaSelectionPointerTest = AreaSelectionTest;

bool Xdotool(const std::string& args) { return hvtest::RunUnixCommand("/usr/bin/xdotool " + args); }

POINT CursorNow() {
  POINT p{};
  GetCursorPos(&p);
  return p;
}

// Moves the pointer and waits until the system has it where it was sent, or where a
// confinement holds it.
void MovePointer(POINT to, POINT expect) {
  ASSERT_TRUE(Xdotool("mousemove " + std::to_string(to.x) + " " + std::to_string(to.y)));
  ASSERT_TRUE(PumpUntil([expect] {
    const POINT now = CursorNow();
    return now.x == expect.x && now.y == expect.y;
  }, 10000)) << "the pointer is at " << CursorNow().x << "," << CursorNow().y;
}
void MovePointer(POINT to) { MovePointer(to, to); }

TEST_F(AreaSelectionPointerTest, MovingFollowsThePointerWhichStaysInTheFrame) {
  Enable();
  const SelectionRect sel{frame.left + 30, frame.top + 40, frame.left + 110, frame.top + 150};
  gAreaSelection.selection = sel;
  RefreshHandleZone(gAreaSelection);
  const RECT onScreen = FrameOnScreen();

  MovePointer(Screen(At(60, 80)));
  ASSERT_TRUE(PumpUntil([] { return gAreaSelection.hoverState == kHoverInside; }, 10000));
  ASSERT_TRUE(Xdotool("mousedown 1"));
  ASSERT_TRUE(PumpUntil([] { return gAreaSelection.buttonDown; }, 10000));
  EXPECT_TRUE(gAreaSelection.moving);
  EXPECT_EQ(gScanDialog.previewTimer, 0u) << "the ants stand still during the drag";
  EXPECT_EQ(GetCursor(), gEnvironment.areaCursors[2]);
  RECT clip{};
  GetClipCursor(&clip);
  EXPECT_TRUE(EqualRect(&clip, &onScreen)) << clip.left << "," << clip.top << "," << clip.right << "," << clip.bottom;
  const int phase = gAreaSelection.antsPhase;

  // The selection follows the pointer, keeping its size.
  MovePointer(Screen(At(90, 120)));
  ASSERT_TRUE(PumpUntil([&] { return gAreaSelection.selection.left == sel.left + 30; }, 10000));
  EXPECT_EQ(Str(gAreaSelection.selection), Str({sel.left + 30, sel.top + 40, sel.right + 30, sel.bottom + 40}));

  // Sent far past the right edge, the pointer is held on the frame's last column; the selection's
  // left edge keeps its distance to the pointer and the right one stops at the border.
  const POINT beyond{onScreen.right + 300, Screen(At(90, 120)).y};
  MovePointer(beyond, {onScreen.right - 1, beyond.y});
  const int32_t pointerX = frame.right - 1;
  ASSERT_TRUE(PumpUntil([&] { return gAreaSelection.selection.right == frame.right - 1; }, 10000));
  EXPECT_EQ(gAreaSelection.selection.left, pointerX - 30);
  EXPECT_LT(gAreaSelection.selection.right - gAreaSelection.selection.left, sel.right - sel.left) << "it shrank";
  PumpFor(400);
  EXPECT_EQ(gAreaSelection.antsPhase, phase);

  ASSERT_TRUE(Xdotool("mouseup 1"));
  ASSERT_TRUE(PumpUntil([] { return !gAreaSelection.buttonDown; }, 10000));
  EXPECT_NE(gScanDialog.previewTimer, 0u) << "the timer runs again after the release";
  GetClipCursor(&clip);
  EXPECT_FALSE(EqualRect(&clip, &onScreen)) << "the pointer is free again";
  EXPECT_EQ(Str(gAreaSelection.selection), Str({pointerX - 30, sel.top + 40, frame.right - 1, sel.bottom + 40}));
  ASSERT_TRUE(PumpUntil([phase] { return gAreaSelection.antsPhase != phase; })) << "the ants march again";
  MovePointer({onScreen.right + 300, 20});
}

TEST_F(AreaSelectionPointerTest, DrawingWithThePointerUpAndLeftPastTheFrame) {
  Enable();
  gAreaSelection.selection = {frame.left + 10, frame.top + 10, frame.left + 30, frame.top + 30};
  RefreshHandleZone(gAreaSelection);
  const RECT onScreen = FrameOnScreen();
  MovePointer(Screen(At(150, 200)));
  ASSERT_TRUE(PumpUntil([] { return gAreaSelection.hoverState == kHoverFrame; }, 10000));
  EXPECT_EQ(GetCursor(), gEnvironment.areaCursors[0]);
  ASSERT_TRUE(Xdotool("mousedown 1"));
  ASSERT_TRUE(PumpUntil([] { return gAreaSelection.buttonDown; }, 10000));
  EXPECT_FALSE(gAreaSelection.moving);
  EXPECT_EQ(gScanDialog.previewTimer, 0u);
  // Up and left beyond the frame: the pointer stops at its top-left corner.
  MovePointer({0, 0}, {onScreen.left, onScreen.top});
  ASSERT_TRUE(PumpUntil([&] {
    const SelectionRect& r = gAreaSelection.selection;
    return std::min(r.left, r.right) == frame.left + 1 && std::min(r.top, r.bottom) == frame.top + 1;
  }, 10000)) << Str(gAreaSelection.selection);
  ASSERT_TRUE(Xdotool("mouseup 1"));
  ASSERT_TRUE(PumpUntil([] { return !gAreaSelection.buttonDown; }, 10000));
  EXPECT_EQ(Str(gAreaSelection.selection), Str({frame.left + 1, frame.top + 1, frame.left + 150, frame.top + 200}));
  EXPECT_NE(gScanDialog.previewTimer, 0u);
  MovePointer({onScreen.right + 300, 20});
}

}  // namespace
