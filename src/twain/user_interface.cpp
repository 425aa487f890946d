// DAT_USERINTERFACE: enabling the source with or without its dialogs, disabling it again, and
// the notifications that go back to the application through the Data Source Manager.
#include <windows.h>

#include "adjust/adjustment_state.h"
#include "device/transport.h"
#include "resources/string_ids.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "transfer/memory_xfer.h"
#include "twain/capability.h"
#include "twain/handlers.h"
#include "twain/image_info.h"
#include "twain/user_interface.h"
#include "ui/progress.h"

namespace hv {

int32_t creatingScanDialog = 0;
HHOOK MouseHook = nullptr;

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

// Creates the preview dialog and the scan dialog the settings ask for, shows them and installs
// the mouse hook; true when both exist. Their templates and their dialog procedure belong to the
// scan dialog, which this library does not carry yet, so nothing can be created and the enable
// takes the path of a failed creation: nothing is left behind and the state stays 400.
bool CreateSourceDialogs(HWND) { return false; }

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
  if (MouseHook) {
    UnhookWindowsHookEx(MouseHook);
    MouseHook = nullptr;
  }
  gSession.state = kStateOpen;
  return TWRC_SUCCESS;
}

}  // namespace

void ApplyProgressIndicators() {
  gProgress.suppressed = enabledWithoutUi && gCapability.indicators == 0 ? 1 : 0;
}

void NotifyApplication(TW_UINT16 msg) {
  if (msg == MSG_XFERREADY) gSession.state = kStateXferReady;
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
  for (HWND* d : dialogs) {
    if (*d) DestroyWindow(*d);
    *d = nullptr;
  }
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
