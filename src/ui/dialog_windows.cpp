// Group operations on the source's dialogs and the window placement rules.
#include "ui/dialog_windows.h"

#include <initializer_list>

#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "ui/window_placement.h"

namespace hv {

HWND PreviewDialog = nullptr, AutoScanDialog = nullptr, ManualScanDialog = nullptr;

int scanDialogWidth = 0;

void EnableSourceDialogs(BOOL enable) {
  for (HWND w : {AutoScanDialog, ManualScanDialog, PreviewDialog})
    if (w) EnableWindow(w, enable);
}

HWND CurrentScanDialog() {
  if (gSettings.automatic == kFormManual && ManualScanDialog) return ManualScanDialog;
  return AutoScanDialog ? AutoScanDialog : ManualScanDialog;
}

void PlaceWindow(HWND window, int rule) {
  RECT r;
  if (!window || !GetWindowRect(window, &r)) return;
  int w = r.right - r.left, h = r.bottom - r.top;
  WindowPosition p = PlacementFor(rule, ScreenWidth, ScreenHeight, w, h, scanDialogWidth);
  SetWindowPos(window, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace hv
