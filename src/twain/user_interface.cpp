// DAT_USERINTERFACE: enabling the source with or without its dialogs, disabling it again, and
// the notifications that go back to the application through the Data Source Manager.
#include <windows.h>

#include "adjust/adjustment_state.h"
#include "device/device_facts.h"
#include "device/transport.h"
#include "dialogs/push_scan_dialog.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "transfer/memory_xfer.h"
#include "twain/capability.h"
#include "twain/handlers.h"
#include "twain/image_info.h"
#include "twain/user_interface.h"
#include "ui/dialog_windows.h"
#include "ui/progress.h"
#include "dialogs/scan_dialog.h"

namespace hv {

namespace {

// Enabled with ShowUI false: no dialog of the source is up until the disable.
bool enabledWithoutUi = false;

using DsmEntryProc = TW_UINT16(WINAPI*)(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16,
                                        TW_UINT16, TW_MEMREF);

// Loaded for the one call only, so a manager that was unloaded meanwhile is never called
// through a stale address.
struct ManagerLibrary {
  HMODULE module = LoadLibraryA("TWAIN_32.DLL");
  ~ManagerLibrary() {
    if (module) FreeLibrary(module);
  }
  ManagerLibrary() = default;
  ManagerLibrary(const ManagerLibrary&) = delete;
  ManagerLibrary& operator=(const ManagerLibrary&) = delete;
};

// Creates the preview dialog and then the scan dialog the settings ask for (owned by the
// preview), shows them, installs the mouse hook and drops a prescan image an earlier use left;
// true when both exist.
bool CreateSourceDialogs(HWND parent) {
  gScanDialog.creatingScanDialog = 0;
  gDialogs.preview = CreateDialogParamA(TextModule(), MAKEINTRESOURCEA(ids::kDlgPreview), parent, Setting, 0);
  if (!gDialogs.preview) return false;
  gScanDialog.creatingScanDialog = 1;
  const bool manual = gSettings.automatic == kFormManual;
  HWND scan = CreateDialogParamA(TextModule(),
                                 MAKEINTRESOURCEA(manual ? ids::kDlgManualScan : ids::kDlgAutoScan),
                                 gDialogs.preview, Setting, 0);
  (manual ? gDialogs.manualScan : gDialogs.autoScan) = scan;
  if (!scan) return false;
  // For this thread only: the dialogs live here, and a desktop-wide hook would load the source
  // into every process of the desktop.
  gScanDialog.mouseHook = SetWindowsHookExA(WH_MOUSE, MouseFilter, nullptr, GetCurrentThreadId());
  ShowWindow(scan, SW_SHOW);
  char path[MAX_PATH + 16];
  if (TempFilePath(path, sizeof path, gDevice.prescanFileName)) DeleteFileA(path);
  return true;
}

TW_UINT16 EnableSource(const TW_USERINTERFACE* ui) {
  if (gSession.state != kStateOpen) return FailOperation(ids::kOpGeneralEnableDs, TWCC_SEQERROR);
  if (!ui) return FailNullData();
  gSession.parentWindow = static_cast<HWND>(ui->hParent);

  if (ui->ShowUI) {
    if (CreateSourceDialogs(gSession.parentWindow)) {
      gSession.state = kStateEnabled;
      return TWRC_SUCCESS;
    }
    DestroySourceDialogs(false);
    return FailOperation(ids::kOpGeneralEnableDs, TWCC_LOWMEMORY);
  }

  // No dialog: the image comes with the stored settings and neutral adjustments.
  ResetAdjustmentTables(gAdjust);
  for (HueSatSet& set : gAdjust.hueSat) set = HueSatSet{0, 0, 0};
  gSettings.sharp = 0;
  gSettings.rotation = 0;
  // The reset must not silently undo a brightness or contrast the application negotiated.
  ReapplyNegotiatedTone();
  enabledWithoutUi = true;
  ApplyProgressIndicators();
  NotifyApplication(MSG_XFERREADY);
  return TWRC_SUCCESS;
}

TW_UINT16 DisableSource(const TW_USERINTERFACE* ui) {
  if (gSession.state != kStateOpen && gSession.state != kStateEnabled &&
      gSession.state != kStateXferReady)
    return FailOperation(ids::kOpGeneralDisableDs, TWCC_SEQERROR);
  if (!ui) return FailNullData();
  EndMemoryTransfer();
  // The next session may scan with other settings (the scan dialog edits them in place).
  DiscardPreparedJob();
  // A job prepared but never transferred holds the connection; the device serves one at a time.
  CloseScanner();
  DestroySourceDialogs(!ui->ShowUI);
  gSession.state = kStateOpen;
  return TWRC_SUCCESS;
}

}  // namespace

void ApplyProgressIndicators() {
  gProgress.suppressed = enabledWithoutUi && gCapability.indicators == 0 ? 1 : 0;
}

void NotifyApplication(TW_UINT16 msg) {
  if (msg == MSG_XFERREADY) {
    gSession.state = kStateXferReady;
    // A new batch: the negotiated count of pages starts again.
    gSession.batchXfers = 0;
  }
  {
    ManagerLibrary manager;
    if (manager.module) {
      // Through a plain function pointer first: FARPROC is another function type.
      if (auto entry = reinterpret_cast<DsmEntryProc>(
              reinterpret_cast<void (*)()>(GetProcAddress(manager.module, "DSM_Entry"))))
        entry(&gSession.source, &gSession.app, DG_CONTROL, DAT_NULL, msg, nullptr);
    }
  }
  if (msg == MSG_CLOSEDSREQ) CloseScanner();
}

void DestroySourceDialogs(bool hideFirst) {
  // The session that had no dialogs is over too (a disable, a close).
  enabledWithoutUi = false;
  ApplyProgressIndicators();
  HWND* const dialogs[] = {&gDialogs.autoScan, &gDialogs.manualScan, &gDialogs.preview};
  if (hideFirst)
    for (HWND* d : dialogs)
      if (*d) ShowWindow(*d, SW_HIDE);
  // The progress dialog is owned by the Auto scan dialog and must go first.
  if (gDialogs.autoScan && gProgress.active) EndProgress();
  // Nobody polls a push scan once its dialog is gone: the device is released now.
  ReleasePushWait();
  RemoveToolTip();
  for (HWND* d : dialogs) {
    if (*d) DestroyWindow(*d);
    *d = nullptr;
  }
  // Also on a close without a disable: the hook must not outlive the dialogs.
  if (gScanDialog.mouseHook) {
    UnhookWindowsHookEx(gScanDialog.mouseHook);
    gScanDialog.mouseHook = nullptr;
  }
  gDialogs.scanWidth = 0;
}

TW_UINT16 HandleUserInterface(const OperationRecord& op) {
  switch (op.msg) {
    case MSG_DISABLEDS:
      return DisableSource(static_cast<const TW_USERINTERFACE*>(op.data));
    case MSG_ENABLEDS:
      return EnableSource(static_cast<const TW_USERINTERFACE*>(op.data));
    default:
      return FailOperation(ids::kOpGeneralUserInterface, TWCC_BADPROTOCOL);
  }
}

}  // namespace hv
