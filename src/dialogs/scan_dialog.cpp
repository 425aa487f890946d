// Setting: the one dialog procedure of the preview dialog and the Auto and Manual scan dialogs,
// a dispatcher: the preview's messages go to the preview pane and the area selection, the lists'
// to their rules (scan_list_controls), the push poll to the push conversation (push_scan_dialog);
// the scan dialogs' own buttons, the pair's placement and the handles' end are here. The scan
// dialogs edit the settings in place; Scan only tells the application, which then runs the scan
// in its transfer call.
#include "dialogs/scan_dialog.h"

#include <commctrl.h>

#include "adjust/adjustment_state.h"
#include "device/device_facts.h"
#include "device/device_replies.h"
#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "dialogs/area_selection.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/preview_pane.h"
#include "dialogs/push_scan_dialog.h"
#include "dialogs/scan_list_controls.h"
#include "dialogs/tool_dialog.h"
#include "discovery/io_type_dialog.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "settings/paper_table.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "twain/session.h"
#include "twain/user_interface.h"
#include "ui/dialog_windows.h"
#include "ui/fault_report.h"
#include "ui/message_box.h"
#include "ui/progress.h"
#include "ui/window_placement.h"

namespace hv {

ScanDialogState gScanDialog = {};

namespace {

constexpr DWORD kUnansweredScanMs = 5000;

constexpr ControlText kScanTexts[] = {
    {IDC_SCAN_PAPER_LABEL, IDS_LABEL_DOCUMENT_SIZE}, {IDC_SCAN_MODE_LABEL, IDS_LABEL_SCAN_MODE},
    {IDC_SCAN_RESOLUTION_LABEL, IDS_LABEL_RESOLUTION}, {IDC_SCAN_TYPE_LABEL, IDS_LABEL_SCAN_TYPE},
    {IDC_SCAN_DUPLEX_LABEL, IDS_LABEL_DUPLEX_SCANNING}, {IDC_SCAN_MODE_GROUP, IDS_LABEL_SCANNING_MODE},
    {IDC_SCAN_AUTO, IDS_RADIO_AUTO}, {IDC_SCAN_MANUAL, IDS_RADIO_MANUAL},
    {IDC_SCAN_IMAGE_SIZE_LABEL, IDS_LABEL_IMAGE_SIZE}, {IDC_SCAN_LAN_USB, IDS_BUTTON_LAN_USB},
    {IDC_SCAN_SCAN, IDS_BUTTON_SCAN}, {IDC_SCAN_ABOUT, IDS_BUTTON_ABOUT}, {IDCANCEL, IDS_BUTTON_CLOSE},
    {IDC_SCAN_DEFAULT, IDS_BUTTON_DEFAULT}, {IDC_SCAN_ROTATION_LABEL, IDS_LABEL_ROTATION},
};

bool IsScanDialog(HWND w) { return w && (w == gDialogs.autoScan || w == gDialogs.manualScan); }

// The controls of a scan dialog that need the device, disabled when none answered at the open
// (the preview's are disabled by InitPreviewDialog).
void ApplyNoDeviceRule(HWND dialog) {
  if (DeviceFound()) return;
  auto off = [dialog](int id) {
    if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
  };
  for (int id = IDC_SCAN_PAPER; id <= IDC_SCAN_MANUAL; ++id) off(id);
  off(IDC_SCAN_LAN_USB);
  off(IDC_SCAN_SCAN);
  if (dialog == gDialogs.manualScan) {
    off(IDC_SCAN_ROTATION);
    off(IDC_SCAN_DEFAULT);
    for (int id : kToolButtons) off(id);
  }
}

void InitScanDialog(HWND dialog) {
  const bool manual = gSettings.automatic == kFormManual;
  (manual ? gDialogs.manualScan : gDialogs.autoScan) = dialog;
  RECT r;
  GetWindowRect(dialog, &r);
  gDialogs.scanWidth = r.right - r.left;
  // The first scan dialog places the pair; the second one is moved to where the first stands.
  if (!(manual ? gDialogs.autoScan : gDialogs.manualScan)) {
    gScanDialog.scanDialogOrigin = {r.left, r.top};
    PlaceWindow(gDialogs.preview, kPlaceBesideScanDialog);
  }

  gAreaSelection.antsPhase = 0;
  gAdjust.curves.type = 0;
  DecodeHueSatBlock(gAdjust.hueSatBlock, gAdjust.hueSat);

  SetWindowTextA(dialog, gDevice.name);
  SetControlTexts(dialog, kScanTexts);
  // The colon after "Duplex Scanning" has no string of its own.
  if (HWND colon = GetDlgItem(dialog, IDC_SCAN_DUPLEX_COLON)) SetWindowTextA(colon, ":");
  if (gSession.settingsOnly) {
    char ok[32];
    if (LoadStringA(TextModule(), ids::kButtonSettingsOk, ok, int(sizeof ok)) > 0) SetDlgItemTextA(dialog, IDC_SCAN_SCAN, ok);
  }
  int papers[kPaperSizeCount - 1];
  for (int i = 0; i < kPaperSizeCount - 1; ++i) papers[i] = PaperSizeTable[size_t(i)].stringId;
  FillList(dialog, IDC_SCAN_PAPER, papers, gSettings.paperSize);
  constexpr int kTypes[] = {IDS_SCAN_TYPE_PULL, IDS_SCAN_TYPE_PUSH};
  constexpr int kDuplex[] = {IDS_DUPLEX_OFF, IDS_DUPLEX_ON};
  constexpr int kRotations[] = {IDS_ROTATION_NONE, IDS_ROTATION_RIGHT_90, IDS_ROTATION_LEFT_90};
  FillList(dialog, IDC_SCAN_TYPE, kTypes, gSettings.pushScan);
  FillList(dialog, IDC_SCAN_DUPLEX, kDuplex, gSettings.duplex);
  FillList(dialog, IDC_SCAN_ROTATION, kRotations, gSettings.rotation);
  CheckRadioButton(dialog, IDC_SCAN_AUTO, IDC_SCAN_MANUAL, gSettings.automatic == kFormManual ? IDC_SCAN_MANUAL : IDC_SCAN_AUTO);
  if (dialog == gDialogs.manualScan) {
    if (HWND b = GetDlgItem(dialog, IDC_TOOL_BRIGHTNESS_CONTRAST)) {
      GetWindowRect(b, &gScanDialog.toolButtonRect);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&gScanDialog.toolButtonRect), 2);
    }
    ApplyToolButtonRule();
  }
  ApplyNoDeviceRule(dialog);
  // Setting up needs no device: OK stays, whatever the device rule took.
  if (gSession.settingsOnly)
    if (HWND ok = GetDlgItem(dialog, IDC_SCAN_SCAN)) EnableWindow(ok, TRUE);
  ApplyLists(dialog, kListsOpened);
  if (!gDevice.duplexUnitFitted)
    for (int id : {IDC_SCAN_DUPLEX_LABEL, IDC_SCAN_DUPLEX_COLON, IDC_SCAN_DUPLEX})
      if (HWND c = GetDlgItem(dialog, id)) ShowWindow(c, SW_HIDE);
}

HWND CreateScanDialog(int templateId) {
  gScanDialog.creatingScanDialog = 1;
  return CreateDialogParamA(TextModule(), MAKEINTRESOURCEA(templateId), gDialogs.preview, Setting, 0);
}

void MoveTo(HWND w, POINT p) {
  SetWindowPos(w, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SwitchToAuto(HWND dialog) {
  if (gSettings.automatic != kFormManual) return;
  CheckRadioButton(dialog, IDC_SCAN_AUTO, IDC_SCAN_MANUAL, IDC_SCAN_AUTO);
  gSettings.automatic = kFormAuto;
  gSettings.rotation = 0;
  gSettings.sharp = 0;
  SendDlgItemMessageA(dialog, IDC_SCAN_ROTATION, CB_SETCURSEL, 0, 0);
  if (!gDialogs.autoScan) CreateScanDialog(ids::kDlgAutoScan);
  if (!gDialogs.autoScan) return;
  MoveTo(gDialogs.autoScan, gScanDialog.scanDialogOrigin);
  if (gDialogs.manualScan) CopySelections(gDialogs.manualScan, gDialogs.autoScan);
  ShowWindow(gDialogs.autoScan, SW_SHOW);
  if (gDialogs.manualScan) ShowWindow(gDialogs.manualScan, SW_HIDE);
  SetWindowTextA(gDialogs.autoScan, gDevice.name);
  RedrawPreviewImage();
  UpdateSizeReadout();
  CheckRadioButton(gDialogs.autoScan, IDC_SCAN_AUTO, IDC_SCAN_MANUAL, IDC_SCAN_AUTO);
  SetFocus(GetDlgItem(gDialogs.autoScan, IDC_SCAN_AUTO));
}

void SwitchToManual(HWND dialog) {
  if (gSettings.automatic == kFormManual) return;
  CheckRadioButton(dialog, IDC_SCAN_AUTO, IDC_SCAN_MANUAL, IDC_SCAN_MANUAL);
  gSettings.automatic = kFormManual;
  if (!gDialogs.manualScan) CreateScanDialog(ids::kDlgManualScan);
  if (!gDialogs.manualScan) return;
  MoveTo(gDialogs.manualScan, gScanDialog.scanDialogOrigin);
  ApplyToolButtonRule();
  if (gDialogs.autoScan) CopySelections(gDialogs.autoScan, gDialogs.manualScan);
  ShowWindow(gDialogs.manualScan, SW_SHOW);
  if (gDialogs.autoScan) ShowWindow(gDialogs.autoScan, SW_HIDE);
  SetWindowTextA(gDialogs.manualScan, gDevice.name);
  // What the Auto form computed is not the user's: Manual starts neutral.
  ResetAdjustmentTables(gAdjust);
  for (HueSatSet& s : gAdjust.hueSat) s = HueSatSet{0, 0, 0};
  gSettings.sharp = 0;
  gSettings.rotation = 0;
  InvalidateRect(gDialogs.manualScan, &gScanDialog.toolButtonRect, TRUE);
  RedrawPreviewImage();
  UpdateSizeReadout();
  CheckRadioButton(gDialogs.manualScan, IDC_SCAN_AUTO, IDC_SCAN_MANUAL, IDC_SCAN_MANUAL);
  SetFocus(GetDlgItem(gDialogs.manualScan, IDC_SCAN_MANUAL));
  RemoveToolTip();
}

void DefaultButton(HWND dialog) {
  ResetAdjustmentTables(gAdjust);
  for (HueSatSet& s : gAdjust.hueSat) s = HueSatSet{0, 0, 0};
  ResetAdjustmentMap(gAdjust);
  gSettings.sharp = 0;
  gSettings.rotation = 0;
  SendDlgItemMessageA(dialog, IDC_SCAN_ROTATION, CB_SETCURSEL, 0, 0);
  InvalidateRect(dialog, &gScanDialog.toolButtonRect, TRUE);
  RedrawPreviewImage();
  SetFocus(GetDlgItem(dialog, IDC_SCAN_MODE));
}

void CloseButton(HWND dialog) {
  if (gDialogs.preview && gScanDialog.previewTimer) KillTimer(gDialogs.preview, gScanDialog.previewTimer);
  gScanDialog.previewTimer = 0;
  if (gScanDialog.pollTimer) KillTimer(dialog, gScanDialog.pollTimer);
  NotifyApplication(MSG_CLOSEDSREQ);
}

void AboutButton(HWND dialog) {
  EnableSourceDialogs(FALSE);
  HWND about = CreateDialogParamA(TextModule(), MAKEINTRESOURCEA(ids::kDlgAbout), dialog, AboutDlg, 0);
  if (!about) {
    EnableSourceDialogs(TRUE);
    return;
  }
  ShowWindow(about, SW_SHOW);
}

void ScanCommand(HWND dialog, int id, int code) {
  const bool listChange = code == CBN_SELCHANGE;
  switch (id) {
    case IDC_SCAN_PAPER:
      if (!listChange) return;
      if (int row = SelectedRow(dialog, IDC_SCAN_PAPER); row >= 0 && row < kPaperSizeCount - 1) {
        gSettings.paperSize = row;
        gSettings.paperCode = PaperSizeTable[size_t(row)].paperCode;
        PaperToSelection(row);
      }
      UpdateSizeReadout();
      return;
    case IDC_SCAN_MODE:
      if (listChange) ModeChosen(dialog);
      return;
    case IDC_SCAN_RESOLUTION:
      if (listChange) ResolutionChosen(dialog);
      return;
    case IDC_SCAN_TYPE:
      if (listChange) gSettings.pushScan = SelectedRow(dialog, id) == 1 ? 1 : 0;
      return;
    case IDC_SCAN_DUPLEX:
      if (listChange) gSettings.duplex = SelectedRow(dialog, id) == 1 ? 1 : 0;
      return;
    case IDC_SCAN_ROTATION:
      if (listChange)
        if (int row = SelectedRow(dialog, id); row >= 0 && row <= 2) gSettings.rotation = row;
      return;
    case IDC_SCAN_AUTO:
      SwitchToAuto(dialog);
      return;
    case IDC_SCAN_MANUAL:
      SwitchToManual(dialog);
      return;
    case IDC_SCAN_LAN_USB:
      ShowIoTypeDialog(dialog);
      return;
    case IDC_SCAN_SCAN:
      ScanButton(dialog);
      return;
    case IDC_SCAN_ABOUT:
      AboutButton(dialog);
      return;
    case IDC_SCAN_DEFAULT:
      DefaultButton(dialog);
      return;
    case IDCANCEL:
      CloseButton(dialog);
      return;
    default:
      if (code == BN_CLICKED) OpenToolDialog(dialog, id);
      return;
  }
}

// The two windows move together: the scan dialog's right edge on the preview's left edge, tops
// level. Comparing with the stored positions stops them moving each other back and forth.
void Moved(HWND window) {
  RECT r;
  if (!GetWindowRect(window, &r)) return;
  const POINT at{r.left, r.top};
  if (window == gDialogs.preview) {
    if (at.x == gScanDialog.previewOrigin.x && at.y == gScanDialog.previewOrigin.y) return;
    gScanDialog.previewOrigin = at;
    if (gDialogs.scanWidth == 0) return;
    gScanDialog.scanDialogOrigin = {at.x - gDialogs.scanWidth, at.y};
    if (HWND scan = CurrentScanDialog()) MoveTo(scan, gScanDialog.scanDialogOrigin);
  } else if (window == CurrentScanDialog()) {
    if (at.x == gScanDialog.scanDialogOrigin.x && at.y == gScanDialog.scanDialogOrigin.y) return;
    gScanDialog.previewOrigin = {at.x + gDialogs.scanWidth, at.y};
    gScanDialog.scanDialogOrigin = at;
    if (gDialogs.preview) MoveTo(gDialogs.preview, gScanDialog.previewOrigin);
  }
}

void Raise(HWND w) {
  if (!w) return;
  ShowWindow(w, SW_SHOW);
  BringWindowToTop(w);
  UpdateWindow(w);
}

// The application was told a page is ready but has not begun its transfer: the dialogs come
// back so the user is not left without them.
void ReshowAfterUnansweredScan() {
  if (gScanJob.phase != kJobPrepared || GetTickCount() - gScanJob.preparedTick < kUnansweredScanMs) return;
  SetJobPhase(kJobIdle);
  Raise(CurrentScanDialog());
  Raise(gDialogs.preview);
}

void Destroyed(HWND window) {
  if (window == gDialogs.preview && gScanDialog.previewTimer) {
    KillTimer(window, gScanDialog.previewTimer);
    gScanDialog.previewTimer = 0;
  }
  if (gScanDialog.pollTimer) KillTimer(window, gScanDialog.pollTimer);
  if (window == gScanDialog.pollOwner) gScanDialog.pollOwner = nullptr;
  if (IsScanDialog(window) && gScanDialog.toolTip.tipWindow && GetParent(gScanDialog.toolTip.tipWindow) == window) {
    gScanDialog.toolTip.tipWindow = nullptr;
    gScanDialog.toolTip.tipIndex = -1;
    gScanDialog.toolTip.hovering = 0;
  }
  // No handle outlives its window.
  if (window == gDialogs.preview) gDialogs.preview = nullptr;
  if (window == gDialogs.autoScan) gDialogs.autoScan = nullptr;
  if (window == gDialogs.manualScan) gDialogs.manualScan = nullptr;
}

}  // namespace

// Scan: every device check before the application hears of a page, each failure with its
// message and the dialog left usable; the settings are saved first whatever follows.
void ScanButton(HWND dialog) {
  SaveSettings(false);
  // Settings only: OK keeps what the user set and tells the application; no device is asked.
  if (gSession.settingsOnly) {
    NotifyApplication(MSG_CLOSEDSOK);
    return;
  }
  gScanJob.prepared = 0;
  gScanJob.feederLoaded = 0;
  SetFocus(GetDlgItem(dialog, IDC_SCAN_SCAN));
  auto fail = [](int id, bool close) {
    if (close) CloseScanner();
    ShowMessage(GetActiveWindow(), id, nullptr);
  };
  if (gSettings.areaWidth < 10 || gSettings.areaLength < 10) return fail(ids::kScanAreaTooSmall, false);
  if (OpenScanner() == kScannerUnreachable) return fail(ids::kScannerNotReady, true);
  if (ScanStatus status = QueryDeviceState(); status != StatusOk) return fail(StatusMessageId(status), true);

  if (gSettings.pushScan == 1 && gScanJob.pushWaiting == 0) return StartPushWait(dialog);

  DeviceCondition condition{};
  if (ScanStatus status = QueryDeviceCondition(gSettings.duplex != 0, &condition); status != StatusOk)
    return fail(StatusMessageId(status), true);
  gScanJob.feederLoaded = condition.feederLoaded ? 1 : 0;
  if (gSettings.xResolution == 0 || gSettings.yResolution == 0) return fail(ids::kNoScanningData, true);
  ShowBusyWindow(dialog);
  NotifyApplication(MSG_XFERREADY);
}

}  // namespace hv

using namespace hv;

extern "C" INT_PTR CALLBACK Setting(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (gScanDialog.creatingScanDialog == 0) InitPreviewDialog(window);
      else InitScanDialog(window);
      return 1;
    case WM_COMMAND:
      if (IsScanDialog(window)) ScanCommand(window, LOWORD(wParam), HIWORD(wParam));
      // The preview's close box (and Esc): it has no Close button of its own, but closing it
      // ends the session's dialogs as the scan dialog's Close does.
      else if (window == gDialogs.preview && LOWORD(wParam) == IDCANCEL) CloseButton(window);
      else if (window == gDialogs.preview) PreviewPaneCommand(window, LOWORD(wParam), HIWORD(wParam));
      return 1;
    case WM_TIMER:
      if (wParam == gScanDialog.pollTimer && gScanDialog.pollTimer) PushPollTick(window);
      else if (window == gDialogs.preview && wParam == gScanDialog.previewTimer) PreviewTick();
      return 1;
    case WM_MOVE:
      Moved(window);
      return 1;
    case WM_PAINT:
      if (window != gDialogs.preview) return 0;
      PaintPreview(window);
      return 1;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED: {
      const bool realised = PreviewPaletteMessage(window, message, wParam);
      if (message == WM_QUERYNEWPALETTE) SetWindowLongPtrA(window, DWLP_MSGRESULT, realised ? TRUE : FALSE);
      return realised ? 1 : 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_NCMOUSEMOVE:
    case WM_CAPTURECHANGED:
      return SelectionMouseMessage(window, message, wParam, lParam) ? 1 : 0;
    case WM_SETCURSOR:
      // Over the preview's own client area the selection's mouse steps choose the cursor, and
      // the system must not put the class's back; over a control or a scan dialog the system's
      // cursor returns (the arrow, the edit box's beam).
      if (window == gDialogs.preview && HWND(wParam) == window && LOWORD(lParam) == HTCLIENT) {
        SetWindowLongPtrA(window, DWLP_MSGRESULT, TRUE);
        return 1;
      }
      return 0;
    case WM_POWER:
      return 1;
    case WM_DRAWITEM:
      if (IsScanDialog(window) && DrawToolTip(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return 1;
      if (DeviceFound() && IsScanDialog(window))
        return DrawToolButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) ? 1 : 0;
      return 0;
    case WM_DESTROY:
      Destroyed(window);
      return 1;
    default:
      ReshowAfterUnansweredScan();
      return 0;
  }
}
