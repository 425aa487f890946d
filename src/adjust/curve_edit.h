// The editing model of the Curves dialog: the handles of the working points, the pointer rules
// that keep every point in the box and in strictly increasing x, insertion by a click, the
// readouts and the polyline the dialog draws. All coordinates are the dialog's client pixels.
#pragma once
#include <cstdint>
#include <span>

#include "adjust/adjustment_state.h"

namespace hv {

struct CurveRect {
  int32_t left, top, right, bottom;
};

// The dialog's view of the current channel's points.
struct CurveEdit {
  CurveRect handles[kCurvePointCount];
  int32_t dragged;  // the point being dragged, -1 none
};

// Handles lie at least this far apart (between left edges).
inline constexpr int32_t kCurveHandleGap = 6;
// A click inserts a point only into a segment whose handles are more than this far apart.
inline constexpr int32_t kCurveInsertGap = 9;

// The 5 x 5 handle of point k at p: interior (x-2, y-3, x+3, y+2); point 0 (x, y-5, x+5, y) and
// point 4 (x-4, y-1, x+1, y+4), so that both stay inside the box.
CurveRect CurveHandleRect(CurvePoint p, int k);
// The handles of the current channel's working points; ends any drag.
void RebuildCurveHandles(const CurvesState& curves, CurveEdit& edit);

// The working copy from group's stored one: points rescaled from the stored box to the current
// box, gamma values; then the handles.
void LoadWorkingCurves(CurvesState& curves, int group, CurveEdit& edit);
// OK: the current box, working points (the gray group: channel 0), gamma values and type back
// into group's stored copy.
void StoreWorkingCurves(CurvesState& curves, int group);

// The point whose handle holds (x, y), or -1.
int HitCurveHandle(const CurveEdit& edit, int32_t x, int32_t y);
// A click at (x, y) inside the box and off the handles: moves point 1 (first segment), 3 (last)
// or the nearer of the two to the pointer and starts dragging it. -1 when it lands in no segment
// wider than kCurveInsertGap or the point has no room there.
int InsertCurvePoint(CurvesState& curves, CurveEdit& edit, int32_t x, int32_t y);
// Moves the dragged point by the pointer's movement. An end point stays on the border: along its
// own side edge until it reaches the top or bottom, then along that edge; in a corner it follows
// the larger of |dx| and |dy|. Every point keeps kCurveHandleGap from its neighbours' handles and
// its handle inside the box, whatever the movement. Returns 1 when the point moved.
int DragCurvePoint(CurvesState& curves, CurveEdit& edit, int32_t dx, int32_t dy);

// 1 when every point of the channel lies in the box with its handle inside and x strictly
// increasing with the handle gap kept.
int CurvePointsInBox(const CurvesState& curves, int channel);

// (x, y) inside the box.
int InCurveBox(const CurveBox& box, int32_t x, int32_t y);
// Input readout ((x - L) x 255) / Wb; Output while dragging ((B - y - 1) x 255) / Hb.
int32_t CurveInputReadout(const CurveBox& box, int32_t x);
int32_t CurveDragOutputReadout(const CurveBox& box, int32_t y);

// The polyline of the current channel: a point every 5 pixels of x through each segment's
// formula, ending exactly at each control point, y kept in the box; the flat runs left of point
// 0 and right of point 4. In the gamma type the power curve itself, ending at the top-right
// corner. Returns the number of points written (at most out.size()).
int CurvePolyline(const CurvesState& curves, std::span<CurvePoint> out);

}  // namespace hv
