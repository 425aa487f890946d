// The first half of a scan job: check the device, send the parameters and learn the geometry
// of the image before any data flows, so the application can be told the image size.
#pragma once
#include <cstdint>

namespace hv {

// Fills gScanJob.scanParams from gSettings, the brightness of gAdjust and the condition reply left
// in gScanJob.sharedReply by the last GetCondition.
void BuildScanParams();

// Checks the device, sends the parameters and fills gScanJob.geometry from the geometry the
// device announces.
// 1 = prepared (gScanJob.prepared set, gScanJob.phase 1, gScanJob.preparedTick noted); 0 = failed, after the
// message of the device's status (ReportStatus) or the disc-space message. The channel stays open after a prepare
// and is closed after a failure.
int PrepareScanJob();

// KiB the finished image of the prepared job needs on the temporary drive: its exact size.
double PreparedJobKiB();

}  // namespace hv
