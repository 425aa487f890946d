// DAT_IDENTITY: the source's identity record and the library attach that fills it, and opening
// and closing the source for one application, with the probe that finds the device.
#include <windows.h>

#include <commctrl.h>

#include <cstring>

#include "common/text.h"
#include "device/device_facts.h"
#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "discovery/io_type_dialog.h"
#include "pipeline/line_kernels.h"
#include "resources/product.h"
#include "resources/string_ids.h"
#include "resources/version.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "transfer/memory_buffer.h"
#include "transfer/memory_xfer.h"
#include "twain/capability.h"
#include "twain/handlers.h"
#include "twain/identity.h"
#include "twain/manager_entry.h"
#include "twain/user_interface.h"
#include "ui/fault_report.h"
#include "ui/message_box.h"
#include "ui/progress.h"

namespace hv {

// Alone in a section of its own that is not shared between processes, so each process that
// loads the library gets its one open.
__attribute__((section("Shared"))) LibraryLoad gLibraryLoad = {0};

namespace {

// The size the Windows directory is asked into; the language module's path is built in it.
constexpr UINT kWindowsDirSize = 144;

bool ModuleLoaded(HINSTANCE module) { return reinterpret_cast<uintptr_t>(module) >= 32; }

TW_UINT16 OpenSource(const OperationRecord& op);
TW_UINT16 CloseSource();

}  // namespace

void FillSourceIdentity(HINSTANCE module) {
  memset(&gSession.source, 0, sizeof gSession.source);
  gSession.source.Version.MajorNum = HV_VERSION_MAJOR;
  gSession.source.Version.MinorNum = HV_VERSION_MINOR;
  gSession.source.Version.Language = TWLG_USA;
  gSession.source.Version.Country = TWCY_USA;
  // These three ids are deliberately absent from the string table, so the fields stay empty.
  LoadStringA(module, ids::kIdentityInfo, gSession.source.Version.Info, sizeof(TW_STR32));
  // TWAIN 2: a TWAIN 2 manager sends DAT_ENTRYPOINT only to a source that says DF_DS2; a 1.x
  // manager ignores the flag.
  gSession.source.ProtocolMajor = kSourceProtocolMajor;
  gSession.source.ProtocolMinor = kSourceProtocolMinor;
  gSession.source.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
  LoadStringA(module, ids::kIdentityManufacturer, gSession.source.Manufacturer, sizeof(TW_STR32));
  LoadStringA(module, ids::kIdentityFamily, gSession.source.ProductFamily, sizeof(TW_STR32));
  CopyText(gSession.source.ProductName, sizeof(TW_STR32), kProductName);
}

int AttachLibrary(HINSTANCE module) {
  if (!module) return 0;
  gEnvironment.sourceModule = module;
  memset(&gSession.app, 0, sizeof gSession.app);
  FillSourceIdentity(module);
  gSession.state = kStateClosed;
  SelectKernels();
  return InitEnvironment(module);
}

bool IsOwnProductName(const TW_IDENTITY& identity) {
  // The terminator is compared too, and the product name is shorter than the field, so an
  // unterminated name from the application is never read past its 34 bytes.
  static_assert(sizeof kProductName <= sizeof(TW_STR32));
  return memcmp(identity.ProductName, kProductName, sizeof kProductName) == 0;
}

int LoadLanguageModule() {
  if (ModuleLoaded(gEnvironment.resourceModule)) return 1;
  char path[kWindowsDirSize];
  UINT n = GetWindowsDirectoryA(path, kWindowsDirSize);
  // A directory that does not fit leaves no room for the module's path: no language module.
  if (n == 0 || n >= kWindowsDirSize || n + sizeof kLanguageModulePath > kWindowsDirSize)
    return 0;
  AppendText(path, sizeof path, kLanguageModulePath);
  HANDLE probe = CreateFileA(path, 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_ARCHIVE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(probe);
  HINSTANCE module = LoadLibraryA(path);
  if (!ModuleLoaded(module)) return 0;
  gEnvironment.resourceModule = module;
  return 1;
}

void FreeLanguageModule() {
  if (ModuleLoaded(gEnvironment.resourceModule)) FreeLibrary(gEnvironment.resourceModule);
  gEnvironment.resourceModule = nullptr;
}

namespace {

// A probe's message; the open that fails after it answers TWCC_OPERATIONERROR.
void TellProbe(HWND owner, int id) {
  ShowMessage(owner, id, nullptr);
  NoteFaultShown();
}

}  // namespace

void ProbeDevice(HWND owner) {
  if (LoadStringA(TextModule(), ids::kUnknownDevice, gDevice.name, sizeof gDevice.name) <= 0)
    gDevice.name[0] = 0;
  gDevice.opticalResolution = kNoDevice;
  // An unreachable device ends the probe silently; a busy network device is not told apart
  // here: its status exchange fails below.
  if (OpenScanner() == kScannerUnreachable) return;
  if (ScanStatus status = QueryDeviceState(); status != StatusOk) {
    TellProbe(owner, StatusMessageId(status));
    return;
  }
  gDevice.opticalResolution = kProbedOpticalResolution;
  gSettings.model = 0;
  CopyText(gDevice.name, sizeof gDevice.name, kProductName);
  CopyText(gDevice.prescanFileName, sizeof gDevice.prescanFileName, "A3QDRS.TMP");
  gDevice.maxAreaWidth = kGlassWidth;
  gDevice.maxAreaLength = kGlassLength;
  if (gSettings.areaRight > kGlassWidth || gSettings.areaBottom > kGlassLength) {
    gSettings.areaLeft = 0;
    gSettings.areaTop = 0;
    gSettings.areaRight = kGlassWidth;
    gSettings.areaBottom = kGlassLength;
  }
}

TW_UINT16 HandleIdentity(const OperationRecord& op) {
  switch (op.msg) {
    case MSG_GET:
      if (!op.data) return FailNullData();
      memcpy(op.data, &gSession.source, sizeof gSession.source);
      return TWRC_SUCCESS;
    case MSG_OPENDS:
      return OpenSource(op);
    case MSG_CLOSEDS:
      return CloseSource();
    default:
      return FailOperation(ids::kOpGeneralIdentity, TWCC_BADPROTOCOL);
  }
}

namespace {

// A failed open holds nothing: the channel, the language module and the application's identity
// go and the state is 300, so that no other application is refused for the rest of the load.
// code: TWCC_OPERATIONERROR when the user was told why, else what says why.
TW_UINT16 FailOpen(const FaultScope& faults, TW_UINT16 code) {
  CloseScanner();
  FreeLanguageModule();
  memset(&gSession.app, 0, sizeof gSession.app);
  gSession.ownApplication = 0;
  gSession.state = kStateClosed;
  ConditionCode() = faults.Shown() ? TW_UINT16(TWCC_OPERATIONERROR) : code;
  return TWRC_FAILURE;
}

TW_UINT16 OpenSource(const OperationRecord& op) {
  // Both identities are copied below; a careless caller is refused before the open is spent.
  if (!op.origin || !op.data) return FailNullData();
  if (gLibraryLoad.openAttempted) return TWRC_FAILURE;
  gLibraryLoad.openAttempted = 1;
  if (gSession.state != kStateClosed) return FailOperation(ids::kOpGeneralOpenDs, TWCC_SEQERROR);

  LoadLanguageModule();
  memcpy(&gSession.app, op.origin, sizeof gSession.app);
  gSession.ownApplication = IsOwnProductName(gSession.app) ? 1 : 0;
  // The manager's copy carries the Id it assigned to us.
  memcpy(&gSession.source, op.data, sizeof gSession.source);

  ResetAllowedPixelTypes();
  LoadSettings();
  AlignCapabilitiesWithSettings();

  FaultScope faults;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_INTERNET_CLASSES};
  InitCommonControlsEx(&controls);

  ProbeDevice(GetActiveWindow());
  if (!DeviceFound()) {
    CloseScanner();
    ShowIoTypeDialog(GetActiveWindow());
    ProbeDevice(GetActiveWindow());
    if (!DeviceFound()) return FailOpen(faults, TWCC_CHECKDEVICEONLINE);
  }

  gSession.state = kStateOpen;
  // Only the duplex unit's bit is wanted here: a jam waits for the scan.
  DeviceCondition condition{};
  if (QueryDeviceCondition(false, &condition) == StatusMachineError) {
    CloseScanner();
    ReportStatus(StatusMachineError);
    return FailOpen(faults, TWCC_OPERATIONERROR);
  }
  gDevice.duplexUnitFitted = condition.duplexUnit ? 1 : 0;
  // The session's first image info or enable follows soon: the probe's channel waits for it.
  ParkScanner();
  return TWRC_SUCCESS;
}

TW_UINT16 CloseSource() {
  TW_UINT16 result = TWRC_SUCCESS;
  if (gSession.state == kStateOpen || gSession.state == kStateEnabled ||
      gSession.state == kStateXferReady) {
    gSession.app.Id = 0;
    DestroySourceDialogs(true);
    gSession.state = kStateClosed;
  } else {
    result = FailOperation(ids::kOpGeneralCloseDs, TWCC_SEQERROR);
  }
  // Whatever the state, the device must not stay armed for a push scan nobody will collect.
  if (gScanJob.pushWaiting == 1) {
    if (OpenScanner() == kScannerOpen && PushRelease() == 1) gScanJob.pushWaiting = 0;
    CloseScanner();
  }
  EndMemoryTransfer();
  // The session is over: the progress window its transfers kept goes (one owned by the scan
  // dialog went with it).
  DiscardKeptProgress();
  // Whatever talked to the device last (a prepared job, a device query), the device is free
  // for others once the source is closed.
  CloseScanner();
  FreeSourceOwnedBuffer();
  FreeLanguageModule();
  // A TWAIN 2 manager hands its entry points again before the next open, and may be gone.
  if (result == TWRC_SUCCESS) ForgetManagerEntry();
  return result;
}

}  // namespace

}  // namespace hv
