// Curves editing. Every move is clamped against bounds taken from the current neighbours, and a
// point whose bounds are empty (a loaded curve with points closer than the handle gap) stays
// where it is: no pointer movement can order two points wrongly or push one out of the box.
#include "adjust/curve_edit.h"

#include <cmath>
#include <cstdlib>

#include "adjust/tone_stages.h"

namespace hv {

namespace {

// Edits the five points of one curve channel inside a pixel box and turns them into readouts and a
// drawable line. LoadWorkingCurves brings a stored group into the working copy, pointer edits
// change that copy, and StoreWorkingCurves writes it back. The handle rectangles in CurveEdit are
// a cache of the points, which hit testing and insertion read, so they must be rebuilt after the
// points or the channel change. HitCurveHandle just returns an index; DragCurvePoint acts on
// edit.dragged, which must be set beforehand.
int CurrentChannel(const CurvesState& c) { return c.channel < 0 || c.channel > 3 ? 0 : c.channel; }

// Offset from a point's x to its handle's left edge.
int32_t HandleOffset(int k) { return k == 0 ? 0 : k == kCurvePointCount - 1 ? 4 : 2; }

// The result is a divisor in the scaling code, so an empty or inverted box counts as 1 wide and
// cannot cause a division by zero.
int64_t BoxWidth(const CurveBox& b) {
  const int64_t w = int64_t(b.right) - b.left - 1;
  return w < 1 ? 1 : w;
}
int64_t BoxHeight(const CurveBox& b) {
  const int64_t h = int64_t(b.bottom) - b.top - 1;
  return h < 1 ? 1 : h;
}

struct Span {
  int32_t low, high;
};

// x bounds of point k from its neighbours' handles (and the box for the ends).
Span XBounds(const CurvesState& c, const CurvePoint* p, int k) {
  const CurveBox& b = c.box;
  Span s{b.left, b.right - 1};
  // The gap is measured between left handle edges, which lie at different offsets from their
  // points, so both offsets enter. With point 1 at x = 86, point 2 may go down to 86 - 2 + 6 + 2 =
  // 92.
  if (k > 0) s.low = p[k - 1].x - HandleOffset(k - 1) + kCurveHandleGap + HandleOffset(k);
  if (k < kCurvePointCount - 1) s.high = p[k + 1].x - HandleOffset(k + 1) - kCurveHandleGap + HandleOffset(k);
  if (s.low < b.left) s.low = b.left;
  if (s.high > b.right - 1) s.high = b.right - 1;
  return s;
}

// y bounds of point k: its handle between the box's top and bottom.
Span YBounds(const CurveBox& b, int k) {
  // A handle placed at the origin gives its reach above and below the point. An inner point may
  // therefore lie from top + 3 to bottom - 2, point 0 from top + 5 to bottom, and point 4 from top
  // + 1 to bottom - 4.
  const CurveRect h = CurveHandleRect({0, 0}, k);
  return {b.top - h.top, b.bottom - h.bottom};
}

// v + d within s; v itself when s is empty.
int32_t Move(int32_t v, int32_t d, Span s) {
  if (s.low > s.high) return v;
  // The sum is taken in 64 bits so that a huge movement hits a bound instead of wrapping around.
  const int64_t t = int64_t(v) + d;
  return int32_t(t < s.low ? s.low : t > s.high ? s.high : t);
}

int32_t Place(int32_t v, int32_t target, Span s) {
  if (s.low > s.high) return v;
  return target < s.low ? s.low : target > s.high ? s.high : target;
}

int32_t PixelY(const CurveBox& b, float level) {
  const int64_t hb = BoxHeight(b);
  double y = double(b.bottom) - double(level) * double(hb) / 256.0;
  // This is true for NaN alone. It must be replaced before the cast, because the comparisons below
  // would let it through and converting it to an integer is undefined.
  if (!(y == y)) y = b.bottom;
  if (y < b.top + 1) y = b.top + 1;
  if (y > b.bottom) y = b.bottom;
  return int32_t(y);
}

}  // namespace

CurveRect CurveHandleRect(CurvePoint p, int k) {
  if (k == 0) return {p.x, p.y - 5, p.x + 5, p.y};
  if (k == kCurvePointCount - 1) return {p.x - 4, p.y - 1, p.x + 1, p.y + 4};
  return {p.x - 2, p.y - 3, p.x + 3, p.y + 2};
}

void RebuildCurveHandles(const CurvesState& curves, CurveEdit& edit) {
  const CurvePoint* p = curves.points[CurrentChannel(curves)];
  for (int k = 0; k < kCurvePointCount; ++k) edit.handles[k] = CurveHandleRect(p[k], k);
  edit.dragged = -1;
}

void LoadWorkingCurves(CurvesState& curves, int group, CurveEdit& edit) {
  const CurveGroup& g = curves.groups[group == kCurveGroupGray ? kCurveGroupGray : kCurveGroupColour];
  const CurveBox& from = g.box;
  const CurveBox& to = curves.box;
  const int64_t wb = BoxWidth(from), hb = BoxHeight(from);
  // The target spans are multipliers, not divisors, so they need no lower limit of 1.
  const int64_t wbTo = int64_t(to.right) - to.left - 1, hbTo = int64_t(to.bottom) - to.top - 1;
  for (int c = 0; c < kCurveChannelCount; ++c) {
    for (int k = 0; k < kCurvePointCount; ++k) {
      const CurvePoint s = g.points[c][k];
      // Offsets are taken from the left and bottom edges, so equal boxes return the same points.
      // Going from a span of 256 to one of 128, a point 64 pixels from the left lands 32 pixels
      // from the new left.
      curves.points[c][k] = {int32_t(to.left + (wbTo * (int64_t(s.x) - from.left)) / wb),
                             int32_t(to.bottom - (hbTo * (int64_t(from.bottom) - s.y)) / hb)};
    }
    curves.gamma[c] = g.gamma[c];
  }
  RebuildCurveHandles(curves, edit);
}

void StoreWorkingCurves(CurvesState& curves, int group) {
  CurveGroup& g = curves.groups[group == kCurveGroupGray ? kCurveGroupGray : kCurveGroupColour];
  // The points are pixels of the current box, so the box has to be stored with them;
  // LoadWorkingCurves later rescales from it.
  g.box = curves.box;
  const int channels = group == kCurveGroupGray ? 1 : kCurveChannelCount;
  for (int c = 0; c < channels; ++c) {
    for (int k = 0; k < kCurvePointCount; ++k) g.points[c][k] = curves.points[c][k];
    g.gamma[c] = curves.gamma[c];
  }
  g.type = curves.type;
}

int HitCurveHandle(const CurveEdit& edit, int32_t x, int32_t y) {
  for (int k = 0; k < kCurvePointCount; ++k) {
    const CurveRect& h = edit.handles[k];
    // Right and bottom edges are exclusive, as in the rectangle itself. If handles overlap, the
    // lowest index wins.
    if (x >= h.left && x < h.right && y >= h.top && y < h.bottom) return k;
  }
  return -1;
}

int InsertCurvePoint(CurvesState& curves, CurveEdit& edit, int32_t x, int32_t y) {
  const CurveBox& b = curves.box;
  if (!InCurveBox(b, x, y)) return -1;
  const int ch = CurrentChannel(curves);
  CurvePoint* p = curves.points[ch];
  int segment = -1;
  for (int j = 0; j < kCurvePointCount - 1; ++j) {
    const int32_t a = edit.handles[j].left, e = edit.handles[j + 1].left;
    if (x >= a && x < e && e - a > kCurveInsertGap) segment = j;
  }
  if (segment < 0) return -1;
  int k;
  // End points are not picked, so the outer segments have a fixed choice. In between, a tie goes
  // to the right: with points 1 and 2 at 86 and 150, a click at 118 is 32 from both and takes
  // point 2.
  if (segment == 0) k = 1;
  else if (segment == kCurvePointCount - 2) k = kCurvePointCount - 2;
  else k = std::abs(x - p[segment].x) < std::abs(p[segment + 1].x - x) ? segment : segment + 1;
  Span xs = XBounds(curves, p, k);
  if (xs.low < b.left + 6) xs.low = b.left + 6;
  if (xs.high > b.right - 11) xs.high = b.right - 11;
  // Nothing has been changed up to here, so a refused click leaves points, handles and any drag as
  // they were.
  if (xs.low > xs.high) return -1;
  // A click in the top few rows aims at the box's top, and Place then stops at the highest
  // position the handle allows, top + 3 for an inner point.
  const int32_t targetY = y <= b.top + 5 ? b.top : y;
  p[k].x = Place(p[k].x, x, xs);
  p[k].y = Place(p[k].y, targetY, YBounds(b, k));
  RebuildCurveHandles(curves, edit);
  // This must follow the rebuild, which resets dragged to -1.
  edit.dragged = k;
  return k;
}

int DragCurvePoint(CurvesState& curves, CurveEdit& edit, int32_t dx, int32_t dy) {
  const int k = edit.dragged;
  if (k < 0 || k >= kCurvePointCount) return 0;
  const CurveBox& b = curves.box;
  CurvePoint* p = curves.points[CurrentChannel(curves)];
  const CurvePoint before = p[k];
  const Span xs = XBounds(curves, p, k), ys = YBounds(b, k);
  const bool end = k == 0 || k == kCurvePointCount - 1;
  bool moveX = true, moveY = true;
  if (end) {
    const int32_t side = k == 0 ? b.left : b.right - 1;
    const bool atSide = p[k].x == side;
    const bool atEdge = p[k].y == ys.low || p[k].y == ys.high;
    // In a corner both borders are open, so one axis is chosen per movement. From the bottom-left
    // corner, dx = 3 and dy = -2 slides along the bottom; equal sizes go to y.
    if (atSide && atEdge) {
      moveX = std::abs(dx) > std::abs(dy);
      moveY = !moveX;
    } else if (atSide) {
      moveX = false;
    } else if (atEdge) {
      moveY = false;
    }
  }
  if (moveX) p[k].x = Move(p[k].x, dx, xs);
  if (moveY) p[k].y = Move(p[k].y, dy, ys);
  // Updating one handle keeps the drag alive, where RebuildCurveHandles would end it.
  edit.handles[k] = CurveHandleRect(p[k], k);
  return p[k].x != before.x || p[k].y != before.y;
}

int CurvePointsInBox(const CurvesState& curves, int channel) {
  const CurveBox& b = curves.box;
  const CurvePoint* p = curves.points[channel < 0 || channel > 3 ? 0 : channel];
  for (int k = 0; k < kCurvePointCount; ++k) {
    const CurveRect h = CurveHandleRect(p[k], k);
    if (h.top < b.top || h.bottom > b.bottom || p[k].x < b.left || p[k].x > b.right - 1) return 0;
    // This is the same distance that XBounds enforces, so a channel that passes has a usable range
    // for each point.
    if (k > 0 && h.left - CurveHandleRect(p[k - 1], k - 1).left < kCurveHandleGap) return 0;
  }
  return 1;
}

int InCurveBox(const CurveBox& box, int32_t x, int32_t y) {
  return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

int32_t CurveInputReadout(const CurveBox& box, int32_t x) {
  // In the default box x = 22 reads 0, x = 150 reads 127 and x = 278 reads 255.
  return int32_t(((int64_t(x) - box.left) * 255) / BoxWidth(box));
}

int32_t CurveDragOutputReadout(const CurveBox& box, int32_t y) {
  // In the default box y = 205 reads 255. At y = 462 the numerator is -255, and division
  // truncating toward zero still gives 0.
  return int32_t(((int64_t(box.bottom) - y - 1) * 255) / BoxHeight(box));
}

int CurvePolyline(const CurvesState& curves, std::span<CurvePoint> out) {
  const CurveBox& b = curves.box;
  size_t n = 0;
  auto add = [&](int32_t x, int32_t y) {
    // Points beyond the buffer are dropped silently, so a result equal to out.size() may mean a
    // cut line.
    if (n < out.size()) out[n++] = {x, y};
  };
  const int64_t wb = BoxWidth(b), hb = BoxHeight(b);
  const int ch = CurrentChannel(curves);
  if (curves.type == kCurveGamma) {
    const double g = CurveGammaExponent(curves.gamma[ch]);
    const double d = double(int64_t(b.right) - b.left);
    for (int64_t x = b.left; x < b.right - 1; x += 5) {
      const double r = double(x - b.left) / d;
      int64_t y = b.bottom - int64_t(std::pow(r, g) * double(hb + 1) + 0.5);
      if (y < b.top + 1) y = b.top + 1;
      add(int32_t(x), int32_t(y));
    }
    // Steps of 5 need not land on the last column, so the corner is added by itself. In the
    // default box the loop ends at 277 and this adds 278.
    add(b.right - 1, b.top + 1);
    return int(n);
  }
  const CurvePoint* p = curves.points[ch];
  int64_t X[kCurvePointCount], Y[kCurvePointCount];
  for (int k = 0; k < kCurvePointCount; ++k) {
    // The spline works on a 0..256 scale independent of the box size. The default identity points
    // become 0, 64, 128, 192 and 256 on both axes.
    X[k] = ((int64_t(p[k].x) - b.left) * 256) / wb;
    Y[k] = ((int64_t(b.bottom) - p[k].y) * 256) / hb;
  }
  const CurveSpline spline = MakeCurveSpline(X, Y, curves.type);
  if (p[0].x > b.left) add(b.left, p[0].y);
  for (int j = 0; j < kCurvePointCount - 1; ++j) {
    add(p[j].x, p[j].y);
    // Starting 5 past the point and stopping short of the next one avoids repeating control
    // points: between 86 and 150 it adds 91 to 146.
    for (int64_t x = int64_t(p[j].x) + 5; x < p[j + 1].x; x += 5) {
      const int64_t level = ((x - b.left) * 256) / wb;
      add(int32_t(x), PixelY(b, CurveSegmentValue(spline, j, level)));
    }
  }
  add(p[4].x, p[4].y);
  if (p[4].x < b.right - 1) add(b.right - 1, p[4].y);
  return int(n);
}

}  // namespace hv
