// The scan dialogs' Scan Mode and Resolution lists and tool buttons under the list rules.
#include "dialogs/scan_list_controls.h"

#include <span>

#include "dialogs/dialog_texts.h"
#include "dialogs/preview_pane.h"
#include "dialogs/scan_dialog.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "twain/capability.h"
#include "ui/dialog_windows.h"

namespace hv {

namespace {

AllowedTypes Allowed() { return AllowedFromSlots(gCapability.allowedPixelTypes); }

// The settings' derived fields after the dialog changed a mode or resolution.
void DeriveModeAndResolution() {
  gSettings.scanModeIndex = gSettings.scanMode == 5 ? 3 : gSettings.scanMode;
  gSettings.resolutionIndex = RowOfResolution(gSettings.resolution);
  gSettings.xResolution = gSettings.yResolution = gSettings.resolution;
}

// Shows the coupled Scan Mode and Resolution lists of one scan dialog.
void ShowLists(HWND dialog, const ScanLists& l) {
  FillList(dialog, IDC_SCAN_MODE, std::span<const int>(l.modeIds, size_t(l.modeCount)), l.modeRow);
  constexpr int kResolutions[] = {IDS_RESOLUTION_150, IDS_RESOLUTION_300, IDS_RESOLUTION_600};
  FillList(dialog, IDC_SCAN_RESOLUTION, std::span<const int>(kResolutions, size_t(l.resolutionCount)),
           l.resolutionRow);
}

}  // namespace

void ApplyLists(HWND dialog, ListEvent event) {
  ScanLists l = CoupleScanLists(event, gSettings.scanMode, gSettings.resolution, Allowed());
  DeriveModeAndResolution();
  ShowLists(dialog, l);
}

void ApplyToolButtonRule() {
  if (!gDialogs.manualScan) return;
  const int shown = VisibleToolButtons(gSettings.scanMode, Allowed());
  for (int i = 0; i < 6; ++i)
    if (HWND b = GetDlgItem(gDialogs.manualScan, kToolButtons[i])) ShowWindow(b, i < shown ? SW_SHOW : SW_HIDE);
}

void ModeChosen(HWND dialog) {
  const int row = SelectedRow(dialog, IDC_SCAN_MODE);
  char text[128] = "";
  SendDlgItemMessageA(dialog, IDC_SCAN_MODE, CB_GETLBTEXT, WPARAM(row), reinterpret_cast<LPARAM>(text));
  // Found by name: the list's rows are not the mode numbers when a type is not allowed.
  for (int id = IDS_MODE_FULL_COLOR; id <= IDS_MODE_TEXT; ++id) {
    char name[128] = "";
    if (LoadStringA(TextModule(), UINT(id), name, int(sizeof name)) > 0 && lstrcmpA(name, text) == 0)
      gSettings.scanMode = ModeOfEntry(id);
  }
  ApplyLists(dialog, kModeChosen);
  ApplyToolButtonRule();
  UpdateSizeReadout();
  RedrawPreviewImage();
  RemoveToolTip();
}

void ResolutionChosen(HWND dialog) {
  gSettings.resolution = ResolutionOfRow(SelectedRow(dialog, IDC_SCAN_RESOLUTION));
  ApplyLists(dialog, kResolutionChosen);
  UpdateSizeReadout();
}

void CopySelections(HWND from, HWND to) {
  for (int id : {IDC_SCAN_PAPER, IDC_SCAN_MODE, IDC_SCAN_RESOLUTION})
    SendDlgItemMessageA(to, id, CB_SETCURSEL, WPARAM(SelectedRow(from, id)), 0);
}

}  // namespace hv
