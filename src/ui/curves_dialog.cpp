// The Curves dialog. It edits the working copy of the current group's curves (gAdjust.curves)
// through the editing model of adjust/curve_edit, draws the box itself (the box and gradient
// controls only give their rectangles) and confines the pointer to the box while a point moves.
#include "ui/curves_dialog.h"

#include <cstdio>

#include "adjust/thumbnails.h"
#include "adjust/tone_stages.h"
#include "resources/resource.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "ui/scan_dialog.h"
#include "ui/tone_tool_frame.h"

namespace hv {

// Lets the user shape a tone curve with the mouse or a gamma value. Init loads the curves of the
// scan mode's group into the working copy; edits change that copy, and OK stores it back into the
// group while Cancel copies the saved state over it. A drag runs from ButtonDown through
// MouseMoved to ButtonUp, with edit.dragged at -1 when no point is held. The lookup tables in
// gCurvesView are rebuilt when a drag ends, not during it. Curves().box must match the box control
// before points are loaded or drawn, as mouse positions and points share its client coordinates.
CurvesView gCurvesView;

namespace {

// The curve box control: 259 pixels square, so that the box inside it is the default one.
constexpr RECT kBoxControl = {kDefaultCurveBox.left - 1, kDefaultCurveBox.top - 1, kDefaultCurveBox.right + 1,
                              kDefaultCurveBox.bottom + 1};
constexpr int kGradientGap = 5, kGradientHeight = 12;
constexpr int kMaxPolyline = 256;

struct CurvesDialog {
  ToneToolFrame frame;
  CurvesState saved;
};
CurvesDialog gCurves;

CurvesState& Curves() { return gAdjust.curves; }

// A channel outside 0 to 3 counts as 0, so the result can index the gamma values and the tables.
int Channel() {
  const int32_t c = Curves().channel;
  return c < 0 || c > 3 ? 0 : int(c);
}

// Undoes the one pixel margin of kBoxControl: a control 259 pixels wide gives a box with right -
// left = 257.
CurveBox ReadBox(HWND dialog) {
  const RECT r = ControlRect(dialog, IDC_CURVE_BOX);
  return {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
}

// Run after a change of type or gamma and at the end of a drag. It reads the working curves, so
// the change has to be stored first.
void RebuildTables() {
  BuildToneLut(gScratchLut, ModeToneLut());
  BuildCurveTables(Curves(), CurrentImageKind(), gCurvesView.tables);
}

// ---- Drawing ------------------------------------------------------------------------------------

void DrawCurveArea(HDC dc) {
  const CurvesState& c = Curves();
  const CurveBox& b = c.box;
  const COLORREF colour = CurveChannelColour(Channel());
  {
    // The guards are destroyed in reverse order, so the pen leaves the DC before it is deleted.
    // The inner scope ends both before the next pen is made.
    GdiObject pen(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    SelectGuard p(dc, pen.object);
    SelectGuard br(dc, GetStockObject(WHITE_BRUSH));
    // Fills the area white as well as framing it, which wipes the previous curve. Rectangle leaves
    // out its right and bottom edges, so the frame falls on column b.right and row b.bottom + 1,
    // and row b.bottom stays free for the base line drawn below.
    Rectangle(dc, b.left - 1, b.top - 1, b.right + 1, b.bottom + 2);
  }
  const int32_t wb = b.right - b.left - 1, hb = b.bottom - b.top - 1;
  {
    GdiObject pen(CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
    SelectGuard p(dc, pen.object);
    // Keeps the gaps of the dotted pen from being filled with the background colour.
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
  SelectGuard p(dc, pen.object);
  MoveToEx(dc, b.left, b.bottom, nullptr);
  LineTo(dc, b.right, b.bottom);
  CurvePoint line[kMaxPolyline];
  // CurvePolyline is not told the size of the array, so kMaxPolyline has to cover the longest line
  // it can produce.
  const int n = CurvePolyline(c, line);
  POINT points[kMaxPolyline];
  for (int i = 0; i < n; ++i) points[i] = {line[i].x, line[i].y};
  if (n > 1) Polyline(dc, points, n);
  // A gamma curve has no points to drag, so it gets no handles; ButtonDown ignores clicks for the
  // same reason.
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
    // Two pixels of the width go to the frame. With a control 259 wide, count is 257 and v runs
    // from 0 to 256 * 255 / 257 = 254. A control too narrow for any column never enters the loop,
    // so there is no division by zero.
    const int v = i * 255 / count;
    const COLORREF c = channel == 1 ? RGB(v, 0, 0) : channel == 2 ? RGB(0, v, 0) : channel == 3 ? RGB(0, 0, v) : RGB(v, v, v);
    GdiObject pen(CreatePen(PS_SOLID, 1, c));
    SelectGuard p(dc, pen.object);
    MoveToEx(dc, r.left + 1 + i, r.top + 1, nullptr);
    LineTo(dc, r.left + 1 + i, r.bottom - 1);
  }
}

// Draws at once instead of invalidating, so the curve follows the pointer. Without a DC nothing is
// drawn.
void Redraw(HWND dialog) {
  WindowDc dc(dialog);
  if (dc.dc) DrawCurveArea(dc.dc);
}

// ---- Controls -----------------------------------------------------------------------------------------

void ShowGammaControls(HWND dialog, bool show) {
  for (int id : {IDC_CURVE_GAMMA_SCROLL, IDC_CURVE_GAMMA_EDIT, IDC_CURVE_GAMMA_PERCENT})
    ShowWindow(GetDlgItem(dialog, id), show ? SW_SHOW : SW_HIDE);
  // The value is loaded only when the controls appear, so they show the gamma of the current
  // channel.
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

// The new type is stored first because the tables, the handles and the button bitmaps all depend
// on it. The handles are rebuilt before Redraw, which paints them.
void SetType(HWND dialog, int32_t type) {
  if (Curves().type == type) return;
  Curves().type = type;
  ShowGammaControls(dialog, type == kCurveGamma);
  RebuildTables();
  RebuildCurveHandles(Curves(), gCurvesView.edit);
  Redraw(dialog);
  RedrawTypeButtons(dialog);
  gToolDirty = 1;
}

// Serves both Default and the straight line button. The type ends up as smooth, so the smooth
// button is the one shown pressed afterwards. The box is read from the control again before the
// points are loaded.
void ResetGroup(HWND dialog) {
  ResetCurves(gAdjust, 0, gSettings.scanMode);
  Curves().type = kCurveSmooth;
  ShowGammaControls(dialog, false);
  Curves().box = ReadBox(dialog);
  LoadWorkingCurves(Curves(), gCurvesView.group, gCurvesView.edit);
  BuildCurveTables(Curves(), CurrentImageKind(), gCurvesView.tables);
  Redraw(dialog);
  RedrawTypeButtons(dialog);
  gToolDirty = 1;
}

// Handed to ValidateNumberField without arguments, so the window comes from gCurvesView.dialog. It
// corrects the stored value, which is why GammaChanged stores before it validates.
void ClampGamma() {
  int32_t& v = Curves().gamma[Channel()];
  v = v < -100 ? -100 : v > 100 ? 100 : v;
  WriteNumberBox(gCurvesView.dialog, IDC_CURVE_GAMMA_EDIT, v);
}

void GammaChanged(HWND dialog) {
  if (!ReadNumberBox(dialog, IDC_CURVE_GAMMA_EDIT)) return;
  Curves().gamma[Channel()] = CheckNumberField(gNumberText, -100, 100).value;
  if (!ValidateNumberField(dialog, IDC_CURVE_GAMMA_EDIT, -100, 100, ClampGamma)) return;
  SetScrollRange(GetDlgItem(dialog, IDC_CURVE_GAMMA_SCROLL), SB_CTL, -100, 100, FALSE);
  SetScrollPos(GetDlgItem(dialog, IDC_CURVE_GAMMA_SCROLL), SB_CTL, Curves().gamma[Channel()], TRUE);
  RebuildTables();
  Redraw(dialog);
  gToolDirty = 1;
}

// Outside the box both fields are blanked. While a point is dragged the output comes from the
// pointer's height, because the tables still hold the curve from before the drag; otherwise it is
// looked up in the table, with the input held to 0 to 255 as an index.
void ShowReadouts(HWND dialog, int x, int y) {
  const CurveBox& b = Curves().box;
  char in[16] = "   ", out[16] = "   ";
  if (InCurveBox(b, x, y)) {
    const int32_t input = CurveInputReadout(b, x);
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
  // ClipCursor takes screen coordinates, which GetWindowRect gives. Its right and bottom edges are
  // exclusive: a control spanning 100 to 359 across keeps the pointer on columns 101 to 357.
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, IDC_CURVE_BOX), &r);
  r.left += 1;
  r.right -= 1;
  r.top += 2;
  r.bottom -= 1;
  ClipCursor(&r);
}

void ButtonDown(HWND dialog, int x, int y) {
  if (Curves().type == kCurveGamma) return;
  CurveEdit& e = gCurvesView.edit;
  // Existing handles are tried before the box test, so a handle reaching past the edge of the box
  // can still be grabbed. A click elsewhere inside tries to insert a point, and a negative result
  // ends the press without capture or confinement.
  int k = HitCurveHandle(e, x, y);
  if (k >= 0) {
    e.dragged = k;
  } else {
    if (!InCurveBox(Curves().box, x, y)) return;
    k = InsertCurvePoint(Curves(), e, x, y);
    if (k < 0) return;
    Redraw(dialog);
  }
  gCurvesView.last = {x, y};
  SetCapture(dialog);
  Confine(dialog);
  gToolDirty = 1;
}

// Can run twice for one release, since ReleaseCapture sends WM_CAPTURECHANGED before it returns.
// The first run sets dragged to -1, so the tables are rebuilt once; freeing the pointer again does
// no harm.
void ButtonUp() {
  if (gCurvesView.edit.dragged >= 0) {
    gCurvesView.edit.dragged = -1;
    RebuildTables();
  }
  ClipCursor(nullptr);
}

void MouseMoved(HWND dialog, int x, int y) {
  if (gCurvesView.edit.dragged >= 0) {
    const int dx = x - gCurvesView.last.x, dy = y - gCurvesView.last.y;
    // Moved on even when DragCurvePoint refuses the step, so each step is measured from the
    // previous pointer position. From (100, 100) to (103, 98) gives dx = 3 and dy = -2.
    gCurvesView.last = {x, y};
    if (DragCurvePoint(Curves(), gCurvesView.edit, dx, dy)) {
      Redraw(dialog);
      gToolDirty = 1;
    }
  }
  ShowReadouts(dialog, x, y);
}

// ---- Life ----------------------------------------------------------------------------------------------

void Init(HWND dialog) {
  gCurvesView = {};
  gCurvesView.dialog = dialog;
  // Zero would mean that handle 0 is being dragged, so clearing the structure is not enough.
  gCurvesView.edit.dragged = -1;
  gCurvesView.group = CurveGroupForMode(gSettings.scanMode);
  const ControlText texts[] = {{IDC_CURVE_INPUT_LABEL, IDS_CURVES_INPUT}, {IDC_CURVE_OUTPUT_LABEL, IDS_CURVES_OUTPUT}};
  SetToneToolTexts(dialog, texts, 2);
  PlaceControl(dialog, IDC_CURVE_BOX, kBoxControl.left, kBoxControl.top, kBoxControl.right - kBoxControl.left,
               kBoxControl.bottom - kBoxControl.top);
  PlaceControl(dialog, IDC_CURVE_GRADIENT, kBoxControl.left, kBoxControl.bottom + kGradientGap,
               kBoxControl.right - kBoxControl.left, kGradientHeight);
  CurvesState& c = Curves();
  // Saved before the box, type and channel are changed below, so Cancel restores the state from
  // before the dialog opened.
  gCurves.saved = c;
  // Both controls have been placed by now, so the rectangle read is the final one, and
  // LoadWorkingCurves gets the right box.
  c.box = ReadBox(dialog);
  c.type = c.groups[gCurvesView.group].type;
  LoadWorkingCurves(c, gCurvesView.group, gCurvesView.edit);
  if (CurrentImageKind() != kKindColour) c.channel = 0;
  ShowGammaControls(dialog, c.type == kCurveGamma);
  OpenToneTool(dialog, kToolCurves, IDS_CURVES_TITLE, gCurves.frame);
  BuildCurveTables(c, CurrentImageKind(), gCurvesView.tables);
  RebuildCurveHandles(c, gCurvesView.edit);
  // The point (-1, -1) stands for a pointer outside the box and blanks the readouts.
  ShowReadouts(dialog, -1, -1);
}

// The dialog can be closed by keyboard in the middle of a drag. Capture and confinement end here,
// or the pointer would stay locked to the box.
void Close(HWND dialog, INT_PTR result) {
  if (GetCapture() == dialog) ReleaseCapture();
  ClipCursor(nullptr);
  CloseToneTool(dialog, gCurves.frame, result);
  gCurvesView.dialog = nullptr;
}

// The line button stands for no type, so it looks pressed only while held down; the others also
// stay down while their type is current. Any other id is treated as the smooth button.
int TypeBitmap(int id, bool pressed) {
  const int32_t type = Curves().type;
  switch (id) {
    case IDC_CURVE_LINE: return pressed ? IDB_CURVE_LINE_DOWN : IDB_CURVE_LINE;
    case IDC_CURVE_SEGMENTS: return pressed || type == kCurveSegments ? IDB_CURVE_SEGMENTS_DOWN : IDB_CURVE_SEGMENTS;
    case IDC_CURVE_GAMMA: return pressed || type == kCurveGamma ? IDB_CURVE_GAMMA_DOWN : IDB_CURVE_GAMMA;
    default: return pressed || type == kCurveSmooth ? IDB_CURVES_DOWN : IDB_CURVES;
  }
}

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

using namespace hv;

extern "C" INT_PTR CALLBACK Curve(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      Init(dialog);
      return TRUE;
    case WM_TIMER:
      ToneToolTick(dialog, wParam, gCurves.frame);
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dialog, &ps);
      PaintToneThumbnails(dialog, gCurves.frame);
      if (dc) {
        DrawCurveArea(dc);
        DrawGradient(dialog, dc);
      }
      EndPaint(dialog, &ps);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType == ODT_BUTTON) {
        const bool pressed = (item->itemState & ODS_SELECTED) != 0;
        DrawBitmapButton(item, TypeBitmap(int(item->CtlID), pressed), false);
      } else {
        // Owner-drawn controls that are not buttons are the thumbnails.
        DrawToneThumbnail(dialog, int(item->CtlID), gCurves.frame);
      }
      return TRUE;
    }
    case WM_LBUTTONDOWN:
      // The cast to short keeps the sign: client coordinates can be negative while the mouse is
      // captured.
      ButtonDown(dialog, short(LOWORD(lParam)), short(HIWORD(lParam)));
      return TRUE;
    case WM_MOUSEMOVE:
      MouseMoved(dialog, short(LOWORD(lParam)), short(HIWORD(lParam)));
      return TRUE;
    case WM_LBUTTONUP:
      if (GetCapture() == dialog) ReleaseCapture();  // WM_CAPTURECHANGED ends the drag
      ButtonUp();
      return TRUE;
    case WM_CAPTURECHANGED:
      ButtonUp();
      return TRUE;
    case WM_HSCROLL: {
      if (reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, IDC_CURVE_GAMMA_SCROLL)) return FALSE;
      int32_t v = Curves().gamma[Channel()];
      if (ScrollValue(wParam, -100, 100, 10, &v)) {
        // Tables and drawing are left to GammaChanged, which runs when the box sends EN_CHANGE.
        Curves().gamma[Channel()] = v;
        WriteNumberBox(dialog, IDC_CURVE_GAMMA_EDIT, v);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case IDC_CURVE_GAMMA_EDIT:
          if (code == EN_CHANGE) GammaChanged(dialog);
          return TRUE;
        case IDC_TONE_DEFAULT:
        case IDC_CURVE_LINE:
          ResetGroup(dialog);
          return TRUE;
        case IDC_CURVE_SEGMENTS: SetType(dialog, kCurveSegments); return TRUE;
        case IDC_CURVE_SMOOTH: SetType(dialog, kCurveSmooth); return TRUE;
        case IDC_CURVE_GAMMA: SetType(dialog, kCurveGamma); return TRUE;
        case IDOK: {
          ReadNumberBox(dialog, IDC_CURVE_GAMMA_EDIT);
          // A refused gamma leaves the dialog open, with nothing stored in the group yet.
          if (!ValidateNumberField(dialog, IDC_CURVE_GAMMA_EDIT, -100, 100, ClampGamma)) return TRUE;
          CurvesState& c = Curves();
          c.box = ReadBox(dialog);
          StoreWorkingCurves(c, gCurvesView.group);
          // Init sets channel 0 for an image that is not colour; the earlier choice is put back so
          // that it outlasts this dialog.
          if (gCurvesView.group == kCurveGroupGray) c.channel = gCurves.saved.channel;
          Close(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          // Restored before Close, because ending a drag there rebuilds the tables from the
          // working curves.
          Curves() = gCurves.saved;
          Close(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}
