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
#include "twain/manager_entry.h"
#include "twain/user_interface.h"
#include "ui/dialog_windows.h"
#include "ui/progress.h"
#include "dialogs/scan_dialog.h"
#include "dialogs/tool_dialog.h"

namespace hv {

namespace {

// Enabled with ShowUI false: no dialog of the source is up until the disable.
bool enabledWithoutUi = false;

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

// MSG_ENABLEDSUIONLY: the dialogs as a user knows them, to set up the settings only.
TW_UINT16 EnableSettingsOnly(const TW_USERINTERFACE* ui) {
  if (gSession.state != kStateOpen) return FailOperation(ids::kOpGeneralEnableDs, TWCC_SEQERROR);
  if (!ui) return FailNullData();
  gSession.parentWindow = static_cast<HWND>(ui->hParent);
  gSession.settingsOnly = 1;
  if (CreateSourceDialogs(gSession.parentWindow)) {
    gSession.state = kStateEnabled;
    return TWRC_SUCCESS;
  }
  DestroySourceDialogs(false);
  return FailOperation(ids::kOpGeneralEnableDs, TWCC_LOWMEMORY);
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
  SendToManager(msg);
  if (msg == MSG_CLOSEDSREQ || msg == MSG_CLOSEDSOK) CloseScanner();
}

void DestroySourceDialogs(bool hideFirst) {
  // The session that had no dialogs, or set up the settings only, is over too (a disable, a close).
  enabledWithoutUi = false;
  gSession.settingsOnly = 0;
  ApplyProgressIndicators();
  HWND* const dialogs[] = {&gDialogs.autoScan, &gDialogs.manualScan, &gDialogs.preview};
  // A tool open over the Manual scan dialog ends first, its modal loop with it.
  CancelOpenToolDialog();
  if (hideFirst)
    for (HWND* d : dialogs)
      if (*d) ShowWindow(*d, SW_HIDE);
  // The progress dialog is owned by the Auto scan dialog and must go first.
  if (gDialogs.autoScan && gProgress.active) EndProgress();
  // A kept progress window is owned by the scan dialog that goes now: it goes first, so that
  // no handle of a window gone is kept.
  if (gDialogs.autoScan || gDialogs.manualScan) DiscardKeptProgress();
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

namespace {

struct ModuleRange {
  uintptr_t first, end;
  bool Holds(uintptr_t address) const { return address >= first && address < end; }
};

ModuleRange RangeOf(HINSTANCE module) {
  const auto base = reinterpret_cast<uintptr_t>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + uintptr_t(dos->e_lfanew));
  return {base, base + nt->OptionalHeader.SizeOfImage};
}

constexpr int kMaxUnloadWindows = 64;

struct OwnWindows {
  ModuleRange code;
  HWND found[kMaxUnloadWindows];
  int count;
};

// A top-level dialog of this process whose dialog procedure lies in our code.
BOOL CALLBACK CollectOwnWindow(HWND w, LPARAM param) {
  auto* own = reinterpret_cast<OwnWindows*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(w, &process);
  if (process != GetCurrentProcessId()) return TRUE;
  char name[8] = {};
  if (GetClassNameA(w, name, sizeof name) != 6 || lstrcmpA(name, "#32770") != 0) return TRUE;
  const auto proc = uintptr_t(GetWindowLongPtrA(w, DWLP_DLGPROC));
  if (own->code.Holds(proc) && own->count < kMaxUnloadWindows) own->found[own->count++] = w;
  return TRUE;
}

}  // namespace

void ReleaseUserInterfaceOnUnload(HINSTANCE module) {
  DiscardKeptProgress();
  if (gScanDialog.mouseHook) {
    UnhookWindowsHookEx(gScanDialog.mouseHook);
    gScanDialog.mouseHook = nullptr;
  }
  if (!module) return;
  OwnWindows own{RangeOf(module), {}, 0};
  EnumWindows(CollectOwnWindow, reinterpret_cast<LPARAM>(&own));
  const DWORD thread = GetCurrentThreadId();
  for (int i = 0; i < own.count; ++i) {
    const HWND w = own.found[i];
    // Destroying an owner took the windows it owned with it.
    if (!IsWindow(w)) continue;
    if (GetWindowThreadProcessId(w, nullptr) == thread) {
      DestroyWindow(w);
    } else {
      SetWindowLongPtrA(w, DWLP_DLGPROC, 0);
      ShowWindowAsync(w, SW_HIDE);
    }
  }
  gDialogs.preview = gDialogs.autoScan = gDialogs.manualScan = gDialogs.push = nullptr;
}

TW_UINT16 HandleUserInterface(const OperationRecord& op) {
  switch (op.msg) {
    case MSG_DISABLEDS:
      return DisableSource(static_cast<const TW_USERINTERFACE*>(op.data));
    case MSG_ENABLEDS:
      return EnableSource(static_cast<const TW_USERINTERFACE*>(op.data));
    case MSG_ENABLEDSUIONLY:
      return EnableSettingsOnly(static_cast<const TW_USERINTERFACE*>(op.data));
    default:
      return FailOperation(ids::kOpGeneralUserInterface, TWCC_BADPROTOCOL);
  }
}

}  // namespace hv
