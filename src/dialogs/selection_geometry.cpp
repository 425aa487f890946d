// The scan-area selection's arithmetic: conversions, the mouse steps and the ants pattern.
#include "dialogs/selection_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace hv {

namespace {

// Negative while a resize has pulled one edge past the other, so ReleaseSelection swaps the edges
// before it measures.
int32_t Width(const SelectionRect& r) { return r.right - r.left; }
int32_t Height(const SelectionRect& r) { return r.bottom - r.top; }

// The conversions add their own rounding term and then cut the fraction off.
int32_t Trunc(double v) { return int32_t(std::trunc(v)); }

}  // namespace

// The selection stays one pixel inside the frame on every side, so a side needs at least 3 pixels.
// The test also keeps zero out of the divisions by frame width and height.
bool FrameUsable(const SelectionRect& frame) { return Width(frame) > 2 && Height(frame) > 2; }

void SetImageFrame(SelectionState& s, const SelectionRect& frame) {
  s.imageFrame = frame;
  s.selectionBounds = frame;
}

void RefreshHandleZone(SelectionState& s) {
  const SelectionRect& r = s.selection;
  s.handleZone = {r.left - kHandleReach, r.top - kHandleReach, r.right + kHandleReach, r.bottom + kHandleReach};
}

// The 1.5 is the one-pixel inset plus 0.5 for rounding. Right and bottom are sizes added to the
// already rounded left and top, less 2 for the inset on both sides. With a frame from 10 to 312,
// the full glass width gives left 11 and right 11 + 300 = 311, one pixel inside the frame.
void SelectionFromArea(SelectionState& s, const ScanSettings& a) {
  const SelectionRect& f = s.imageFrame;
  s.selectionBounds = f;
  if (!FrameUsable(f)) return;
  const double w = Width(f), h = Height(f);
  SelectionRect& r = s.selection;
  r.left = Trunc(a.areaLeft * w / kGlassWidth + f.left + 1.5);
  r.top = Trunc(a.areaTop * h / kGlassLength + f.top + 1.5);
  r.right = r.left + Trunc(double(a.areaRight - a.areaLeft) / kGlassWidth * w - 2 + 0.5);
  r.bottom = r.top + Trunc(double(a.areaBottom - a.areaTop) / kGlassLength * h - 2 + 0.5);
  RefreshHandleZone(s);
}

// Multiplies before dividing, so the integer division loses less than one pixel. In a frame 302
// wide, paper half as wide as the glass gives 300 / 2 = 150 pixels.
void SelectionFromPaper(SelectionState& s, int32_t widthHundredths, int32_t lengthHundredths) {
  const SelectionRect& f = s.imageFrame;
  s.selectionBounds = f;
  if (!FrameUsable(f)) return;
  SelectionRect& r = s.selection;
  r.left = f.left + 1;
  r.top = f.top + 1;
  r.right = r.left + (Width(f) - 2) * widthHundredths / kGlassWidth;
  // Paper longer than the glass ends at the last row inside the frame.
  r.bottom = std::min(r.top + (Height(f) - 2) * lengthHundredths / kGlassLength, f.bottom - 1);
  RefreshHandleZone(s);
}

// Undoes SelectionFromArea by giving back the inset pixel on each side: a selection from f.left +
// 1 to f.right - 1 reads as 0 to kGlassWidth. The edges are ordered on copies, so it also works in
// the middle of a drag, when the selection may be inside out.
void AreaFromSelection(const SelectionState& s, ScanSettings& a) {
  const SelectionRect& f = s.imageFrame;
  if (!FrameUsable(f)) return;
  const SelectionRect& r = s.selection;
  const double w = Width(f), h = Height(f);
  const int32_t x0 = std::min(r.left, r.right), x1 = std::max(r.left, r.right);
  const int32_t y0 = std::min(r.top, r.bottom), y1 = std::max(r.top, r.bottom);
  a.areaTop = Trunc((y0 - f.top - 1) / h * kGlassLength + 0.5);
  a.areaBottom = Trunc((y1 - f.top + 1) / h * kGlassLength + 0.5);
  a.areaLeft = Trunc((x0 - f.left - 1) / w * kGlassWidth + 0.5);
  a.areaRight = Trunc((x1 - f.left + 1) / w * kGlassWidth + 0.5);
  // The width is rounded from the pixel size, not taken as areaRight - areaLeft, so the two can
  // differ by a unit. The next line then trims it so that left plus width never passes the glass.
  int32_t width = int16_t(Trunc((std::abs(r.right - r.left) + 2) / w * kGlassWidth + 0.5));
  if (a.areaLeft + width > kGlassWidth) width = kGlassWidth - a.areaLeft;
  int32_t length = int16_t(Trunc((std::abs(r.bottom - r.top) + 2) / h * kGlassLength + 0.5));
  if (a.areaTop + length > kGlassLength) length = kGlassLength - a.areaTop;
  a.areaWidth = width;
  a.areaLength = length;
  a.xResolution = a.yResolution = uint16_t(a.resolution);
}

// Tests run from the innermost rectangle outwards, because the handle zone also covers the
// selection. A cursor is returned only when the state changes; otherwise kCursorKeep avoids
// setting the same one again.
SelectionCursor HoverAt(SelectionState& s, int32_t x, int32_t y) {
  const SelectionRect& r = s.selection;
  if (InsideRect(r, x, y)) {
    if (s.hoverState == kHoverInside) return kCursorKeep;
    s.hoverState = kHoverInside;
    return kCursorOpenHand;
  }
  if (InsideRect(s.handleZone, x, y)) {
    SelectionCursor cursor = kCursorKeep;
    auto take = [&](int state, SelectionCursor c) {
      s.hoverState = state;
      cursor = c;
    };
    // The middle separates corners whose reach overlaps on a small selection. With edges at 0 and
    // 8, x = 5 is within 6 of both, and being past the middle, 4, it counts as right.
    const int32_t midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    const int32_t reach = kHandleReach;
    if (s.hoverState != kHoverLeftRight && r.top + reach < y && y < r.bottom - reach)
      take(kHoverLeftRight, kCursorSizeWE);
    if (s.hoverState != kHoverTopBottom && r.left + reach < x && x < r.right - reach)
      take(kHoverTopBottom, kCursorSizeNS);
    if (s.hoverState != kHoverDownRight &&
        ((y <= r.top + reach && x <= r.left + reach && y <= midY && x <= midX) ||
         (y >= r.bottom - reach && x >= r.right - reach && y > midY && x > midX)))
      take(kHoverDownRight, kCursorSizeNWSE);
    if (s.hoverState != kHoverUpRight &&
        ((y <= r.top + reach && x >= r.right - reach && y <= midY && x > midX) ||
         (y >= r.bottom - reach && x <= r.left + reach && y > midY && x <= midX)))
      take(kHoverUpRight, kCursorSizeNESW);
    // Updated even when the state stays the same: going from the left edge to the right one keeps
    // kHoverLeftRight, but ResizeStep must then move the other edge.
    s.sideRight = x > midX;
    s.sideBottom = y > midY;
    return cursor;
  }
  if (InsideRect(s.selectionBounds, x, y)) {
    if (s.hoverState == kHoverFrame) return kCursorKeep;
    s.hoverState = kHoverFrame;
    return kCursorMoveCross;
  }
  s.hoverState = kHoverOutside;
  return kCursorArrow;
}

// Uses the same order of rectangles as HoverAt, so the drag that starts matches the cursor shown.
PressKind ClassifyPress(const SelectionState& s, int32_t x, int32_t y) {
  if (!FrameUsable(s.imageFrame)) return kPressNone;
  if (InsideRect(s.selection, x, y)) return kPressMove;
  if (InsideRect(s.handleZone, x, y)) return kPressResize;
  if (InsideRect(s.selectionBounds, x, y)) return kPressNew;
  return kPressNone;
}

// A resize takes its axes and sides from the last HoverAt, so that must have run for this pointer
// position. A move records the size and grab point that MoveStep rebuilds the rectangle from.
SelectionCursor BeginPress(SelectionState& s, PressKind kind, int32_t x, int32_t y) {
  s.lastPointer = {x, y};
  SelectionRect& r = s.selection;
  switch (kind) {
    case kPressMove:
      s.grabSize = {std::abs(r.right - r.left), std::abs(r.bottom - r.top)};
      s.grabOffset = {std::abs(r.left - x), std::abs(r.top - y)};
      s.dragging = s.moving = true;
      break;
    case kPressResize:
      s.dragging = true;
      s.moving = false;
      break;
    case kPressNew: {
      const SelectionRect& b = s.selectionBounds;
      // Only the top and left need the nudge off the frame's edge: InsideRect excludes right and
      // bottom, so a press there is at most at b.right - 1, which is already allowed.
      if (y == b.top) y = b.top + 1;
      if (x == b.left) x = b.left + 1;
      // Starts with no size. Under kHoverFrame, ResizeStep moves both axes, and whichever corner
      // the old side flags choose, the opposite one stays at the press point.
      r = {x, y, x, y};
      s.dragging = true;
      s.moving = false;
      break;
    }
    case kPressNone:
      s.dragging = false;
      return kCursorKeep;
  }
  s.buttonDown = true;
  return kind == kPressMove ? kCursorGrabHand : kind == kPressNew ? kCursorMoveCross : kCursorKeep;
}

// Rebuilds the rectangle from the size at the press, not from the last step, so a selection
// squeezed against an edge regains its size when the pointer comes back. With b.right 312 and size
// 100, left 250 gives right 311; back at left 200, right is 300 again.
void MoveStep(SelectionState& s, int32_t x, int32_t y) {
  SelectionRect& r = s.selection;
  const SelectionRect& b = s.selectionBounds;
  // Where the system holds the pointer during the drag; a pointer it let go past the frame
  // counts as on the frame's edge, so the selection cannot turn inside out beyond it.
  x = std::clamp(x, b.left, std::max(b.left, b.right - 1));
  y = std::clamp(y, b.top, std::max(b.top, b.bottom - 1));
  r.left = x - s.grabOffset.x;
  r.top = y - s.grabOffset.y;
  r.right = r.left + s.grabSize.cx;
  r.bottom = r.top + s.grabSize.cy;
  if (r.top <= b.top) r.top = b.top + 1;
  if (r.left <= b.left) r.left = b.left + 1;
  if (r.right >= b.right) r.right = b.right - 1;
  if (r.bottom >= b.bottom) r.bottom = b.bottom - 1;
}

SelectionCursor ResizeStep(SelectionState& s, int32_t x, int32_t y) {
  SelectionRect& r = s.selection;
  const SelectionRect& b = s.selectionBounds;
  // The inner max keeps the upper limit from falling below the lower one in a tiny frame, which
  // std::clamp does not allow.
  x = std::clamp(x, b.left + 1, std::max(b.left + 1, b.right - 1));
  y = std::clamp(y, b.top + 1, std::max(b.top + 1, b.bottom - 1));
  const bool horizontal = s.hoverState != kHoverTopBottom, vertical = s.hoverState != kHoverLeftRight;
  // The same field follows the pointer for the whole drag, even past the opposite edge; the
  // rectangle is put in order only on release.
  if (horizontal) (s.sideRight ? r.right : r.left) = x;
  if (vertical) (s.sideBottom ? r.bottom : r.top) = y;
  if (s.hoverState != kHoverDownRight && s.hoverState != kHoverUpRight) return kCursorKeep;
  // Dragged through the opposite edge on one axis only, the corner points the other way.
  const bool flipped = (r.right - r.left < 0) != (r.bottom - r.top < 0);
  // Crossing on both axes cancels out, so the corner keeps its diagonal; crossing on one swaps it.
  const bool downRight = (s.hoverState == kHoverDownRight) != flipped;
  return downRight ? kCursorSizeNWSE : kCursorSizeNESW;
}

// The order matters: the edges are sorted, clamped, given a minimum size and then grown, and each
// step relies on the one before. Call it before EndPress, which builds the handle zone from the
// result.
void ReleaseSelection(SelectionState& s) {
  SelectionRect& r = s.selection;
  const SelectionRect& b = s.selectionBounds;
  if (!FrameUsable(b)) return;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  // A pointer the system did not keep inside the frame must not carry the edges off it.
  r.left = std::clamp(r.left, b.left + 1, b.right - 1);
  r.right = std::clamp(r.right, b.left + 1, b.right - 1);
  r.top = std::clamp(r.top, b.top + 1, b.bottom - 1);
  r.bottom = std::clamp(r.bottom, b.top + 1, b.bottom - 1);
  // A line or a click becomes a small rectangle around it, kept inside the bounds on the axis
  // that was too small (the other axis keeps what the user drew).
  if (Height(r) < 2) {
    // A click at y = 50 becomes 49 to 50. One on the first allowed row is moved down to start
    // there, and one on the last is moved up.
    r.top = (r.top + r.bottom) / 2 - 1;
    r.bottom = r.top + 1;
    if (r.top <= b.top) r.top = b.top + 1, r.bottom = r.top + 1;
    if (r.bottom >= b.bottom - 1) r.bottom = b.bottom - 1, r.top = r.bottom - 1;
  }
  if (Width(r) < 2) {
    r.left = (r.left + r.right) / 2 - 1;
    r.right = r.left + 1;
    if (r.left <= b.left) r.left = b.left + 1, r.right = r.left + 1;
    if (r.right >= b.right - 1) r.right = b.right - 1, r.left = r.right - 1;
  }
  // The smallest area the device is asked for. Near the right or bottom edge it grows towards
  // the inside, so the area never leaves the glass.
  const int32_t w = Width(s.imageFrame), h = Height(s.imageFrame);
  // True when the height is under kGlassLength / h pixels, so the quotient set below is never
  // smaller than the current height and the rectangle cannot shrink here.
  if (Height(r) * h < kGlassLength) {
    r.bottom = r.top + kGlassLength / h;
    if (r.bottom > b.bottom - 1) {
      // Shifts the top up by the overshoot. With b.bottom 200, top 196 and a new bottom of 202,
      // the overshoot is 3 and the result is 193 to 199.
      r.top = std::max(b.top + 1, r.top - (r.bottom - (b.bottom - 1)));
      r.bottom = b.bottom - 1;
    }
  }
  if (Width(r) * w < kGlassWidth) {
    r.right = r.left + kGlassWidth / w;
    if (r.right > b.right - 1) {
      r.left = std::max(b.left + 1, r.left - (r.right - (b.right - 1)));
      r.right = b.right - 1;
    }
  }
}

// The move and resize steps leave the handle zone as it was at the press, so it has to be rebuilt
// here before the next HoverAt.
void EndPress(SelectionState& s) {
  RefreshHandleZone(s);
  s.dragging = s.moving = s.buttonDown = false;
}

bool SelectWholeFrame(SelectionState& s, int32_t x, int32_t y) {
  const SelectionRect& b = s.selectionBounds;
  if (!FrameUsable(b) || !InsideRect(b, x, y)) return false;
  // AreaFromSelection reads this inset rectangle back as the whole glass.
  s.selection = {b.left + 1, b.top + 1, b.right - 1, b.bottom - 1};
  RefreshHandleZone(s);
  return true;
}

// Since each walk omits its end point, no pixel is visited twice. For 0, 0, 10, 6 the top covers x
// 0 to 8, the right side y 0 to 5, the left side y 1 to 4 and the bottom x 0 to 8: 28 pixels, the
// full outline.
std::array<OutlineSegment, 4> OutlineSegments(const SelectionRect& r) {
  const int32_t x0 = std::min(r.left, r.right), x1 = std::max(r.left, r.right) - 1;
  const int32_t y0 = std::min(r.top, r.bottom), y1 = std::max(r.top, r.bottom);
  return {{{x0, y0, x1, y0, true},
           {x1, y0, x1, y1, false},  // down to the bottom row: the corner is drawn too
           {x0, y0 + 1, x0, y1 - 1, true},
           {x0, y1 - 1, x1, y1 - 1, false}}};
}

// A zero mask means start again at the top bit. Stepping wraps from 1 to 128 and never yields zero
// itself, so the pattern runs on across segments until the mask is cleared.
bool NextAntsPixel(SelectionState& s, bool marching) {
  if (s.antsMask == 0) s.antsMask = 128;
  const uint8_t pattern = kAntsPatterns[(s.antsPhase & 7) + (marching ? 8 : 0)];
  const bool black = (s.antsMask & pattern) != 0;
  s.antsMask = s.antsMask == 1 ? 128 : uint8_t(s.antsMask >> 1);
  return black;
}

void AdvanceAnts(SelectionState& s) { s.antsPhase = (s.antsPhase + 1) & 7; }

}  // namespace hv
