// Arithmetic of the scan-area selection over the preview image, free of any window: the area
// and the document sizes as rectangles and back, the hover state, the drag steps with their
// clamps, the release, and the marching-ants pattern of the outline.
#pragma once
#include <array>
#include <cstdint>

#include "settings/scan_settings.h"

namespace hv {

// Client pixels of the preview dialog.
struct SelectionRect {
  int32_t left, top, right, bottom;
};
struct SelectionPoint {
  int32_t x, y;
};
struct SelectionSize {
  int32_t cx, cy;
};

// Where the pointer is relative to the selection (hoverState).
enum : int {
  kHoverInside = 0,
  kHoverLeftRight = 1,  // on a left or right edge
  kHoverTopBottom = 2,  // on a top or bottom edge
  kHoverDownRight = 3,  // top-left or bottom-right corner
  kHoverUpRight = 4,    // top-right or bottom-left corner
  kHoverFrame = 5,      // inside the frame, outside the selection
  kHoverOutside = 6,
};

// The cursor a step asks for; kCursorKeep leaves the current one.
enum SelectionCursor : int {
  kCursorKeep,
  kCursorMoveCross,  // resource 611
  kCursorOpenHand,   // 612
  kCursorGrabHand,   // 613
  kCursorArrow,
  kCursorSizeWE,
  kCursorSizeNS,
  kCursorSizeNWSE,
  kCursorSizeNESW,
};

// How far the handles reach outside and inside the selection's edges.
inline constexpr int32_t kHandleReach = 6;

struct SelectionState {
  SelectionRect imageFrame;       // control 653
  SelectionRect selectionBounds;  // what the selection stays inside
  SelectionRect selection;        // L, T, R, B; may be unnormalised during a drag
  SelectionRect handleZone;       // the selection widened by kHandleReach
  SelectionPoint lastPointer;
  int hoverState;
  bool sideRight, sideBottom;  // a resize grabbed the right half, the bottom half
  bool dragging, moving, buttonDown;
  SelectionPoint grabOffset;  // pointer to the selection's top-left at a move's start
  SelectionSize grabSize;
  int antsPhase;  // 0..7
  uint8_t antsMask;
};

inline bool InsideRect(const SelectionRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A frame too small to map the glass onto: every step below leaves the selection alone.
bool FrameUsable(const SelectionRect& frame);
// The frame read from the dialog; the bounds follow it.
void SetImageFrame(SelectionState& s, const SelectionRect& frame);
void RefreshHandleZone(SelectionState& s);

// The selection of the settings' area (floating arithmetic, rounded as the preview draws it).
void SelectionFromArea(SelectionState& s, const ScanSettings& settings);
// A document of width x length hundredths laid at the glass origin (integer arithmetic).
void SelectionFromPaper(SelectionState& s, int32_t widthHundredths, int32_t lengthHundredths);
// The area fields (edges, width, length, resolutions) of the selection.
void AreaFromSelection(const SelectionState& s, ScanSettings& settings);

// Mouse move without the button: the new hover state and sides, and the cursor to show.
SelectionCursor HoverAt(SelectionState& s, int32_t x, int32_t y);

enum PressKind : int { kPressNone, kPressMove, kPressResize, kPressNew };
PressKind ClassifyPress(const SelectionState& s, int32_t x, int32_t y);
// Starts the drag kind names at (x, y) (the caller erases the outline before a new selection
// and draws it after); the cursor to show.
SelectionCursor BeginPress(SelectionState& s, PressKind kind, int32_t x, int32_t y);
// One step of a move to the pointer at (x, y); an edge pushed against the bounds stops there,
// so the selection shrinks.
void MoveStep(SelectionState& s, int32_t x, int32_t y);
// One step of a resize or of drawing a new selection; the cursor to show.
SelectionCursor ResizeStep(SelectionState& s, int32_t x, int32_t y);
// The button went up after a drag: normalised, at least the smallest size, inside the bounds.
void ReleaseSelection(SelectionState& s);
// The button went up, dragging or not: the drag ends.
void EndPress(SelectionState& s);
// A double click: false when outside the bounds, else the whole frame inset by one pixel.
bool SelectWholeFrame(SelectionState& s, int32_t x, int32_t y);

// The outline: four walks of the line walker (which leaves out each end point); those marked
// restartMask begin the pattern anew.
struct OutlineSegment {
  int32_t x0, y0, x1, y1;
  bool restartMask;
};
std::array<OutlineSegment, 4> OutlineSegments(const SelectionRect& selection);

// Pattern bytes by phase: the still outline (first eight) and the marching one (last eight).
inline constexpr uint8_t kAntsPatterns[16] = {0x0F, 0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E,
                                              0x77, 0xBB, 0xDD, 0xEE, 0x77, 0xBB, 0xDD, 0xEE};
// Whether the next outline pixel is black; moves the pattern bit on.
bool NextAntsPixel(SelectionState& s, bool marching);
void AdvanceAnts(SelectionState& s);

}  // namespace hv
