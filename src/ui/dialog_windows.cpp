// Group operations on the source's dialogs and the window placement rules.
#include "ui/dialog_windows.h"

#include <initializer_list>

#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "ui/window_placement.h"

namespace hv {

// Keeps the handles of the source's dialogs in one shared record and applies group operations,
// dialog choice, placement and control measurement to them. Null handles mark absent dialogs.
Dialogs gDialogs = {};


void EnableSourceDialogs(BOOL enable) {
  for (HWND w : {gDialogs.autoScan, gDialogs.manualScan, gDialogs.preview})
    if (w) EnableWindow(w, enable);
}

HWND CurrentScanDialog() {
  if (gSettings.automatic == kFormManual && gDialogs.manualScan) return gDialogs.manualScan;
  // Also the fallback when Manual is chosen but its dialog does not exist; the result is null when
  // neither does.
  return gDialogs.autoScan ? gDialogs.autoScan : gDialogs.manualScan;
}

void PlaceWindow(HWND window, int rule) {
  RECT r;
  if (!window || !GetWindowRect(window, &r)) return;
  int w = r.right - r.left, h = r.bottom - r.top;
  WindowPosition p = PlacementFor(rule, gEnvironment.screenWidth, gEnvironment.screenHeight, w, h, gDialogs.scanWidth);
  // SWP_NOSIZE makes the zero width and height ignored, and the stacking order and activation stay
  // as they are.
  SetWindowPos(window, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT ControlRect(HWND dialog, int id) {
  RECT r{};
  HWND control = dialog ? GetDlgItem(dialog, id) : nullptr;
  // The two corners are mapped as two points, from screen to client coordinates.
  if (control && GetWindowRect(control, &r)) MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  else r = RECT{};
  return r;
}

}  // namespace hv
