// The owner-drawn tool buttons of the Manual scan dialog, their tooltips after 600 ms of
// hovering, and the mouse hook that tells the tooltips a button is held.
#include <windows.h>

#include "resources/string_ids.h"
#include "settings/environment.h"
#include "twain/session.h"
#include "twain/user_interface.h"
#include "ui/gdi_guards.h"
#include "dialogs/scan_dialog.h"

namespace hv {


namespace {

constexpr DWORD kHoverMs = 600;

struct ToolRow {
  int control;
  int tip;
  int bitmap;  // the pressed form is the next id
};
constexpr ToolRow kTools[] = {
    {IDC_TOOL_BRIGHTNESS_CONTRAST, IDS_TIP_BRIGHTNESS_CONTRAST, IDB_BRIGHTNESS_CONTRAST},
    {IDC_TOOL_SHARP, IDS_TIP_SHARP, IDB_SHARP},
    {IDC_TOOL_CURVES, IDS_TIP_CURVES, IDB_CURVES},
    {IDC_TOOL_LEVELS, IDS_TIP_LEVELS, IDB_LEVELS},
    {IDC_TOOL_COLOR_BALANCE, IDS_TIP_COLOR_BALANCE, IDB_COLOR_BALANCE},
    {IDC_TOOL_HUE_SATURATION, IDS_TIP_HUE_SATURATION, IDB_HUE_SATURATION},
};

HFONT TipFont() {
  return CreateFontA(14, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DWORD(CharsetForCodePage()),
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                     DialogFaceName());
}

// Opens the tip window at p (the scan dialog's client coordinates). It is an owner-drawn static
// holding its text: the scan dialog paints it at every repaint (DrawToolTip).
void OpenTip(HWND scan, POINT p, const char* text) {
  GdiObject font(TipFont());
  SIZE extent{0, 0};
  {
    WindowDc dc(scan);
    if (!dc.dc) return;
    SelectGuard f(dc.dc, font.object);
    GetTextExtentPoint32A(dc.dc, text, lstrlenA(text), &extent);
  }
  const int width = extent.cx + 3, height = extent.cy + 3;
  RECT wr;
  GetWindowRect(scan, &wr);
  if (wr.right - wr.left - 2 < width + p.x + 8) p.x -= width + 8;
  gScanDialog.toolTip.tipWindow = CreateWindowExA(WS_EX_TOPMOST, "STATIC", text,
                                      WS_CHILD | WS_VISIBLE | WS_BORDER | SS_OWNERDRAW | SS_NOPREFIX,
                                      p.x + 8, p.y + 18, width, height, scan, nullptr,
                                      gEnvironment.sourceModule, nullptr);
  if (!gScanDialog.toolTip.tipWindow) return;
  UpdateWindow(gScanDialog.toolTip.tipWindow);
  ValidateRect(scan, nullptr);
}

// A left button press the hook did not see end (a Space press of a tool button) holds no
// tooltip back once the button is drawn released.
bool LeftButtonDown() { return (GetKeyState(VK_LBUTTON) & 0x8000) != 0; }

}  // namespace

void RemoveToolTip() {
  if (gScanDialog.toolTip.tipWindow) DestroyWindow(gScanDialog.toolTip.tipWindow);
  gScanDialog.toolTip.tipWindow = nullptr;
  gScanDialog.toolTip.tipIndex = -1;
  gScanDialog.toolTip.hovering = 0;
}

void TrackToolTip(HWND scan) {
  const HWND active = GetActiveWindow();
  const bool ours = active && (active == gDialogs.manualScan || active == gDialogs.autoScan || active == gDialogs.preview);
  if (!gScanDialog.toolTip.mouseHeld && ours && scan) {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(scan, &p);
    for (int r = 0; r < 6; ++r) {
      HWND button = GetDlgItem(scan, kTools[r].control);
      if (!button || !IsWindowVisible(button)) continue;
      RECT br;
      GetWindowRect(button, &br);
      MapWindowPoints(nullptr, scan, reinterpret_cast<POINT*>(&br), 2);
      if (!PtInRect(&br, p)) continue;
      if (r != gScanDialog.toolTip.tipIndex) gScanDialog.toolTip.hovering = 0;
      else if (gScanDialog.toolTip.tipWindow) return;
      const int wasHovering = gScanDialog.toolTip.hovering;
      RemoveToolTip();
      gScanDialog.toolTip.tipIndex = r;
      if (!wasHovering) gScanDialog.toolTip.hoverStart = GetTickCount();
      gScanDialog.toolTip.hovering = 1;
      if (GetTickCount() - gScanDialog.toolTip.hoverStart < kHoverMs) return;
      char text[64] = "";
      LoadStringA(TextModule(), UINT(kTools[r].tip), text, int(sizeof text));
      OpenTip(scan, p, text);
      return;
    }
  }
  if (gScanDialog.toolTip.tipIndex != -1 && gScanDialog.toolTip.tipWindow) RemoveToolTip();
}

bool DrawToolButton(const DRAWITEMSTRUCT* item) {
  if (!item || item->CtlType != ODT_BUTTON) return false;
  const ToolRow* row = nullptr;
  for (const ToolRow& t : kTools)
    if (int(item->CtlID) == t.control) row = &t;
  if (!row) return false;
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  if (pressed) {
    gScanDialog.toolTip.mouseHeld = 1;
    RemoveToolTip();
  } else if (!LeftButtonDown()) {
    gScanDialog.toolTip.mouseHeld = 0;
  }
  DrawBitmapButton(item, row->bitmap, pressed);
  // The keyboard's focus, as push buttons show it (unless the system hides focus cues).
  if ((item->itemState & ODS_FOCUS) && !(item->itemState & ODS_NOFOCUSRECT)) {
    RECT focus = item->rcItem;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(item->hDC, &focus);
  }
  return true;
}

bool DrawToolTip(const DRAWITEMSTRUCT* item) {
  if (!item || item->CtlType != ODT_STATIC || !gScanDialog.toolTip.tipWindow || item->hwndItem != gScanDialog.toolTip.tipWindow)
    return false;
  char text[64] = "";
  GetWindowTextA(item->hwndItem, text, int(sizeof text));
  RECT client = item->rcItem;
  FillRect(item->hDC, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  GdiObject font(TipFont());
  SelectGuard f(item->hDC, font.object);
  SetBkColor(item->hDC, RGB(255, 255, 0));
  SetTextColor(item->hDC, RGB(0, 0, 0));
  SetTextAlign(item->hDC, TA_CENTER);
  RECT inner = client;
  InflateRect(&inner, -1, -1);
  ExtTextOutA(item->hDC, (client.left + client.right) / 2, client.top + 1, ETO_OPAQUE | ETO_CLIPPED, &inner, text,
              UINT(lstrlenA(text)), nullptr);
  return true;
}

// The face colours the button bitmaps are drawn with (resources/gen_bitmaps.py), raised and
// pressed.
constexpr COLORREF kBitmapFace = RGB(212, 208, 200), kBitmapFaceDown = RGB(176, 172, 166);

void DrawBitmapButton(const DRAWITEMSTRUCT* item, int bitmapId, bool down) {
  const RECT& rc = item->rcItem;
  // On a display of 256 colours or fewer the bitmaps' face is none of the system palette's
  // colours and would show as its nearest one (money green): there the face is the dialog's own
  // face brush, and the bitmap is drawn over it without its face.
  const bool paletteDisplay = (GetDeviceCaps(item->hDC, RASTERCAPS) & RC_PALETTE) != 0;
  const char* name = MAKEINTRESOURCEA(bitmapId + (down ? 1 : 0));
  GdiObject bitmap(paletteDisplay ? LoadImageA(TextModule(), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)
                                  : LoadBitmapA(TextModule(), name));
  if (!bitmap.object) {
    RECT r = rc;
    DrawFrameControl(item->hDC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
    return;
  }
  BITMAP info{};
  GetObjectA(bitmap.object, sizeof info, &info);
  MemoryDc memory(item->hDC);
  if (!memory.dc) return;
  SelectGuard b(memory.dc, bitmap.object);
  SetStretchBltMode(item->hDC, COLORONCOLOR);
  if (paletteDisplay) {
    FillRect(item->hDC, &rc, GetSysColorBrush(COLOR_BTNFACE));
    GdiTransparentBlt(item->hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, memory.dc, 0, 0,
                      info.bmWidth, info.bmHeight, down ? kBitmapFaceDown : kBitmapFace);
    return;
  }
  StretchBlt(item->hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, memory.dc, 0, 0,
             info.bmWidth, info.bmHeight, SRCCOPY);
}

}  // namespace hv

using namespace hv;

extern "C" LRESULT CALLBACK MouseFilter(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && (wParam == WM_LBUTTONDOWN || wParam == WM_LBUTTONUP)) {
    gScanDialog.toolTip.mouseHeld = wParam == WM_LBUTTONDOWN ? 1 : 0;
    if (gScanDialog.toolTip.tipIndex != -1 && gScanDialog.toolTip.tipWindow) RemoveToolTip();
  }
  return CallNextHookEx(gScanDialog.mouseHook, code, wParam, lParam);
}
