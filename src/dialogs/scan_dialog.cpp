// Setting: the one dialog procedure of the preview dialog and the Auto and Manual scan dialogs.
// The scan dialogs edit the settings in place; Scan only tells the application, which then runs
// the scan in its transfer call.
#include "dialogs/scan_dialog.h"

#include <commctrl.h>

#include <span>

#include "adjust/adjustment_state.h"
#include "device/device_replies.h"
#include "device/scan_job.h"
#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "discovery/io_type_dialog.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "settings/paper_table.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "twain/capability.h"
#include "device/device_facts.h"
#include "twain/session.h"
#include "twain/user_interface.h"
#include "dialogs/area_selection.h"
#include "ui/dialog_windows.h"
#include "ui/fault_report.h"
#include "ui/message_box.h"
#include "dialogs/preview_pane.h"
#include "ui/progress.h"
#include "dialogs/scan_lists.h"
#include "dialogs/tool_dialog.h"
#include "ui/window_placement.h"

namespace hv {

ScanDialogState gScanDialog = {};

namespace {

constexpr UINT kPreviewTickMs = 100, kPollTickMs = 1000;
constexpr DWORD kUnansweredScanMs = 5000;

struct ControlText {
  int control;
  int text;
};

constexpr ControlText kScanTexts[] = {
    {IDC_SCAN_PAPER_LABEL, IDS_LABEL_DOCUMENT_SIZE}, {IDC_SCAN_MODE_LABEL, IDS_LABEL_SCAN_MODE},
    {IDC_SCAN_RESOLUTION_LABEL, IDS_LABEL_RESOLUTION}, {IDC_SCAN_TYPE_LABEL, IDS_LABEL_SCAN_TYPE},
    {IDC_SCAN_DUPLEX_LABEL, IDS_LABEL_DUPLEX_SCANNING}, {IDC_SCAN_MODE_GROUP, IDS_LABEL_SCANNING_MODE},
    {IDC_SCAN_AUTO, IDS_RADIO_AUTO}, {IDC_SCAN_MANUAL, IDS_RADIO_MANUAL},
    {IDC_SCAN_IMAGE_SIZE_LABEL, IDS_LABEL_IMAGE_SIZE}, {IDC_SCAN_LAN_USB, IDS_BUTTON_LAN_USB},
    {IDC_SCAN_SCAN, IDS_BUTTON_SCAN}, {IDC_SCAN_ABOUT, IDS_BUTTON_ABOUT}, {IDCANCEL, IDS_BUTTON_CLOSE},
    {IDC_SCAN_DEFAULT, IDS_BUTTON_DEFAULT}, {IDC_SCAN_ROTATION_LABEL, IDS_LABEL_ROTATION},
};

constexpr ControlText kPreviewTexts[] = {
    {IDC_PREVIEW_WIDTH_LABEL, IDS_LABEL_WIDTH}, {IDC_PREVIEW_HEIGHT_LABEL, IDS_LABEL_HEIGHT},
    {IDC_PREVIEW_PRESCAN, IDS_BUTTON_PRESCAN}, {IDC_PREVIEW_HELP, IDS_BUTTON_HELP},
    {IDC_PREVIEW_CLEAR, IDS_BUTTON_CLEAR},
};

constexpr int kToolButtons[] = {IDC_TOOL_BRIGHTNESS_CONTRAST, IDC_TOOL_SHARP, IDC_TOOL_CURVES,
                                IDC_TOOL_LEVELS, IDC_TOOL_COLOR_BALANCE, IDC_TOOL_HUE_SATURATION};

bool IsScanDialog(HWND w) { return w && (w == gDialogs.autoScan || w == gDialogs.manualScan); }
bool IsSourceDialog(HWND w) { return w && (w == gDialogs.preview || IsScanDialog(w)); }

void SetTexts(HWND dialog, std::span<const ControlText> texts) {
  for (const ControlText& t : texts) {
    HWND control = GetDlgItem(dialog, t.control);
    if (!control) continue;
    char text[128];
    if (LoadStringA(TextModule(), UINT(t.text), text, int(sizeof text)) > 0) SetWindowTextA(control, text);
  }
}

void FillList(HWND dialog, int control, std::span<const int> textIds, int selected) {
  HWND list = GetDlgItem(dialog, control);
  if (!list) return;
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  for (int id : textIds) {
    char text[128] = "";
    LoadStringA(TextModule(), UINT(id), text, int(sizeof text));
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendMessageA(list, CB_SETCURSEL, WPARAM(selected), 0);
}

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

void ApplyNoDeviceRule(HWND dialog) {
  if (DeviceFound()) return;
  auto off = [dialog](int id) {
    if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
  };
  if (dialog == gDialogs.preview) {
    for (int id : {IDC_PREVIEW_PRESCAN, IDC_PREVIEW_HELP, IDC_PREVIEW_UNIT}) off(id);
    return;
  }
  for (int id = IDC_SCAN_PAPER; id <= IDC_SCAN_MANUAL; ++id) off(id);
  off(IDC_SCAN_LAN_USB);
  off(IDC_SCAN_SCAN);
  if (dialog == gDialogs.manualScan) {
    off(IDC_SCAN_ROTATION);
    off(IDC_SCAN_DEFAULT);
    for (int id : kToolButtons) off(id);
  }
}

// The first timer id from 1 to 15 that the system accepts on the window, 0 when none.
UINT_PTR StartTimer(HWND window, UINT_PTR first, UINT periodMs) {
  for (UINT_PTR id = first; id <= 15; ++id)
    if (SetTimer(window, id, periodMs, nullptr)) return id;
  return 0;
}

}  // namespace

void StopPreviewTimer() {
  if (gDialogs.preview && gScanDialog.previewTimer) KillTimer(gDialogs.preview, gScanDialog.previewTimer);
  gScanDialog.previewTimer = 0;
}

void StartPreviewTimer() {
  if (!gDialogs.preview || gScanDialog.previewTimer) return;
  // The poll timer lives on the same window: its id is not free.
  for (UINT_PTR id = 1; id <= 15; ++id)
    if (id != gScanDialog.pollTimer && SetTimer(gDialogs.preview, id, kPreviewTickMs, nullptr)) {
      gScanDialog.previewTimer = id;
      return;
    }
}

namespace {

void InitPreview(HWND dialog) {
  ShowWindow(dialog, SW_HIDE);
  gDialogs.preview = dialog;
  SetWindowTextA(dialog, kMessageCaption);
  gAreaSelection.antsPhase = 0;
  ReadImageFrame(dialog);
  AreaToSelection();
  SetTexts(dialog, kPreviewTexts);
  constexpr int kUnits[] = {IDS_UNIT_INCH, IDS_UNIT_CENTIMETRE, IDS_UNIT_PIXEL};
  const int unit = gSettings.unit >= 0 && gSettings.unit <= 2 ? gSettings.unit : 0;
  FillList(dialog, IDC_PREVIEW_UNIT, kUnits, unit);
  InitPreviewPane(dialog);
  ApplyNoDeviceRule(dialog);
  RECT r;
  GetWindowRect(dialog, &r);
  gScanDialog.previewOrigin = {r.left, r.top};
  gScanDialog.previewTimer = StartTimer(dialog, 1, kPreviewTickMs);
  gScanDialog.pollTimer = StartTimer(dialog, gScanDialog.previewTimer + 1, kPollTickMs);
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
  SetTexts(dialog, kScanTexts);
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
  ApplyLists(dialog, kListsOpened);
  if (!gDevice.duplexUnitFitted)
    for (int id : {IDC_SCAN_DUPLEX_LABEL, IDC_SCAN_DUPLEX_COLON, IDC_SCAN_DUPLEX})
      if (HWND c = GetDlgItem(dialog, id)) ShowWindow(c, SW_HIDE);
}

int Selected(HWND dialog, int control) {
  return int(SendDlgItemMessageA(dialog, control, CB_GETCURSEL, 0, 0));
}

void ModeChosen(HWND dialog) {
  const int row = Selected(dialog, IDC_SCAN_MODE);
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
  gSettings.resolution = ResolutionOfRow(Selected(dialog, IDC_SCAN_RESOLUTION));
  ApplyLists(dialog, kResolutionChosen);
  UpdateSizeReadout();
}

void CopySelections(HWND from, HWND to) {
  for (int id : {IDC_SCAN_PAPER, IDC_SCAN_MODE, IDC_SCAN_RESOLUTION})
    SendDlgItemMessageA(to, id, CB_SETCURSEL, WPARAM(Selected(from, id)), 0);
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
      if (int row = Selected(dialog, IDC_SCAN_PAPER); row >= 0 && row < kPaperSizeCount - 1) {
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
      if (listChange) gSettings.pushScan = Selected(dialog, id) == 1 ? 1 : 0;
      return;
    case IDC_SCAN_DUPLEX:
      if (listChange) gSettings.duplex = Selected(dialog, id) == 1 ? 1 : 0;
      return;
    case IDC_SCAN_ROTATION:
      if (listChange)
        if (int row = Selected(dialog, id); row >= 0 && row <= 2) gSettings.rotation = row;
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

void PreviewCommand(HWND dialog, int id, int code) {
  if (PreviewPaneCommand(dialog, id, code)) return;
  if (id == IDC_PREVIEW_UNIT && code == CBN_SELCHANGE) {
    int row = Selected(dialog, id);
    if (row >= 0 && row <= 2) gSettings.unit = row;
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

void PollTick(HWND window);

}  // namespace

// Scan: every device check before the application hears of a page, each failure with its
// message and the dialog left usable; the settings are saved first whatever follows.
void ScanButton(HWND dialog) {
  SaveSettings(false);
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

  if (gSettings.pushScan == 1 && gScanJob.pushWaiting == 0) {
    if (gSettings.xResolution == 0 || gSettings.yResolution == 0) return fail(ids::kNoScanningData, true);
    if (PushArm() != 1) {
      CloseScanner();
      ShowMessage(dialog, ids::kScannerNotReady, nullptr);
      return;
    }
    gDialogs.push = CreateDialogParamA(TextModule(), MAKEINTRESOURCEA(ids::kDlgPushScan), dialog,
                                    PushScanProc, 0);
    gScanJob.pushWaiting = 1;
    if (gScanDialog.pollTimer && SetTimer(dialog, gScanDialog.pollTimer, kPollTickMs, nullptr))
      gScanDialog.pollOwner = dialog;
    if (gDialogs.push) {
      ShowWindow(gDialogs.push, SW_SHOW);
      UpdateWindow(gDialogs.push);
    }
    return;
  }

  DeviceCondition condition{};
  if (ScanStatus status = QueryDeviceCondition(gSettings.duplex != 0, &condition); status != StatusOk)
    return fail(StatusMessageId(status), true);
  gScanJob.feederLoaded = condition.feederLoaded ? 1 : 0;
  if (gSettings.xResolution == 0 || gSettings.yResolution == 0) return fail(ids::kNoScanningData, true);
  ShowBusyWindow(dialog);
  NotifyApplication(MSG_XFERREADY);
}

namespace {

// One poll of a push-scan wait: the device's state, then whether its Start key was pressed.
// Every way out but the pressed key and the quiet states ends the wait with its message.
void PollTick(HWND window) {
  KillTimer(window, gScanDialog.pollTimer);
  // The preview's tick only re-arms: the armed scan dialog polls, once a second.
  if (gScanJob.pushWaiting == 1 && window == gScanDialog.pollOwner) {
    auto end = [](int id, bool release) {
      if (release) PushRelease();
      CloseScanner();
      ShowMessage(GetActiveWindow(), id, nullptr);
      EndPushWait();
    };
    const int opened = OpenScanner();
    if (opened == kScannerUnreachable) return end(ids::kScannerNotReady, false);
    if (opened == kScannerBusy) return end(ids::kScannerBusy, false);
    // A device that answered with a fault is still armed and is released; one that did not
    // answer cannot be.
    if (ScanStatus status = QueryDeviceState(); status != StatusOk)
      return end(StatusMessageId(status), status != StatusNotReady);
    const int push = PushPoll(gSettings.duplex);
    if (push == 2) {
      CloseScanner();
      ScanButton(window);
      CloseScanner();
    } else if (push == 1 || push == 3) {
      CloseScanner();
    }
    if (gScanJob.pushWaiting != 1) return;
  }
  if (IsWindow(window)) SetTimer(window, gScanDialog.pollTimer, kPollTickMs, nullptr);
}

}  // namespace
}  // namespace hv

using namespace hv;

extern "C" INT_PTR CALLBACK Setting(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (gScanDialog.creatingScanDialog == 0) InitPreview(window);
      else InitScanDialog(window);
      return 1;
    case WM_COMMAND:
      if (IsScanDialog(window)) ScanCommand(window, LOWORD(wParam), HIWORD(wParam));
      else if (window == gDialogs.preview) PreviewCommand(window, LOWORD(wParam), HIWORD(wParam));
      return 1;
    case WM_TIMER:
      if (wParam == gScanDialog.pollTimer && gScanDialog.pollTimer) {
        PollTick(window);
      } else if (window == gDialogs.preview && wParam == gScanDialog.previewTimer) {
        if (HWND scan = CurrentScanDialog()) TrackToolTip(scan);
        if (DeviceFound() && IsSourceDialog(GetActiveWindow())) AnimateSelection();
      }
      return 1;
    case WM_MOVE:
      Moved(window);
      return 1;
    case WM_PAINT:
      if (window != gDialogs.preview) return 0;
      PaintPreview(window);
      return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_NCMOUSEMOVE:
    case WM_CAPTURECHANGED:
      return SelectionMouseMessage(window, message, wParam, lParam) ? 1 : 0;
    case WM_SETCURSOR:
    case WM_POWER:
      // The selection's mouse steps choose the cursor; the system must not put the class's back.
      return 1;
    case WM_DRAWITEM:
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
