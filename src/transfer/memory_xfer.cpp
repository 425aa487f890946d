// DAT_IMAGEMEMXFER: the first call of an image starts the scan; every call then reads just
// enough raw lines from the device into the work buffer to fill the caller's buffer with whole
// rows, until the last strip comes with TWRC_XFERDONE. A turned page is spooled whole (and
// turned) by the first call, and its calls take their lines from there.

#include "transfer/memory_xfer.h"

#include <cstring>
#include <span>

#include "common/dib.h"
#include "device/command_blocks.h"
#include "device/device_facts.h"
#include "device/device_replies.h"
#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "job/prepare_scan_job.h"
#include "job/run_scan_job.h"
#include "job/spool.h"
#include "resources/string_ids.h"
#include "settings/scan_settings.h"
#include "transfer/memory_buffer.h"
#include "twain/handlers.h"
#include "twain/image_info.h"
#include "ui/dialog_windows.h"
#include "ui/fault_report.h"
#include "ui/message_box.h"
#include "ui/progress.h"

namespace hv {

MemTransferState gMemTransfer = {};

namespace {

MemTransferState& mx = gMemTransfer;

// A global block locked for the rest of one call.
struct CallLock {
  HGLOBAL handle = nullptr;
  uint8_t* data = nullptr;
  CallLock() = default;
  CallLock(const CallLock&) = delete;
  CallLock& operator=(const CallLock&) = delete;
  ~CallLock() {
    if (data) GlobalUnlock(handle);
  }
  bool Lock(HGLOBAL block) {
    data = static_cast<uint8_t*>(GlobalLock(block));
    handle = data ? block : nullptr;
    return data != nullptr;
  }
};

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }
uint32_t NonNegative(int32_t v) { return v > 0 ? uint32_t(v) : 0; }

// Device and scan faults go through ReportStatus: one message per call, and the call fails
// (HandleImageMemXfer). The application's buffer cannot take a row: refused as the
// application's own doing.
void ShowTooBig() { ShowMessage(GetActiveWindow(), ids::kAreaTooBig, nullptr); }

void HideSourceDialogs() {
  if (gScanJob.pushWaiting == 1 && gDialogs.push) ShowWindow(gDialogs.push, SW_HIDE);
  if (HWND scan = CurrentScanDialog()) ShowWindow(scan, SW_HIDE);
  if (gDialogs.preview) ShowWindow(gDialogs.preview, SW_HIDE);
}

void ShowSourceDialogs() {
  if (HWND scan = CurrentScanDialog()) ShowWindow(scan, SW_SHOW);
  if (gDialogs.preview) ShowWindow(gDialogs.preview, SW_SHOW);
}

void FillRecord(TW_IMAGEMEMXFER& x, uint32_t stride, uint32_t width, uint32_t yOffset, uint32_t rows) {
  x.Compression = 0;  // TWCP_NONE
  x.BytesPerRow = stride;
  x.Columns = width;
  x.Rows = rows;
  x.XOffset = 0;
  x.YOffset = yOffset;
  x.BytesWritten = stride * rows;
}

// The image's sizes as the job gives them once the scan is spooled (and turned); 0 when they
// describe no image, which a checked device geometry never does.
bool TakeGeometry() {
  mx.bitsPerPixel = gScanJob.geometry.bitsPerPixel;
  mx.rawLineUnit = gScanJob.geometry.rawLineUnit;
  mx.lineBytes = RawBytesPerLine();
  mx.rowBytes = gScanJob.geometry.imageRowBytes;
  mx.stride = DibStride(8, mx.rowBytes);
  mx.width = NonNegative(gScanJob.geometry.imageWidth);
  mx.height = NonNegative(gScanJob.geometry.imageHeight);
  mx.rawLinesLeft = NonNegative(gScanJob.geometry.rawLinesLeft);
  return mx.lineBytes && mx.rowBytes && mx.width && mx.height && mx.rawLinesLeft &&
         mx.lineBytes <= kWorkBufferUsable;
}

// Another transfer or a new prepare may have rewritten the job between two calls of an image.
bool GeometryUnchanged() {
  return gScanJob.geometry.bitsPerPixel == mx.bitsPerPixel && gScanJob.geometry.rawLineUnit == mx.rawLineUnit &&
         gScanJob.geometry.imageRowBytes == mx.rowBytes && NonNegative(gScanJob.geometry.imageWidth) == mx.width &&
         NonNegative(gScanJob.geometry.imageHeight) == mx.height;
}

// Frees what the image holds and hands the job back; also the clean-up of a start-up that
// stopped after it began the scan.
void EndImage() {
  // An image left before the device sent all of it: the device is told the page is abandoned.
  if (mx.direct && !mx.deviceDone) AbortScan();
  mx.direct = 0;
  mx.deviceDone = 0;
  const uint32_t height = mx.active ? mx.height : NonNegative(gScanJob.geometry.imageHeight);
  UpdateProgress(height ? height : 1, height);
  FreeRotatedImage(&mx.rotated);
  if (mx.work) GlobalUnlock(mx.workMemory);
  if (mx.workMemory) GlobalFree(mx.workMemory);
  mx.workMemory = nullptr;
  mx.work = nullptr;
  if (mx.sharpenOn) ReleaseSharpenBuffers();
  mx.sharpenOn = 0;
  SetJobPhase(kJobIdle);
  mx.bandLoaded = 0;
  mx.bandLinesLeft = 0;
  mx.bandOffset = 0;
  mx.heldLines = 0;
  DiscardSpool();
  // The device serves one connection at a time: an image that ended, done or not, holds it no
  // longer.
  CloseScanner();
  if (gProgress.active) EndProgress();
  mx.rowsSent = 0;
  if (gScanJob.outputReady) DiscardOutputFile();
  gScanJob.outputReady = 0;
  gScanJob.prepared = 0;
  gScanJob.running = 0;
  if (gScanJob.pushWaiting == 1 && gDialogs.push) ShowWindow(gDialogs.push, SW_SHOW);
  if (gScanJob.pushWaiting == 1 && gDialogs.autoScan) EnableWindow(gDialogs.autoScan, FALSE);
  ShowSourceDialogs();
  if (gScanJob.pushWaiting == 1 && gDialogs.push) BringWindowToTop(gDialogs.push);
  mx.active = 0;
  mx.acquisitionOk = 0;
  mx.callCount = 0;
  mx.shownPercent = 0;
}

// The job was not started, or what the start-up began is dropped; the caller learns the row
// size it would have had.
TW_UINT16 Refuse(TW_IMAGEMEMXFER& x, uint32_t yOffset) {
  if (mx.direct && !mx.deviceDone) AbortScan();
  mx.direct = 0;
  mx.deviceDone = 0;
  SetJobPhase(kJobIdle);
  FreeRotatedImage(&mx.rotated);
  gScanJob.prepared = 0;
  // A start-up stopped after the acquisition leaves neither the spool nor the running flag,
  // nor the device held.
  DiscardSpool();
  CloseScanner();
  gScanJob.running = 0;
  FillRecord(x, DibStride(8, gScanJob.geometry.imageRowBytes), NonNegative(gScanJob.geometry.imageWidth), yOffset, 0);
  ShowSourceDialogs();
  return TWRC_CANCEL;
}

void ModeCaption(char* caption, int size) {
  caption[0] = 0;
  int n = LoadStringA(TextModule(), ids::kTransferring, caption, size);
  if (n < 0) n = 0;
  const int modeId = ScanModeOfIni(gSettings.scanMode) == kScanText ? ids::kModeText : ids::kModeNamesByClass[ModeClass(gSettings.scanMode)];
  if (n + 1 < size) {
    caption[n] = ' ';
    caption[n + 1] = 0;
    LoadStringA(TextModule(), UINT(modeId), caption + n + 1, size - n - 1);
  }
}

enum StartResult : int { kStartGoOn, kStartRefused, kStartEnded };

// The first call of an image: device checks, the scan into the spool, the rotation, the
// progress dialog and the work buffer. kStartEnded leaves the call's result in *result.
int StartUp(TW_UINT16* result) {
  mx.callCount = 0;
  mx.shownPercent = 0;
  HideSourceDialogs();

  if (OpenScanner() == kScannerUnreachable) {
    CloseScanner();
    ReportStatus(StatusNotReady);
    return kStartRefused;
  }
  if (ScanStatus status = QueryDeviceState(); status != StatusOk) {
    ReportStatus(status);
    return kStartRefused;
  }

  DeviceCondition condition{};
  if (ScanStatus status = QueryDeviceCondition(gSettings.duplex != 0, &condition); status != StatusOk) {
    ReportStatus(status);
    EndImage();
    *result = TWRC_FAILURE;
    return kStartEnded;
  }
  gScanJob.feederLoaded = condition.feederLoaded ? 1 : 0;

  BuildScanParams();
  if (!BeginScan(gScanJob.sharedReply, gScanJob.scanParams, &gScanJob.geometry)) {
    AbortScan();
    ReportStatus(StatusMachineError);
    return kStartRefused;
  }

  // The acquisition's progress window goes on as the strips' one.
  ProgressHoldScope oneProgressWindow;
  // A turned page needs every raw line before its first row: it is spooled. Any other page is
  // read band by band as the calls need it.
  const bool rotating = gSettings.rotation == 1 || gSettings.rotation == 2;
  mx.direct = 0;
  mx.deviceDone = 0;
  bool cancel = false;
  if (!rotating) {
    GeometryFacts facts{};
    const int fault = CheckJobGeometry(&facts);
    mx.acquisitionOk = fault == GeometryOk;
    // Nothing can be read for such a line: the device's announcement is refused before any
    // buffer is sized from it.
    if (fault != GeometryOk) {
      ReportStatus(GeometryFaultStatus(fault));
      gScanJob.acquisitionFailed = 1;
      AbortScan();
    } else {
      mx.direct = 1;
    }
  } else {
    mx.acquisitionOk = AcquireToSpool(kAcquireFinal);
    if (!mx.acquisitionOk) AbortScan();
  }
  // A busy device after the scan is no fault of this scan's; a machine error ends the transfer.
  // (A page read band by band is checked after its last line.)
  if (!mx.direct) {
    if (ScanStatus status = QueryDeviceState(); status != StatusOk && status != StatusBusy) {
      ReportStatus(status);
      mx.acquisitionOk = 0;
      cancel = status == StatusMachineError;
    }
  }
  if (cancel || !mx.acquisitionOk) {
    EndImage();
    *result = TWRC_CANCEL;
    return kStartEnded;
  }

  if (gSettings.rotation == 1 || gSettings.rotation == 2) {
    if (!RotateSpooledImage(&mx.rotated)) {
      EndImage();
      *result = TWRC_CANCEL;
      return kStartEnded;
    }
  }
  if (!TakeGeometry()) {
    ReportStatus(StatusMachineError);
    EndImage();
    *result = TWRC_CANCEL;
    return kStartEnded;
  }

  char caption[128];
  ModeCaption(caption, int(sizeof caption));
  gScanJob.running = 1;
  BeginProgress(ids::kProgressEscHint, 1, 0);
  if (gProgress.dialog) SetWindowTextA(gProgress.dialog, caption);
  if (UpdateProgress(100, 0)) {
    if (gProgress.active) EndProgress();
    FreeRotatedImage(&mx.rotated);
    return kStartRefused;
  }

  mx.workMemory = GlobalAlloc(GHND, kWorkBufferBytes);
  mx.work = mx.workMemory ? static_cast<uint8_t*>(GlobalLock(mx.workMemory)) : nullptr;
  if (!mx.work) {
    ReportStatus(StatusNoMemory);
    EndImage();
    *result = TWRC_CANCEL;
    return kStartEnded;
  }
  mx.bandLoaded = 0;
  mx.bandLinesLeft = 0;
  mx.bandOffset = 0;
  mx.heldLines = 0;
  mx.sharpenOn = 0;
  if (gSettings.sharp != 0 && mx.bitsPerPixel != 1) mx.sharpenOn = AcquireSharpenBuffers(mx.lineBytes);
  ResetSharpenImage();
  mx.active = 1;
  return kStartGoOn;
}

bool OwnedByCaller(TW_UINT32 flags) {
  return (flags & (TWMF_APPOWNS | TWMF_DSMOWNS)) != 0 || (flags & TWMF_DSOWNS) == 0;
}

// A global handle of the caller's that holds at least `usable` bytes. A value that is no global
// memory handle at all is told apart by the memory functions themselves, without touching it.
bool HandleHolds(void* handle, uint32_t usable) {
  if (!handle) return false;
  const UINT flags = GlobalFlags(handle);
  if (flags == GMEM_INVALID_HANDLE || (flags & GMEM_DISCARDED)) return false;
  const SIZE_T size = GlobalSize(handle);
  return size != 0 && size >= usable;
}

// Whether the descriptor names a buffer this call can fill, decided before anything is started
// or written.
bool DescriptorUsable(const TW_MEMORY& memory, uint32_t usable) {
  const TW_UINT32 flags = memory.Flags;
  if (OwnedByCaller(flags)) {
    if (flags & TWMF_POINTER) return memory.TheMem != nullptr;
    if (flags & TWMF_HANDLE) return HandleHolds(memory.TheMem, usable);
    return false;
  }
  return (flags & (TWMF_POINTER | TWMF_HANDLE)) != 0;
}

// Where this call's rows go; null when the buffer cannot be had. The source-owned buffer is made
// for the usable length of the image's first call, so later calls never fill more of it.
uint8_t* Destination(TW_MEMORY& memory, uint32_t* usable, CallLock& lock) {
  const TW_UINT32 flags = memory.Flags;
  if (OwnedByCaller(flags)) {
    if (flags & TWMF_POINTER) return static_cast<uint8_t*>(memory.TheMem);
    if ((flags & TWMF_HANDLE) && HandleHolds(memory.TheMem, *usable) && lock.Lock(memory.TheMem)) return lock.data;
    return nullptr;
  }
  if (!(flags & (TWMF_POINTER | TWMF_HANDLE))) return nullptr;
  if (mx.rowsSent == 0 || !gSourceBuffer.handle) {
    FreeSourceOwnedBuffer();
    gSourceBuffer.handle = GlobalAlloc(GHND, SIZE_T(*usable) + kSourceBufferSlack);
    if (!gSourceBuffer.handle) return nullptr;
  }
  const SIZE_T size = GlobalSize(gSourceBuffer.handle);
  if (size <= kSourceBufferSlack) {
    FreeSourceOwnedBuffer();
    return nullptr;
  }
  if (*usable > size - kSourceBufferSlack) *usable = uint32_t(size - kSourceBufferSlack);
  if (flags & TWMF_POINTER) {
    // Stays locked for the application until the block is freed; a block that is already
    // locked is at the same address.
    uint8_t* p = static_cast<uint8_t*>(GlobalLock(gSourceBuffer.handle));
    if (!p) {
      FreeSourceOwnedBuffer();
      return nullptr;
    }
    if (gSourceBuffer.locked)
      GlobalUnlock(gSourceBuffer.handle);
    else
      gSourceBuffer.locked = 1;
    memory.TheMem = p;
    return p;
  }
  if (!lock.Lock(gSourceBuffer.handle)) {
    FreeSourceOwnedBuffer();
    return nullptr;
  }
  memory.TheMem = gSourceBuffer.handle;
  return lock.data;
}

// Raw lines straight from the device, as a band needs them: the reads of a scan job, a wait on a
// slow device keeping the progress dialog live and its Cancel stopping the read. A read that
// failed (told to the user, or the user's cancel) ends the scan on the device.
bool ReadDeviceLines(void*, uint8_t* to, uint32_t bytes) {
  const uint32_t b = mx.lineBytes;
  const uint32_t lines = b ? bytes / b : 0;
  ExchangeWaitScope cancellable(ProgressCancelledWhileWaiting);
  for (uint32_t got = 0; got < lines;) {
    const int r = ReadScanLines(to + size_t(got) * b, int(lines - got));
    if (r <= 0) {
      // A read stopped half-way leaves the rest of its reply on the way: a new connection,
      // which abandons the scan on the device, carries the abort and the status query.
      if (ExchangeCancelled()) {
        CloseScanner();
        OpenScanner();
      }
      AbortScan();
      mx.deviceDone = 1;
      gScanJob.acquisitionFailed = 1;
      if (ScanStatus status = QueryDeviceState(); status != StatusOk && status != StatusBusy) ReportStatus(status);
      return false;
    }
    got += uint32_t(r) > lines - got ? lines - got : uint32_t(r);
  }
  return true;
}

// The end of a page read band by band, once the band that completes the image is in: the raw
// lines below the image are read too (into the work buffer's spare end, which no band uses),
// and the device is asked how the scan ended, as a spooled page is before its first strip. A
// busy device is no fault of this scan's.
bool FinishDeviceScan() {
  const uint32_t b = mx.lineBytes;
  uint8_t* spare = mx.work + kWorkBufferUsable;
  // The geometry check let through only lines that one device read carries (at most 64 KB),
  // so the spare end takes at least two.
  static_assert(kWorkBufferBytes - kWorkBufferUsable >= 2 * kMaxReadBytes);
  const uint32_t fit = (kWorkBufferBytes - kWorkBufferUsable) / b;
  if (fit == 0) return false;
  while (mx.rawLinesLeft > 0) {
    const uint32_t n = Min(fit, mx.rawLinesLeft);
    if (!ReadDeviceLines(nullptr, spare, n * b)) return false;
    mx.rawLinesLeft -= n;
  }
  gScanJob.geometry.rawLinesLeft = 0;
  mx.deviceDone = 1;
  if (ScanStatus status = QueryDeviceState(); status != StatusOk && status != StatusBusy) {
    ReportStatus(status);
    return false;
  }
  gScanJob.acquisitionFailed = 0;
  return true;
}

enum RefillResult : int { kRefilled, kRefillLost, kRefillEnded };

// Reads the next band of raw lines into the work buffer: no more lines than the caller's buffer
// takes rows, and no more than the work buffer holds.
// With sharpening the band's last line is held back for the next band, whose first line is its
// lower neighbour: a band takes one line more than the call hands out, so that every call
// still hands out a buffer's worth of rows.
// kRefillLost: the spool went or was cut short; kRefillEnded: the device read or the device's
// end of the scan failed (told, or the user's cancel).
int RefillBand(uint32_t usable) {
  const uint32_t b = mx.lineBytes;
  const uint32_t held = mx.heldLines;
  const uint32_t want = usable / mx.stride + (mx.sharpenOn ? 1 - held : 0);
  const uint32_t n = Min(Min(want, mx.rawLinesLeft), kWorkBufferUsable / b - held);
  if (held) memmove(mx.work, mx.work + mx.bandOffset, b);
  mx.bandOffset = 0;
  if (!mx.acquisitionOk || n == 0) return kRefillLost;
  const std::span<uint8_t> work(mx.work, kWorkBufferBytes);
  if (mx.direct) {
    if (!LoadBandLinesWith(work, held, n, ReadDeviceLines, nullptr)) return mx.deviceDone ? kRefillEnded : kRefillLost;
  } else if (!LoadBandLinesAt(work, held, n, mx.rotated.data ? &mx.rotated : nullptr)) {
    return kRefillLost;
  }
  const uint32_t lines = held + n;
  mx.rawLinesLeft -= n;
  gScanJob.geometry.rawLinesLeft = int32_t(mx.rawLinesLeft);
  const bool hold = mx.sharpenOn && mx.rawLinesLeft > 0;
  mx.heldLines = hold ? 1 : 0;
  mx.bandLinesLeft = hold ? lines - 1 : lines;
  if (mx.sharpenOn)
    SharpenLines(std::span<uint8_t>(mx.work, size_t(lines) * b), lines,
                 mx.bitsPerPixel == 24 ? kSharpenColourLines : kSharpenGreyLines, mx.rawLineUnit, hold);
  if (mx.rawLinesLeft == 0 && !mx.direct) gScanJob.acquisitionFailed = 0;
  mx.bandLoaded = 1;
  // The band that completes the image ends the device's scan before any of its rows goes out.
  if (mx.direct && !mx.deviceDone && mx.rowsSent + mx.bandLinesLeft >= mx.height && !FinishDeviceScan())
    return kRefillEnded;
  return kRefilled;
}

}  // namespace

void EndMemoryTransfer() {
  if (mx.active) EndImage();
}

int MemoryImageUnderway() { return mx.active; }

namespace {

TW_UINT16 TransferStrip(const OperationRecord& op) {
  if (op.msg != MSG_GET) {
    gScanJob.prepared = 0;
    return FailOperation(ids::kOpGeneralImageMemXfer, TWCC_BADPROTOCOL);
  }
  if (!op.data) return FailNullData();
  TW_IMAGEMEMXFER& x = *static_cast<TW_IMAGEMEMXFER*>(op.data);
  const uint32_t yOffset = mx.rowsSent;
  x.XOffset = 0;
  x.YOffset = yOffset;

  // An image whose job was rewritten under it cannot go on from its spool.
  if (mx.active && !GeometryUnchanged()) {
    EndImage();
    return Refuse(x, yOffset);
  }
  // The image info of this page could not prepare it and told the user why: a failure on that
  // word, not prepared (and told) again.
  if (!mx.active && gScanJob.imageInfoFailed) {
    gScanJob.imageInfoFailed = 0;
    NoteFaultShown();
    return Refuse(x, yOffset);
  }
  if (!mx.active && (!DeviceFound() || (!gScanJob.prepared && !PrepareScanJob())))
    return Refuse(x, yOffset);

  SetJobPhase(kJobTransferring);
  uint32_t usable = Min(x.Memory.Length, kMemXferMaxUsable);
  const uint32_t stride = mx.active ? mx.stride : DibStride(8, gScanJob.geometry.imageRowBytes);
  if (stride >= usable) {
    ShowTooBig();
    // A smaller buffer in the middle of an image ends it: the rows left cannot be handed out.
    if (mx.active) EndImage();
    return Refuse(x, yOffset);
  }
  if (!DescriptorUsable(x.Memory, usable)) {
    ConditionCode() = TWCC_BUMMER;
    FillRecord(x, stride, mx.active ? mx.width : NonNegative(gScanJob.geometry.imageWidth), yOffset, 0);
    return TWRC_FAILURE;
  }

  if (!mx.active) {
    TW_UINT16 ended = TWRC_FAILURE;
    switch (StartUp(&ended)) {
      case kStartRefused: return Refuse(x, yOffset);
      case kStartEnded:
        FillRecord(x, DibStride(8, gScanJob.geometry.imageRowBytes), NonNegative(gScanJob.geometry.imageWidth), yOffset, 0);
        return ended;
      default: break;
    }
    // A rotation turns the rows: the turned row must fit the buffer too.
    if (mx.stride >= usable) {
      ShowTooBig();
      EndImage();
      return Refuse(x, yOffset);
    }
  }

  ConditionCode() = TWCC_BUMMER;
  const uint32_t outStride = mx.stride, outWidth = mx.width;
  auto output = [&](TW_UINT16 result, uint32_t rows) {
    FillRecord(x, outStride, outWidth, yOffset, rows);
    return result;
  };

  CallLock lock;
  uint8_t* dest = Destination(x.Memory, &usable, lock);
  if (!dest) return output(TWRC_FAILURE, 0);

  uint32_t rows = Min(usable / mx.stride, mx.height - mx.rowsSent);
  if (!mx.bandLoaded) {
    const int refill = RefillBand(usable);
    // The spool went or was cut short under the image.
    if (refill == kRefillLost) ReportStatus(StatusWriteFailed);
    if (refill != kRefilled) {
      EndImage();
      return output(TWRC_CANCEL, 0);
    }
  }
  rows = Min(rows, mx.bandLinesLeft);
  if (rows == 0) return output(TWRC_FAILURE, 0);

  const uint32_t b = mx.lineBytes;
  uint8_t* lines = mx.work + mx.bandOffset;
  ToneBandLines(std::span<uint8_t>(lines, size_t(rows) * b), rows, kBandFinal);
  // Each row at its stride, its padding zero; a row longer than the raw line ends in zeros.
  const uint32_t copy = Min(b, mx.rowBytes);
  for (uint32_t k = 0; k < rows; ++k) {
    uint8_t* row = dest + size_t(k) * mx.stride;
    memcpy(row, lines + size_t(k) * b, copy);
    memset(row + copy, 0, mx.stride - copy);
  }
  mx.bandOffset += rows * b;
  mx.bandLinesLeft -= rows;
  if (mx.bandLinesLeft == 0) mx.bandLoaded = 0;

  mx.rowsSent += rows;
  const uint32_t percent = uint32_t(uint64_t(mx.rowsSent) * 100 / mx.height);
  ++mx.callCount;
  if (percent > mx.shownPercent && mx.callCount % 10 == 0) {
    if (UpdateProgress(mx.height, mx.rowsSent)) {
      AbortScan();
      mx.deviceDone = 1;
      EndImage();
      return output(TWRC_CANCEL, 0);
    }
    mx.shownPercent = percent;
  }
  if (mx.rowsSent >= mx.height) {
    EndImage();
    return output(TWRC_XFERDONE, rows);
  }
  return output(TWRC_SUCCESS, rows);
}

}  // namespace

TW_UINT16 HandleImageMemXfer(const OperationRecord& op) {
  // Only a transfer that is ready or under way has strips: before the enable, after the close or
  // after the last page was ended there is nothing to scan.
  if (gSession.state != kStateXferReady) return FailOperation(ids::kOpGeneralImageMemXfer, TWCC_SEQERROR);
  FaultScope faults;
  TW_UINT16 result = TransferStrip(op);
  // A strip that was handed out leaves no failure behind for DAT_STATUS.
  if (result == TWRC_SUCCESS || result == TWRC_XFERDONE) ConditionCode() = TWCC_SUCCESS;
  // TWRC_CANCEL is the user's word: a call that a device or scan fault ended, which the user
  // was told about, failed. The channel goes too: the device may have left bytes on it.
  if ((result == TWRC_CANCEL || result == TWRC_FAILURE) && faults.Shown()) {
    CloseScanner();
    ConditionCode() = TWCC_OPERATIONERROR;
    result = TWRC_FAILURE;
  }
  return result;
}

}  // namespace hv
