// The prescan's device conversation and its two files.
#include "job/prescan_job.h"

#include <windows.h>

#include <span>

#include "adjust/prescan_image.h"
#include "common/bytes.h"
#include "common/win32_file.h"
#include "device/command_blocks.h"
#include "device/device_facts.h"
#include "device/device_replies.h"
#include "device/scan_job.h"
#include "device/scan_params.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "job/band_processing.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "ui/fault_report.h"
#include "ui/progress.h"

namespace hv {

namespace {

constexpr uint16_t kPrescanDpi = 50;
// Bytes of the header Acquire writes: two for the rows, two for the pixels per row, one zero byte
// and two for the glass length, 2 + 2 + 1 + 2 = 7. The image rows start right behind it.
constexpr uint32_t kPrescanDataOffset = 7;

// The fields a prescan changes, put back on every path out of it.
struct SavedScanFields {
  int32_t scanMode, xResolution, yResolution, areaWidth, areaLength;
  int32_t areaLeft, areaTop, areaRight, areaBottom;
  // The values are taken at construction, so the object has to exist before the first prescan
  // value is stored in gSettings.
  SavedScanFields()
      : scanMode(gSettings.scanMode), xResolution(gSettings.xResolution), yResolution(gSettings.yResolution),
        areaWidth(gSettings.areaWidth), areaLength(gSettings.areaLength), areaLeft(gSettings.areaLeft),
        areaTop(gSettings.areaTop), areaRight(gSettings.areaRight), areaBottom(gSettings.areaBottom) {}
  ~SavedScanFields() {
    gSettings.scanMode = scanMode;
    gSettings.xResolution = xResolution;
    gSettings.yResolution = yResolution;
    gSettings.areaWidth = areaWidth;
    gSettings.areaLength = areaLength;
    gSettings.areaLeft = areaLeft;
    gSettings.areaTop = areaTop;
    gSettings.areaRight = areaRight;
    gSettings.areaBottom = areaBottom;
  }
  SavedScanFields(const SavedScanFields&) = delete;
  SavedScanFields& operator=(const SavedScanFields&) = delete;
};

// Every way out of a prescan: the running flag cleared, the channel parked for the scan that
// usually follows (closed when the prescan did not end in step with the device), the arrow
// cursor.
struct PrescanEnd {
  bool complete = false;  // the image is in place
  PrescanEnd() { SetCursor(gEnvironment.waitCursor); }
  ~PrescanEnd() {
    gScanJob.running = 0;
    if (complete)
      ParkScanner();
    else
      CloseScanner();
    SetCursor(gEnvironment.arrowCursor);
  }
  PrescanEnd(const PrescanEnd&) = delete;
  PrescanEnd& operator=(const PrescanEnd&) = delete;
};

ScanStatus Acquire(HANDLE file) {
  if (ScanStatus status = QueryDeviceState(); status != StatusOk) return status;

  uint8_t params[kScanParamsBytes];
  StoreScanParams(kPrescanParams, params);
  if (!BeginScan(gScanJob.sharedReply, params)) return StatusMachineError;

  ScanGeometry geometry{};
  if (!DecodeGeometry(std::span<const uint8_t>(gScanJob.sharedReply, kGeometryReplyBytes), &geometry)) {
    AbortScan();
    return StatusMachineError;
  }
  if (geometry.rawPixelsPerLine < 4 || geometry.rawLines == 0) {
    AbortScan();
    return StatusNoData;
  }
  // The readers of the file take at most the glass at 50 dpi: an image the device announces
  // larger would replace a usable prescan with one nobody can show.
  if (ComputeJobGeometry(geometry, kPrescanParams.modeCode, kPrescanDpi, kPrescanDpi, &gScanJob.geometry) != GeometryOk ||
      gScanJob.geometry.imageWidth > kMaxPrescanPixels || gScanJob.geometry.imageHeight > kMaxPrescanRows) {
    AbortScan();
    return StatusMachineError;
  }
  gScanJob.running = 1;

  uint8_t header[kPrescanDataOffset];
  StoreLe16(header, uint16_t(gScanJob.geometry.imageHeight));
  StoreLe16(header + 2, uint16_t(gScanJob.geometry.imageWidth));
  header[4] = 0;  // colour
  StoreLe16(header + 5, kGlassLength);
  if (!WriteAll(file, header, sizeof header)) {
    AbortScan();
    return StatusWriteFailed;
  }

  const int bands = ProcessBands(kBandPrescan, file, kPrescanDataOffset);
  if (bands == kBandsDone) return StatusOk;
  if (gFaultRecord.cancelled) return StatusCancelled;
  return bands == kBandsNoMemory ? StatusNoMemory : StatusReadError;
}

}  // namespace

bool PrescanFilePath(char* out, size_t size) { return TempFilePath(out, size, gDevice.prescanFileName); }
bool PrescanWorkPath(char* out, size_t size) { return TempFilePath(out, size, kPrescanWorkName); }

ScanStatus CheckPrescanDevice() {
  if (OpenScanner() == kScannerUnreachable) {
    CloseScanner();
    return StatusNotReady;
  }
  // The first failure is kept: the condition is queried only when the state is good, and the
  // feeder is looked at only when that query succeeded, since otherwise the condition holds just
  // its zeros.
  ScanStatus status = QueryDeviceState();
  DeviceCondition condition{};
  if (status == StatusOk) status = QueryDeviceCondition(false, &condition);
  if (status == StatusOk && condition.feederLoaded) status = StatusFeederLoaded;
  if (status != StatusOk) CloseScanner();
  return status;
}

ScanStatus RunPrescan() {
  SavedScanFields saved;
  PrescanEnd end;
  // The acquisition and the bands share one progress window, as a transfer's steps do.
  ProgressHoldScope oneProgressWindow;
  gSettings.scanMode = 0;
  gSettings.xResolution = gSettings.yResolution = kPrescanDpi;
  gSettings.areaLeft = gSettings.areaTop = 0;
  gSettings.areaRight = gSettings.areaWidth = kGlassWidth;
  gSettings.areaBottom = gSettings.areaLength = kGlassLength;

  char work[kPathSize + 16], image[kPathSize + 16];
  if (!PrescanWorkPath(work, sizeof work) || !PrescanFilePath(image, sizeof image)) return StatusWriteFailed;
  ScanStatus status;
  {
    FileHandle file(CreateFileA(work, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) return StatusWriteFailed;
    status = Acquire(file.h);
  }
  if (status != StatusOk) {
    // A part-written image is of no use, and on a full disk it holds the space the next
    // scan needs.
    DeleteFileA(work);
    return status;
  }
  // Replacing in one step: the previous image stays whole until the new one is complete.
  if (!CopyFileA(work, image, FALSE)) return StatusWriteFailed;
  end.complete = true;
  return StatusOk;
}

}  // namespace hv
