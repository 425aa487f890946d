// RunScanJob: the device checks before a scan, the output file, the start of the scan and the
// hand-over to band processing, whose finished image the native and file transfers read.
#include "job/run_scan_job.h"

#include "common/text.h"
#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "job/band_processing.h"
#include "job/prepare_scan_job.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "ui/fault_report.h"
#include "ui/message_box.h"

namespace hv {

JobOutput gJobOutput = {INVALID_HANDLE_VALUE, ""};

namespace {

int Fail(ScanStatus status) {
  ReportStatus(status);
  return kRunFailed;
}

void CloseOutput() {
  if (gJobOutput.file != INVALID_HANDLE_VALUE) CloseHandle(gJobOutput.file);
  gJobOutput.file = INVALID_HANDLE_VALUE;
}

// A new "VRL" name in the temporary directory, created for writing.
bool CreateOutputFile() {
  char dir[kPathSize];
  GetTempDirectory(dir, sizeof dir);
  gJobOutput.path[0] = 0;
  if (!dir[0] || !GetTempFileNameA(dir, "VRL", 0, gJobOutput.path)) {
    gJobOutput.path[0] = 0;
    return false;
  }
  CharUpperA(gJobOutput.path);
  gJobOutput.file = CreateFileA(gJobOutput.path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_ARCHIVE, nullptr);
  if (gJobOutput.file != INVALID_HANDLE_VALUE) return true;
  // The name was reserved by creating it; nothing else is left behind.
  DeleteFileA(gJobOutput.path);
  gJobOutput.path[0] = 0;
  return false;
}

}  // namespace

void DiscardOutputFile() {
  CloseOutput();
  if (gJobOutput.path[0]) DeleteFileA(gJobOutput.path);
  gJobOutput.path[0] = 0;
  gScanJob.outputReady = 0;
}

int RunScanJob(DibRows* dib, RowTarget* target) {
  if (CheckDiskSpace(PreparedJobKiB())) {
    NoteFaultShown();
    return kRunFailed;
  }

  if (OpenScanner() == kScannerUnreachable) {
    CloseScanner();
    return Fail(StatusNotReady);
  }
  DeviceCondition condition{};
  if (ScanStatus status = CheckDeviceReady(gSettings.duplex != 0, &condition); status != StatusOk) return Fail(status);
  gScanJob.feederLoaded = condition.feederLoaded ? 1 : 0;

  // An output file of an earlier run that no transfer took is not kept open.
  DiscardOutputFile();
  // Rows that go straight into their destination need no output file; the device's geometry at
  // the start may still send the page the other way, which then makes it.
  const bool direct = (dib || target) && BandsGoDirect(dib, target);
  if (!direct && !CreateOutputFile()) return kRunFailed;

  BuildScanParams();
  if (!BeginScan(gScanJob.sharedReply, gScanJob.scanParams, &gScanJob.geometry)) {
    AbortScan();
    CloseOutput();
    return Fail(StatusMachineError);
  }
  if (direct && !BandsGoDirect(dib, target) && !CreateOutputFile()) {
    AbortScan();
    return kRunFailed;
  }

  gScanJob.running = 1;
  const int bands = ProcessBands(kBandFinal, gJobOutput.file, 0, dib, target);
  gScanJob.running = 0;
  CloseOutput();
  gScanJob.outputReady = 0;
  if (bands == kBandsDone && !gJobOutput.path[0]) {
    // Every row is in the DIB or the target.
    gScanJob.outputReady = 1;
    return kRunOutputReady;
  }
  if (bands == kBandsDone) {
    gJobOutput.file = CreateFileA(gJobOutput.path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (gJobOutput.file == INVALID_HANDLE_VALUE) return kRunFailed;
    gScanJob.outputReady = 1;
    return kRunOutputReady;
  }
  if (bands == kBandsFailed) {
    if (gJobOutput.path[0]) DeleteFileA(gJobOutput.path);
    gJobOutput.path[0] = 0;
    return kRunBandsFailed;
  }
  return kRunFailed;
}

}  // namespace hv
