// The scan area over the preview image: the outline drawn pixel by pixel through the line
// walker and taken away again, the ants on the preview's timer, the cursors, and the mouse
// steps of dialogs/selection_geometry applied to the preview dialog.
#include "dialogs/area_selection.h"

#include "device/device_facts.h"
#include "resources/resource.h"
#include "settings/environment.h"
#include "settings/paper_table.h"
#include "settings/scan_settings.h"
#include "ui/dialog_windows.h"
#include "ui/gdi_guards.h"
#include "dialogs/preview_pane.h"
#include "dialogs/scan_dialog.h"

namespace hv {

AreaSelectionState gAreaSelection = {};

namespace {

// What lay under the outline, in the order the walk covered it; restored backwards, so a pixel
// the walk passed twice gets back what it showed before the first pass.
struct CoveredPixel {
  int32_t x, y;
  COLORREF colour;
};
constexpr size_t kCoveredCapacity = 16384;  // far beyond the perimeter of any frame a dialog holds
CoveredPixel covered[kCoveredCapacity];
size_t coveredCount = 0;
bool outlineShown = false;

// One walk of the outline, handed to the line walker's callbacks.
struct OutlineWalk {
  HDC dc;
  bool keepCovered;  // this walk lays the outline on a clean image: keep what it covers
};

void PlotOutlinePixel(int x, int y, LPARAM data, bool marching) {
  OutlineWalk* walk = reinterpret_cast<OutlineWalk*>(data);
  if (!walk || !walk->dc) return;
  const bool black = NextAntsPixel(gAreaSelection, marching);
  if (walk->keepCovered) {
    // A pixel that could not be kept is not drawn either: the erase leaves nothing behind.
    if (coveredCount == kCoveredCapacity) return;
    covered[coveredCount++] = {x, y, GetPixel(walk->dc, x, y)};
  }
  SetPixel(walk->dc, x, y, black ? RGB(0, 0, 0) : RGB(255, 255, 255));
}

void WalkOutline(bool marching) {
  if (!gDialogs.preview || !FrameUsable(gAreaSelection.imageFrame)) return;
  WindowDc dc(gDialogs.preview);
  if (!dc.dc) return;
  OutlineWalk walk{dc.dc, !outlineShown};
  if (walk.keepCovered) coveredCount = 0;
  for (const OutlineSegment& s : OutlineSegments(gAreaSelection.selection)) {
    if (s.restartMask) gAreaSelection.antsMask = 128;
    LineDDA(s.x0, s.y0, s.x1, s.y1, marching ? LineFunc : LineProc, reinterpret_cast<LPARAM>(&walk));
  }
  outlineShown = true;
}

HCURSOR SystemCursor(int id) { return LoadCursorA(nullptr, MAKEINTRESOURCEA(id)); }

void ShowCursorShape(SelectionCursor c) {
  HCURSOR shape = nullptr;
  switch (c) {
    case kCursorKeep: return;
    case kCursorMoveCross: shape = gEnvironment.areaCursors[0]; break;
    case kCursorOpenHand: shape = gEnvironment.areaCursors[1]; break;
    case kCursorGrabHand: shape = gEnvironment.areaCursors[2]; break;
    case kCursorArrow: shape = gEnvironment.arrowCursor; break;
    case kCursorSizeWE: shape = SystemCursor(32644); break;    // IDC_SIZEWE
    case kCursorSizeNS: shape = SystemCursor(32645); break;    // IDC_SIZENS
    case kCursorSizeNWSE: shape = SystemCursor(32642); break;  // IDC_SIZENWSE
    case kCursorSizeNESW: shape = SystemCursor(32643); break;  // IDC_SIZENESW
  }
  // A cursor that did not load must not leave the pointer invisible.
  if (!shape) shape = gEnvironment.arrowCursor ? gEnvironment.arrowCursor : SystemCursor(32512);
  SetCursor(shape);
}

bool IsSourceDialog(HWND w) {
  return w && (w == gDialogs.preview || w == gDialogs.autoScan || w == gDialogs.manualScan);
}

bool EditingApplies() { return gSettings.paperSize == kPaperSizeCustom && DeviceFound(); }

// Client coordinates of a mouse message: signed, the pointer may be left of or above the client
// area while the mouse is captured.
POINT MessagePoint(LPARAM lParam) { return {short(LOWORD(lParam)), short(HIWORD(lParam))}; }

void ConfineToFrame(HWND preview) {
  RECT r;
  HWND frame = GetDlgItem(preview, IDC_PREVIEW_FRAME);
  if (frame && GetWindowRect(frame, &r)) ClipCursor(&r);
}

void ButtonDown(HWND preview, POINT p) {
  SelectionState& s = gAreaSelection;
  const PressKind kind = ClassifyPress(s, p.x, p.y);
  if (kind == kPressNew) EraseSelection();
  const SelectionCursor cursor = BeginPress(s, kind, p.x, p.y);
  if (kind == kPressNone) return;
  if (kind == kPressNew) DrawSelection();
  ShowCursorShape(cursor);
  StopPreviewTimer();
  // The release comes back here even when the system does not hold the pointer in the frame.
  SetCapture(preview);
  ConfineToFrame(preview);
  UpdateSizeReadout();
}

void PointerMoved(HWND preview, POINT p) {
  SelectionState& s = gAreaSelection;
  if (!s.buttonDown) {
    ShowCursorShape(HoverAt(s, p.x, p.y));
    return;
  }
  if (s.moving) {
    POINT at;
    if (!GetCursorPos(&at) || !ScreenToClient(preview, &at)) return;
    EraseSelection();
    MoveStep(s, at.x, at.y);
    DrawSelection();
    return;
  }
  if (!s.dragging) return;
  EraseSelection();
  const SelectionCursor cursor = ResizeStep(s, p.x, p.y);
  DrawSelection();
  ShowCursorShape(cursor);
  UpdateSizeReadout();
}

void ButtonUp(POINT p) {
  SelectionState& s = gAreaSelection;
  if (s.dragging) {
    EraseSelection();
    ReleaseSelection(s);
    DrawSelection();
    UpdateSizeReadout();
    StartPreviewTimer();
  }
  ClipCursor(nullptr);
  const bool held = s.buttonDown && GetCapture() == gDialogs.preview;
  // Ended before the capture goes: the capture change that sends finds no drag to end.
  EndPress(s);
  if (held) ReleaseCapture();
  ShowCursorShape(HoverAt(s, p.x, p.y));
}

void DoubleClick(POINT p) {
  SelectionState& s = gAreaSelection;
  if (!FrameUsable(s.selectionBounds) || !InsideRect(s.selectionBounds, p.x, p.y)) return;
  EraseSelection();
  SelectWholeFrame(s, p.x, p.y);
  DrawSelection();
  UpdateSizeReadout();
}

}  // namespace

void ReadImageFrame(HWND preview) {
  const RECT r = ControlRect(preview, IDC_PREVIEW_FRAME);
  SetImageFrame(gAreaSelection, SelectionRect{r.left, r.top, r.right, r.bottom});
  // The first move over the preview sets a cursor wherever it lands.
  gAreaSelection.hoverState = kHoverOutside;
  gAreaSelection.buttonDown = gAreaSelection.dragging = gAreaSelection.moving = false;
  // The preview is new: nothing of an earlier one's outline is on its screen.
  coveredCount = 0;
  outlineShown = false;
}

void AreaToSelection() { SelectionFromArea(gAreaSelection, gSettings); }

void SelectionToArea() { AreaFromSelection(gAreaSelection, gSettings); }

void PaperToSelection(int paperIndex) {
  if (paperIndex < 0 || paperIndex >= kPaperSizeCustom) return;
  StopPreviewTimer();
  EraseSelection();
  const PaperSize& paper = PaperSizeTable[size_t(paperIndex)];
  SelectionFromPaper(gAreaSelection, paper.widthHundredths, paper.lengthHundredths);
  UpdateSizeReadout();
  StartPreviewTimer();
  // Repainted at once rather than invalidated: the frame lies wholly under the preview's two
  // static controls, whose own repaint would take the preview's update region under them, so
  // the preview would never paint its image over them again.
  RedrawPreviewImage();
}

void ResetSelectionBounds() { gAreaSelection.selectionBounds = gAreaSelection.imageFrame; }

void DrawSelection() {
  outlineShown = false;
  WalkOutline(false);
}

void AnimateSelection() {
  WalkOutline(true);
  AdvanceAnts(gAreaSelection);
}

void EraseSelection() {
  if (outlineShown && gDialogs.preview) {
    WindowDc dc(gDialogs.preview);
    if (dc.dc)
      for (size_t i = coveredCount; i-- > 0;) SetPixel(dc.dc, covered[i].x, covered[i].y, covered[i].colour);
  }
  coveredCount = 0;
  outlineShown = false;
}

bool SelectionMouseMessage(HWND window, UINT message, WPARAM, LPARAM lParam) {
  SelectionState& s = gAreaSelection;
  if (message == WM_NCMOUSEMOVE) {
    if (IsSourceDialog(window)) {
      ShowCursorShape(kCursorArrow);
      s.hoverState = kHoverOutside;
    }
    return false;  // the frame and its buttons still hear the pointer
  }
  // Another window took the mouse during a drag (or the preview goes): the drag ends where the
  // pointer is, so the cursor is not left held in the frame and the ants run again.
  if (message == WM_CAPTURECHANGED) {
    if (window == gDialogs.preview && s.buttonDown && HWND(lParam) != window) {
      POINT at{};
      GetCursorPos(&at);
      ScreenToClient(window, &at);
      ButtonUp(at);
    }
    return false;
  }
  if (window != gDialogs.preview) {
    if (!IsSourceDialog(window) || message != WM_MOUSEMOVE || !EditingApplies()) return false;
    ShowCursorShape(kCursorArrow);
    s.hoverState = kHoverOutside;
    return true;
  }
  if (!EditingApplies()) return true;
  const POINT p = MessagePoint(lParam);
  switch (message) {
    case WM_MOUSEMOVE:
      PointerMoved(window, p);
      return true;
    case WM_LBUTTONDOWN:
      ButtonDown(window, p);
      return s.dragging;
    case WM_LBUTTONUP:
      ButtonUp(p);
      return true;
    case WM_LBUTTONDBLCLK:
      DoubleClick(p);
      return true;
    default:
      return false;
  }
}

}  // namespace hv

extern "C" void CALLBACK LineProc(int x, int y, LPARAM data) { hv::PlotOutlinePixel(x, y, data, false); }
extern "C" void CALLBACK LineFunc(int x, int y, LPARAM data) { hv::PlotOutlinePixel(x, y, data, true); }
