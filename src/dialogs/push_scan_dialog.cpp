// The push-scan conversation: arming, the dialog that waits for the device's Start key, the poll,
// its one way back to idle (EndPushWait); and the About box and Calib.
#include "dialogs/push_scan_dialog.h"

#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "resources/string_ids.h"
#include "settings/scan_settings.h"
#include "twain/session.h"
#include "ui/dialog_windows.h"
#include "ui/fault_report.h"
#include "ui/message_box.h"
#include "dialogs/scan_dialog.h"
#include "ui/window_placement.h"

namespace hv {

namespace {

void SetText(HWND window, int control, int textId) {
  char text[128];
  if (LoadStringA(TextModule(), UINT(textId), text, int(sizeof text)) <= 0) return;
  if (control == 0) SetWindowTextA(window, text);
  else SetDlgItemTextA(window, control, text);
}

// Close: the device leaves push mode; a device that cannot say so still ends the wait, with
// the message of what went wrong.
void LeavePushMode() {
  auto fail = [](int id) {
    CloseScanner();
    ShowMessage(GetActiveWindow(), id, nullptr);
    EndPushWait();
  };
  const int opened = OpenScanner();
  if (opened == kScannerUnreachable) return fail(ids::kScannerNotReady);
  if (opened == kScannerBusy) return fail(ids::kScannerBusy);
  const ScanStatus status = QueryDeviceState();
  if (status == StatusNotReady) return fail(StatusMessageId(status));
  if (status != StatusOk) {
    PushRelease();
    return fail(StatusMessageId(status));
  }
  if (PushRelease() != 1) return fail(ids::kScannerNotReady);
  CloseScanner();
  EndPushWait();
}

}  // namespace

void StartPushWait(HWND dialog) {
  if (gSettings.xResolution == 0 || gSettings.yResolution == 0) {
    CloseScanner();
    ShowMessage(GetActiveWindow(), ids::kNoScanningData, nullptr);
    return;
  }
  if (PushArm() != 1) {
    CloseScanner();
    ShowMessage(dialog, ids::kScannerNotReady, nullptr);
    return;
  }
  gDialogs.push = CreateDialogParamA(TextModule(), MAKEINTRESOURCEA(ids::kDlgPushScan), dialog,
                                  PushScanProc, 0);
  gScanJob.pushWaiting = 1;
  if (gScanDialog.pollTimer && SetTimer(dialog, gScanDialog.pollTimer, kPushPollMs, nullptr))
    gScanDialog.pollOwner = dialog;
  if (gDialogs.push) {
    ShowWindow(gDialogs.push, SW_SHOW);
    UpdateWindow(gDialogs.push);
  }
}

void PushPollTick(HWND window) {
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
  if (IsWindow(window)) SetTimer(window, gScanDialog.pollTimer, kPushPollMs, nullptr);
}

void EndPushWait() {
  gScanJob.pushWaiting = 0;
  if (gScanDialog.pollOwner && gScanDialog.pollTimer) KillTimer(gScanDialog.pollOwner, gScanDialog.pollTimer);
  gScanDialog.pollOwner = nullptr;
  // The dialogs are enabled before the active push dialog goes, so the activation passes to
  // its owner, the scan dialog, and not to some other application's window.
  EnableSourceDialogs(TRUE);
  if (gDialogs.push) DestroyWindow(gDialogs.push);
  gDialogs.push = nullptr;
}

void ReleasePushWait() {
  if (gScanJob.pushWaiting != 1) return;
  // The wait ends here whether or not the device answers the release: nobody polls it any
  // more, and a later Scan with Push Scan must arm the device anew, not take the stale wait
  // for a pressed key.
  if (OpenScanner() == kScannerOpen) PushRelease();
  gScanJob.pushWaiting = 0;
  CloseScanner();
  if (gScanDialog.pollOwner && gScanDialog.pollTimer) KillTimer(gScanDialog.pollOwner, gScanDialog.pollTimer);
  gScanDialog.pollOwner = nullptr;
  if (gDialogs.push) DestroyWindow(gDialogs.push);
  gDialogs.push = nullptr;
}

INT_PTR CALLBACK PushScanProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetText(dialog, 0, ids::kPushScanTitle);
      SetText(dialog, IDC_PUSH_PROMPT, ids::kPushScanPrompt);
      SetText(dialog, IDCANCEL, ids::kButtonClose);
      PlaceWindow(dialog, kPlaceCentred);
      EnableSourceDialogs(FALSE);
      gDialogs.push = dialog;
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) LeavePushMode();
      return 1;
    case WM_DESTROY:
      if (gDialogs.push == dialog) gDialogs.push = nullptr;
      return 1;
  }
  return 0;
}

}  // namespace hv

using namespace hv;

extern "C" INT_PTR CALLBACK AboutDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowTextA(dialog, kMessageCaption);
      SetDlgItemTextA(dialog, IDC_ABOUT_PRODUCT, kMessageCaption);
      char text[128];
      if (LoadStringA(TextModule(), ids::kTextVersion, text, int(sizeof text)) > 0)
        SetDlgItemTextA(dialog, IDC_ABOUT_VERSION, text);
      if (LoadStringA(TextModule(), ids::kButtonOk, text, int(sizeof text)) > 0)
        SetDlgItemTextA(dialog, IDOK, text);
      PlaceWindow(dialog, kPlaceCentred);
      return 1;
    }
    case WM_COMMAND:
      // The close box (IDCANCEL) ends it like OK, so the dialogs never stay disabled.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EnableSourceDialogs(TRUE);
        DestroyWindow(dialog);
      }
      return 1;
  }
  return 0;
}

extern "C" INT_PTR CALLBACK Calib(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return 0;
  PlaceWindow(dialog, kPlaceCentred);
  BringWindowToTop(dialog);
  UpdateWindow(dialog);
  return 1;
}
