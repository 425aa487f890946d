// PrepareScanJob: the device conversation that precedes every transfer, and the parameter
// block it and the run send.
#include "job/prepare_scan_job.h"

#include <windows.h>

#include "device/device_replies.h"
#include "device/scan_job.h"
#include "device/scan_params.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "ui/fault_report.h"
#include "ui/message_box.h"

namespace hv {

namespace {

// Ends a failed conversation: the channel is closed (the transport's rule for any error), the
// arrow cursor is back before the message, and the caller gets 0.
int FailPrepare(ScanStatus status) {
  CloseScanner();
  SetCursor(gEnvironment.arrowCursor);
  ReportStatus(status);
  return 0;
}

}  // namespace

void BuildScanParams() {
  BuildScanParams(gSettings, gAdjust.brightness,
                  std::span<const uint8_t>(gScanJob.sharedReply, kConditionReplyBytes), gScanJob.scanParams);
}

double PreparedJobKiB() { return JobImageKiB(gScanJob.geometry); }

int PrepareScanJob() {
  gScanJob.prepared = 0;
  SetCursor(gEnvironment.waitCursor);

  if (OpenScanner() == kScannerUnreachable) {
    SetCursor(gEnvironment.arrowCursor);
    ReportStatus(StatusNotReady);
    return 0;
  }
  // A busy network device counts as open here; its status exchange fails and says not ready.
  if (ScanStatus status = CheckDeviceReady(gSettings.duplex != 0); status != StatusOk) return FailPrepare(status);

  BuildScanParams();
  if (!PrepareScan(gScanJob.sharedReply, gScanJob.scanParams)) return FailPrepare(StatusMachineError);

  // The geometry is the device's word on the image; one that cannot be scanned as announced
  // is a machine error, and the job keeps nothing of it.
  ScanGeometry geometry{};
  if (!DecodeGeometry(std::span<const uint8_t>(gScanJob.sharedReply, kGeometryReplyBytes), &geometry) ||
      ComputeJobGeometry(geometry, gScanJob.scanParams[1], gSettings.xResolution,
                         gSettings.yResolution, &gScanJob.geometry) != GeometryOk)
    return FailPrepare(StatusMachineError);

  // The dialog's size estimate exists only where a preview ran; the job's own size is exact.
  if (CheckDiskSpace(PreparedJobKiB())) {
    NoteFaultShown();
    CloseScanner();
    SetCursor(gEnvironment.arrowCursor);
    return 0;
  }

  gScanJob.prepared = 1;
  SetJobPhase(kJobPrepared);
  gScanJob.preparedTick = GetTickCount();
  SetCursor(gEnvironment.arrowCursor);
  return 1;
}

}  // namespace hv
