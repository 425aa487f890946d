// The Curves dialog. It edits the working copy of the current group's curves (gAdjust.curves)
// through the editing model of adjust/curve_edit, draws the box itself (the box and gradient
// controls only give their rectangles) and confines the pointer to the box while a point moves.
#include "dialogs/curves_dialog.h"

#include <algorithm>
#include <cstdio>

#include "adjust/thumbnails.h"
#include "adjust/tone_stages.h"
#include "resources/resource.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "dialogs/scan_dialog.h"
#include "dialogs/tone_tool_parts.h"
#include "dialogs/tool_dialog.h"

namespace hv {

// Runs an interactive tone curve editor on top of the shared tool procedure. Opening it saves the
// whole curves record, lays out the box and loads the current group into the working copy; mouse
// and button messages then change that copy, redraw the box directly and mark the tool dirty. The
// view state ties the steps together: the drag index, last pointer position and clip rectangle
// live from button down to button up, and the per-channel tables feed the output readout. OK
// stores the working copy back into its group, while Cancel writes the saved record over
// everything; both end the pointer capture first.
CurvesView gCurvesView;

namespace {

// The curve box control is at most 259 pixels on a side, so that the box inside it is at most the
// default one of a pixel a level.
constexpr int kBoxControlSide = kDefaultCurveBox.right - kDefaultCurveBox.left + 2;
// One constant serves as both width and height, which holds only while the default box is square.
static_assert(kBoxControlSide == kDefaultCurveBox.bottom - kDefaultCurveBox.top + 2);
constexpr int kGradientGap = 5, kGradientHeight = 12;
constexpr int kMaxPolyline = 256;

// What Cancel puts back: the whole Curves record as it was before the dialog opened, working copy
// included, so that a cancelled visit changes nothing at all.
CurvesState saved;

CurvesState& Curves() { return gAdjust.curves; }

// An out-of-range stored channel is read as the master, because the result indexes the gamma
// values and the readout tables.
int Channel() {
  const int32_t c = Curves().channel;
  return c < 0 || c > 3 ? 0 : int(c);
}

// The box lies one pixel inside the control on each side, so a control 259 pixels wide gives right
// - left = 257. The + 2 in kBoxControlSide is the inverse of this.
CurveBox ReadBox(HWND dialog) {
  const RECT r = ControlRect(dialog, IDC_CURVE_BOX);
  return {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
}

void RebuildTables() {
  // Two separate results: the first goes to the shared scratch table, the second to the
  // per-channel tables that ShowReadouts looks values up in.
  BuildToneLut(gThumbnails.scratchLut, ModeToneLut());
  BuildCurveTables(Curves(), CurrentImageKind(), gCurvesView.tables);
}

// ---- Drawing ------------------------------------------------------------------------------------

void DrawCurveArea(HDC dc) {
  const CurvesState& c = Curves();
  const CurveBox& b = c.box;
  const COLORREF colour = CurveChannelColour(Channel());
  {
    GdiObject pen(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    SelectGuard p(dc, pen.object);
    SelectGuard br(dc, GetStockObject(WHITE_BRUSH));
    // Rectangle leaves out its right and bottom edges, so the frame falls on column b.right and
    // row b.bottom + 1. That keeps row b.bottom inside the frame for the base line drawn below.
    Rectangle(dc, b.left - 1, b.top - 1, b.right + 1, b.bottom + 2);
  }
  // With right - left = 257 this gives wb = 256, so the vertical grid lines fall 64, 128 and 192
  // pixels from the left edge.
  const int32_t wb = b.right - b.left - 1, hb = b.bottom - b.top - 1;
  {
    GdiObject pen(CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
    SelectGuard p(dc, pen.object);
    // In opaque mode GDI would fill the gaps of the dotted pen with the background colour.
    SetBkMode(dc, TRANSPARENT);
    for (int k = 1; k <= 3; ++k) {
      const int32_t x = b.left + (k * wb) / 4, y = b.bottom - (k * hb) / 4;
      MoveToEx(dc, x, b.top, nullptr);
      LineTo(dc, x, b.bottom);
      MoveToEx(dc, b.left, y, nullptr);
      LineTo(dc, b.right, y);
    }
    SetBkMode(dc, OPAQUE);
  }
  GdiObject pen(CreatePen(PS_SOLID, 1, colour));
  // Declared after the pen and so destroyed before it; a pen must not be deleted while it is
  // selected into a device context.
  SelectGuard p(dc, pen.object);
  MoveToEx(dc, b.left, b.bottom, nullptr);
  LineTo(dc, b.right, b.bottom);
  CurvePoint line[kMaxPolyline];
  const int n = CurvePolyline(c, line);
  POINT points[kMaxPolyline];
  for (int i = 0; i < n; ++i) points[i] = {line[i].x, line[i].y};
  if (n > 1) Polyline(dc, points, n);
  // The gamma type is shaped by its slider alone: no handles are drawn here, and ButtonDown
  // ignores clicks for it.
  if (c.type == kCurveGamma) return;
  GdiObject brush(CreateSolidBrush(colour));
  for (const CurveRect& h : gCurvesView.edit.handles) {
    const RECT r = {h.left, h.top, h.right, h.bottom};
    FillRect(dc, &r, static_cast<HBRUSH>(brush.object));
  }
}

void DrawGradient(HWND dialog, HDC dc) {
  const RECT r = ControlRect(dialog, IDC_CURVE_GRADIENT);
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const int count = r.right - r.left - 2;
  const int channel = Channel();
  for (int i = 0; i < count; ++i) {
    // With 257 columns the ramp runs from 0 to 256 * 255 / 257 = 254, so the last column stays
    // just short of full intensity.
    const int v = i * 255 / count;
    const COLORREF c = channel == 1 ? RGB(v, 0, 0) : channel == 2 ? RGB(0, v, 0) : channel == 3 ? RGB(0, 0, v) : RGB(v, v, v);
    GdiObject pen(CreatePen(PS_SOLID, 1, c));
    SelectGuard p(dc, pen.object);
    MoveToEx(dc, r.left + 1 + i, r.top + 1, nullptr);
    // LineTo does not draw its end point, so the line stops at r.bottom - 2 and leaves the frame's
    // bottom row intact.
    LineTo(dc, r.left + 1 + i, r.bottom - 1);
  }
}

void Redraw(HWND dialog) {
  WindowDc dc(dialog);
  if (dc.dc) DrawCurveArea(dc.dc);
}

// ---- Controls -----------------------------------------------------------------------------------------

void ShowGammaControls(HWND dialog, bool show) {
  for (int id : {IDC_CURVE_GAMMA_SCROLL, IDC_CURVE_GAMMA_EDIT, IDC_CURVE_GAMMA_PERCENT})
    ShowWindow(GetDlgItem(dialog, id), show ? SW_SHOW : SW_HIDE);
  if (!show) return;
  const int32_t v = Curves().gamma[Channel()];
  SetScrollRange(GetDlgItem(dialog, IDC_CURVE_GAMMA_SCROLL), SB_CTL, -100, 100, FALSE);
  SetScrollPos(GetDlgItem(dialog, IDC_CURVE_GAMMA_SCROLL), SB_CTL, v, TRUE);
  WriteNumberBox(dialog, IDC_CURVE_GAMMA_EDIT, v);
}

void RedrawTypeButtons(HWND dialog) {
  for (int id : {IDC_CURVE_LINE, IDC_CURVE_SEGMENTS, IDC_CURVE_GAMMA, IDC_CURVE_SMOOTH})
    InvalidateRect(GetDlgItem(dialog, id), nullptr, FALSE);
}

void SetType(HWND dialog, int32_t type) {
  // Choosing the current type again must not mark the tool dirty.
  if (Curves().type == type) return;
  Curves().type = type;
  ShowGammaControls(dialog, type == kCurveGamma);
  RebuildTables();
  // Has to come before Redraw, which paints the handles from this list.
  RebuildCurveHandles(Curves(), gCurvesView.edit);
  Redraw(dialog);
  RedrawTypeButtons(dialog);
  MarkToolDirty();
}

void ResetGroup(HWND dialog) {
  // Does not mark the tool dirty itself; the Line button does that after its own call.
  ResetCurves(gAdjust, 0, gSettings.scanMode);
  Curves().type = kCurveSmooth;
  ShowGammaControls(dialog, false);
  Curves().box = ReadBox(dialog);
  LoadWorkingCurves(Curves(), gCurvesView.group, gCurvesView.edit);
  BuildCurveTables(Curves(), CurrentImageKind(), gCurvesView.tables);
  Redraw(dialog);
  RedrawTypeButtons(dialog);
}

void ShowReadouts(HWND dialog, int x, int y) {
  const CurveBox& b = Curves().box;
  char in[16] = "   ", out[16] = "   ";
  // Outside the box both readouts are overwritten with blanks, so no stale numbers stay behind.
  if (InCurveBox(b, x, y)) {
    const int32_t input = CurveInputReadout(b, x);
    // During a drag the output follows the pointer's height, because the tables are rebuilt only
    // when the drag ends. Otherwise it is the channel's table entry for the input, clamped to
    // 0..255 to stay inside the table.
    const int32_t output = gCurvesView.edit.dragged >= 0
                               ? CurveDragOutputReadout(b, y)
                               : gCurvesView.tables[Channel()][input < 0 ? 0 : input > 255 ? 255 : input];
    snprintf(in, sizeof in, "%d", int(input));
    snprintf(out, sizeof out, "%d", int(output));
  }
  SetDlgItemTextA(dialog, IDC_CURVE_INPUT, in);
  SetDlgItemTextA(dialog, IDC_CURVE_OUTPUT, out);
}

// ---- Mouse --------------------------------------------------------------------------------------------

void Confine(HWND dialog) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, IDC_CURVE_BOX), &r);
  r.left += 1;
  r.right -= 1;
  r.top += 2;
  r.bottom -= 1;
  // Kept in screen coordinates, as ClipCursor takes them, so that MouseMoved can pass the same
  // rectangle to KeepConfined on each drag step.
  gCurvesView.clip = r;
  ClipCursor(&r);
}

void ButtonDown(HWND dialog, int x, int y) {
  if (Curves().type == kCurveGamma) return;
  CurveEdit& e = gCurvesView.edit;
  // Existing handles are tried before the box test, so a click on one grabs it instead of
  // inserting a point beside it.
  int k = HitCurveHandle(e, x, y);
  if (k >= 0) {
    e.dragged = k;
  } else {
    if (!InCurveBox(Curves().box, x, y)) return;
    k = InsertCurvePoint(Curves(), e, x, y);
    if (k < 0) return;
    Redraw(dialog);
  }
  // The first move measures its distance from here; a stale position would make the point jump.
  gCurvesView.last = {x, y};
  SetCapture(dialog);
  Confine(dialog);
  MarkToolDirty();
}

// The pointer released and any drag ended, on every way out of the dialog.
void EndPointer(HWND dialog) {
  // ReleaseCapture sends WM_CAPTURECHANGED, so ButtonUp can run inside this call. The lines after
  // it are harmless to repeat.
  if (dialog && GetCapture() == dialog) ReleaseCapture();
  gCurvesView.edit.dragged = -1;
  ClipCursor(nullptr);
}

void ButtonUp() {
  // Button up and loss of capture can both arrive for one drag. Clearing the index makes the first
  // of them rebuild the tables and the second only free the cursor.
  if (gCurvesView.edit.dragged >= 0) {
    gCurvesView.edit.dragged = -1;
    RebuildTables();
  }
  ClipCursor(nullptr);
}

void MouseMoved(HWND dialog, int x, int y) {
  if (gCurvesView.edit.dragged >= 0) {
    KeepConfined(gCurvesView.clip);
    const int dx = x - gCurvesView.last.x, dy = y - gCurvesView.last.y;
    // Updated even when the point does not move, so each step carries only the distance since the
    // previous message.
    gCurvesView.last = {x, y};
    if (DragCurvePoint(Curves(), gCurvesView.edit, dx, dy)) {
      Redraw(dialog);
      MarkToolDirty();
    }
  }
  ShowReadouts(dialog, x, y);
}

// ---- Life ----------------------------------------------------------------------------------------------

int32_t* Gamma() { return &Curves().gamma[Channel()]; }

constexpr ToolField kFields[] = {
    {IDC_CURVE_GAMMA_EDIT, IDC_CURVE_GAMMA_SCROLL, -100, 100, 10, Gamma},
};

constexpr ToolLabel kLabels[] = {{IDC_CURVE_INPUT_LABEL, IDS_CURVES_INPUT}, {IDC_CURVE_OUTPUT_LABEL, IDS_CURVES_OUTPUT}};

void Init(HWND dialog) {
  gCurvesView = {};
  gCurvesView.dialog = dialog;
  gCurvesView.edit.dragged = -1;
  gCurvesView.group = CurveGroupForMode(gSettings.scanMode);
  // The box control's template rectangle, in this dialog's own font and DPI, is the curve area:
  // the box takes at most the default size of it, in its bottom-left corner, with the gradient
  // bar below.
  const RECT area = ControlRect(dialog, IDC_CURVE_BOX);
  // A smaller template area shrinks the box but a larger one does not stretch it: an area 300
  // pixels high gets a 259 pixel control whose top lies 41 pixels down.
  const int width = std::min<int>(kBoxControlSide, area.right - area.left);
  const int height = std::min<int>(kBoxControlSide, area.bottom - area.top);
  PlaceControl(dialog, IDC_CURVE_BOX, area.left, area.bottom - height, width, height);
  PlaceControl(dialog, IDC_CURVE_GRADIENT, area.left, area.bottom + kGradientGap, width, kGradientHeight);
  CurvesState& c = Curves();
  // Must precede the assignments below, which overwrite the box, type, working curves and perhaps
  // the channel that Cancel has to bring back.
  saved = c;
  c.box = ReadBox(dialog);
  c.type = c.groups[gCurvesView.group].type;
  LoadWorkingCurves(c, gCurvesView.group, gCurvesView.edit);
  // Images of other kinds are edited through the master curve alone; for the gray group Accepted
  // puts the earlier channel back.
  if (CurrentImageKind() != kKindColour) c.channel = 0;
  ShowGammaControls(dialog, c.type == kCurveGamma);
  BuildCurveTables(c, CurrentImageKind(), gCurvesView.tables);
  RebuildCurveHandles(c, gCurvesView.edit);
  // A point outside the box, so the readouts start blank.
  ShowReadouts(dialog, -1, -1);
}

// Saved by Init, before the working copy is loaded.
void Save() {}

void Restore() {
  // Goes first: releasing the capture can run ButtonUp, which still works on the edited curves,
  // and the window handle is needed until then.
  EndPointer(gCurvesView.dialog);
  Curves() = saved;
  gCurvesView.dialog = nullptr;
}

void Defaults() { ResetGroup(gCurvesView.dialog); }

// An accepted gamma value (box or slider) and Default: the curve follows.
void Changed(HWND dialog) {
  RebuildTables();
  Redraw(dialog);
}

void Accepted() {
  EndPointer(gCurvesView.dialog);
  CurvesState& c = Curves();
  // Taken from the control again, so the stored box matches the one on screen.
  c.box = ReadBox(gCurvesView.dialog);
  StoreWorkingCurves(c, gCurvesView.group);
  if (gCurvesView.group == kCurveGroupGray) c.channel = saved.channel;
  gCurvesView.dialog = nullptr;
}

void Paint(HWND dialog) {
  WindowDc dc(dialog);
  if (!dc.dc) return;
  DrawCurveArea(dc.dc);
  DrawGradient(dialog, dc.dc);
}

int TypeBitmap(int id, bool pressed) {
  const int32_t type = Curves().type;
  switch (id) {
    // Line has no lasting pressed look, because its button resets the group instead of selecting a
    // type.
    case IDC_CURVE_LINE: return pressed ? IDB_CURVE_LINE_DOWN : IDB_CURVE_LINE;
    case IDC_CURVE_SEGMENTS: return pressed || type == kCurveSegments ? IDB_CURVE_SEGMENTS_DOWN : IDB_CURVE_SEGMENTS;
    case IDC_CURVE_GAMMA: return pressed || type == kCurveGamma ? IDB_CURVE_GAMMA_DOWN : IDB_CURVE_GAMMA;
    default: return pressed || type == kCurveSmooth ? IDB_CURVES_DOWN : IDB_CURVES;
  }
}

INT_PTR Message(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Leaving the switch by break reaches the end of the function, where *handled is set back to
      // false.
      if (!item || item->CtlType != ODT_BUTTON) break;
      DrawBitmapButton(item, TypeBitmap(int(item->CtlID), (item->itemState & ODS_SELECTED) != 0), false);
      return TRUE;
    }
    case WM_LBUTTONDOWN:
      // The casts to short keep the sign: with the mouse captured, a pointer left of or above the
      // client area gives negative coordinates, and 0xFFFF must read as -1.
      ButtonDown(dialog, short(LOWORD(lParam)), short(HIWORD(lParam)));
      return TRUE;
    case WM_MOUSEMOVE:
      MouseMoved(dialog, short(LOWORD(lParam)), short(HIWORD(lParam)));
      return TRUE;
    case WM_LBUTTONUP:
      if (GetCapture() == dialog) ReleaseCapture();
      ButtonUp();
      return TRUE;
    case WM_CAPTURECHANGED:
      ButtonUp();
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) break;
      switch (LOWORD(wParam)) {
        case IDC_CURVE_LINE:
          // ResetGroup ends with the smooth type and default curves; Changed then refreshes the
          // scratch tone table, which ResetGroup leaves alone.
          ResetGroup(dialog);
          Changed(dialog);
          MarkToolDirty();
          return TRUE;
        case IDC_CURVE_SEGMENTS: SetType(dialog, kCurveSegments); return TRUE;
        case IDC_CURVE_SMOOTH: SetType(dialog, kCurveSmooth); return TRUE;
        case IDC_CURVE_GAMMA: SetType(dialog, kCurveGamma); return TRUE;
      }
      break;
  }
  *handled = false;
  return FALSE;
}

constexpr ToolHooks kCurves = {
    .tool = kToolCurves,
    .title = IDS_CURVES_TITLE,
    .labels = kLabels,
    .fields = kFields,
    .toneTables = true,
    .save = Save,
    .restore = Restore,
    .defaults = Defaults,
    .init = Init,
    .fieldActive = nullptr,
    .changed = Changed,
    .beforeRefresh = nullptr,
    .accepted = Accepted,
    .paint = Paint,
    .message = Message,
    .validate = nullptr,
};

}  // namespace

COLORREF CurveChannelColour(int channel) {
  switch (channel) {
    case 1: return RGB(255, 0, 0);
    case 2: return RGB(0, 255, 0);
    case 3: return RGB(0, 0, 255);
    default: return RGB(0, 0, 0);
  }
}

}  // namespace hv

extern "C" INT_PTR CALLBACK Curve(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return hv::ToolDialogProc(hv::kCurves, dialog, message, wParam, lParam);
}
