// DG_IMAGE / DAT_IMAGENATIVEXFER: one page scanned and handed to the application as a packed
// DIB in movable global memory, and the transfer framing the file transfer uses too.
#include "transfer/native_xfer.h"

#include <cstring>

#include "common/bytes.h"
#include "common/global_block.h"
#include "common/test_seams.h"
#include "device/device_facts.h"
#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "job/prepare_scan_job.h"
#include "job/band_processing.h"
#include "job/run_scan_job.h"
#include "pipeline/line_kernels.h"
#include "resources/string_ids.h"
#include "settings/scan_settings.h"
#include "transfer/memory_xfer.h"
#include "twain/handlers.h"
#include "ui/fault_report.h"
#include "twain/manager_entry.h"
#include "ui/dialog_windows.h"
#include "ui/progress.h"

namespace hv {
namespace {

HWND CurrentJobDialog() { return gSettings.automatic == kFormManual ? gDialogs.manualScan : gDialogs.autoScan; }

void ShowIfAny(HWND w, int how) {
  if (w) ShowWindow(w, how);
}

// The push-scan dialog stays above the dialogs it keeps disabled.
void RaisePushDialog() {
  if (gScanJob.pushWaiting != 1 || !gDialogs.push) return;
  BringWindowToTop(gDialogs.push);
  InvalidateRect(gDialogs.push, nullptr, TRUE);
  UpdateWindow(gDialogs.push);
}

uint64_t DibPixelBytes() { return uint64_t(DibStride(8, gScanJob.geometry.imageRowBytes)) * uint32_t(gScanJob.geometry.imageHeight); }

}  // namespace

uint32_t DibColourTableBytes(int32_t bitsPerPixel) {
  return bitsPerPixel == 1 ? 8u : bitsPerPixel == 8 ? 1024u : 0u;
}

int JobFitsDib() {
  const int32_t bpp = gScanJob.geometry.bitsPerPixel;
  if (bpp != 1 && bpp != 8 && bpp != 24) return 0;
  if (gScanJob.geometry.imageWidth <= 0 || gScanJob.geometry.imageHeight <= 0 || gScanJob.geometry.imageRowBytes == 0) return 0;
  // Rows shorter than biWidth pixels would make every reader of the DIB run past its rows.
  if (uint64_t(gScanJob.geometry.imageRowBytes) * 8 < uint64_t(gScanJob.geometry.imageWidth) * uint32_t(bpp)) return 0;
  const uint64_t total = kDibHeaderBytes + kDibSpareBytes + DibColourTableBytes(bpp) + DibPixelBytes();
  return total <= 0x7FFF0000u ? 1 : 0;
}

void FillDibHeader(std::span<uint8_t> out) {
  const int32_t bpp = gScanJob.geometry.bitsPerPixel;
  const uint32_t tableBytes = DibColourTableBytes(bpp);
  if (out.size() < kDibHeaderBytes + tableBytes) return;
  uint8_t* h = out.data();
  const uint32_t pelsPerMeter = uint32_t(gScanJob.geometry.xResolution) * 10000u / 254u;
  StoreLe32(h + 0, kDibHeaderBytes);
  StoreLe32(h + 4, uint32_t(gScanJob.geometry.imageWidth));
  StoreLe32(h + 8, uint32_t(gScanJob.geometry.imageHeight));  // positive: rows stored bottom-up
  StoreLe16(h + 12, 1);
  StoreLe16(h + 14, uint16_t(bpp));
  StoreLe32(h + 16, 0);  // BI_RGB
  StoreLe32(h + 20, uint32_t(DibPixelBytes()));
  StoreLe32(h + 24, pelsPerMeter);
  StoreLe32(h + 28, pelsPerMeter);
  StoreLe32(h + 32, bpp == 1 ? 2u : bpp == 8 ? 256u : 0u);
  StoreLe32(h + 36, 0);
  uint8_t* table = h + kDibHeaderBytes;
  if (bpp == 1) {
    // Entry 0 black, entry 1 white: the delivered bits have 1 for white.
    table[4] = table[5] = table[6] = 255;
  } else if (bpp == 8) {
    for (uint32_t i = 0; i < 256; ++i) table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = uint8_t(i);
  }
}

RowProgress StartRowProgress() {
  return {65535u / gScanJob.geometry.imageRowBytes, uint32_t(gScanJob.geometry.imageHeight), 0};
}

int StepRowProgress(RowProgress& p, uint32_t t) {
  if (p.step == 0 || t < p.step || (t % p.step != 0 && t != p.height)) return 0;
  const uint32_t percent = uint32_t(uint64_t(t) * 100 / p.height);
  if (percent < p.lastPercent + 1) return 0;
  p.lastPercent = percent;
  if (!UpdateProgress(p.height, t) || t == p.height) return 0;
  // The device may still hold the scan's state; it is told the page is abandoned.
  AbortScan();
  return 1;
}

int ReadOutputRow(uint8_t* row) {
  if (gJobOutput.file == INVALID_HANDLE_VALUE) return 0;
  DWORD got = 0;
  return ReadFile(gJobOutput.file, row, gScanJob.geometry.imageRowBytes, &got, nullptr) && got == gScanJob.geometry.imageRowBytes;
}

OutputRowReader::~OutputRowReader() {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

int OutputRowReader::Next(uint8_t* row) {
  const uint32_t rowBytes = gScanJob.geometry.imageRowBytes;
  if (rowBytes == 0 || gJobOutput.file == INVALID_HANDLE_VALUE) return 0;
  if (!block) {
    capacity = (1u << 20) / rowBytes;
    if (capacity == 0) capacity = 1;
    block = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, SIZE_T(capacity) * rowBytes));
    if (!block) return ReadOutputRow(row);
  }
  if (next == filled) {
    DWORD got = 0;
    if (!ReadFile(gJobOutput.file, block, capacity * rowBytes, &got, nullptr)) return 0;
    filled = got / rowBytes;  // a trailing part of a row is a short file: the next call fails
    next = 0;
    if (filled == 0) return 0;
  }
  memcpy(row, block + size_t(next) * rowBytes, rowBytes);
  ++next;
  return 1;
}

TW_UINT16 UndeliveredResult(const FaultScope& faults, int opTextId, TW_UINT16 code) {
  if (faults.Cancelled()) return TWRC_CANCEL;
  CloseScanner();
  if (faults.Shown()) {
    ConditionCode() = TWCC_OPERATIONERROR;
    return TWRC_FAILURE;
  }
  return FailOperation(opTextId, code);
}

int HideForTransfer() {
  if (gScanJob.pushWaiting == 1) ShowIfAny(gDialogs.push, SW_HIDE);
  if (!DeviceFound()) return 0;
  ShowIfAny(CurrentJobDialog(), SW_HIDE);
  ShowIfAny(gDialogs.preview, SW_HIDE);
  return 1;
}

int PrepareTransferJob() {
  // The image info of this page could not prepare it and told the user why: the transfer that
  // follows fails on that word, without preparing (and telling) again.
  if (!gScanJob.prepared && gScanJob.imageInfoFailed) {
    gScanJob.imageInfoFailed = 0;
    NoteFaultShown();
    return 0;
  }
  if (!gScanJob.prepared && !PrepareScanJob()) return 0;
  SetJobPhase(kJobTransferring);
  return 1;
}

int PrepareAndRun() {
  if (!PrepareTransferJob()) return -1;
  return RunScanJob();
}

void EndTransfer() {
  // Every output file of this job goes, also that of a run that failed after creating it: no
  // later transfer reads it.
  DiscardOutputFile();
  // The page's end asks the device about the feeder on the same channel; it is parked, and
  // closed right away when the page did not end in step with the device.
  ParkScanner();
  SetJobPhase(kJobIdle);
  gScanJob.outputReady = 0;
  gScanJob.prepared = 0;
  gScanJob.running = 0;
  if (gScanJob.pushWaiting == 1) ShowIfAny(gDialogs.push, SW_SHOW);
  if (gScanJob.pushWaiting == 1 && gDialogs.autoScan) EnableWindow(gDialogs.autoScan, FALSE);
  ShowIfAny(CurrentJobDialog(), SW_SHOW);
  ShowIfAny(gDialogs.preview, SW_SHOW);
  RaisePushDialog();
}

namespace {

SIZE_T DibBlockBytes() {
  return kDibHeaderBytes + kDibSpareBytes + DibColourTableBytes(gScanJob.geometry.bitsPerPixel) + SIZE_T(DibPixelBytes());
}

}  // namespace

int AllocateNativeImage(GlobalBlock* block, DibRows* rows) {
  *rows = DibRows{};
  if (!JobFitsDib()) return 1;
  // A rotation holds the whole turned image while it works: beside the DIB that would pass
  // the memory the driver may take, so such a page allocates its DIB afterwards.
  if (gSettings.rotation == 1 || gSettings.rotation == 2) return 1;
  if (gTestSeams.dibAllocFails || !block->Alloc(DibBlockBytes(), ApplicationMemory())) return 0;
  const uint32_t tableBytes = DibColourTableBytes(gScanJob.geometry.bitsPerPixel);
  rows->pixels = block->data + kDibHeaderBytes + tableBytes;
  rows->bytes = SIZE_T(DibPixelBytes());
  rows->stride = DibStride(8, gScanJob.geometry.imageRowBytes);
  rows->rowBytes = gScanJob.geometry.imageRowBytes;
  rows->height = uint32_t(gScanJob.geometry.imageHeight);
  rows->blueFirst = gScanJob.geometry.bitsPerPixel == 24;
  return 1;
}

TW_UINT16 BuildNativeImage(HGLOBAL* handle, GlobalBlock* made, const DibRows* rows) {
  *handle = nullptr;
  if (!JobFitsDib()) return TWRC_FAILURE;
  const uint32_t stride = DibStride(8, gScanJob.geometry.imageRowBytes);
  const uint32_t tableBytes = DibColourTableBytes(gScanJob.geometry.bitsPerPixel);
  const uint32_t height = uint32_t(gScanJob.geometry.imageHeight);
  const SIZE_T size = DibBlockBytes();

  GlobalBlock own;
  GlobalBlock& block = made && made->data && made->bytes == size ? *made : own;
  const bool filled = &block == made && rows && rows->filled;
  if (!block.data && !block.Alloc(size, ApplicationMemory())) return TWRC_FAILURE;
  FillDibHeader(std::span<uint8_t>(block.data, kDibHeaderBytes + tableBytes));

  TransferProgressScope progress;
  if (UpdateProgress(100, 0)) return TWRC_CANCEL;

  uint8_t* pixels = block.data + kDibHeaderBytes + tableBytes;
  const bool colour = gScanJob.geometry.bitsPerPixel == 24;
  RowProgress steps = StartRowProgress();
  if (filled) {
    // The rows are in place already: the image's step still counts up and takes a stop.
    for (uint32_t t = 1; t <= height; ++t)
      if (StepRowProgress(steps, t)) return TWRC_CANCEL;
  } else {
    OutputRowReader reader;
    // The first line of the output file is the top of the image: the last row of the DIB.
    uint8_t* row = pixels + size_t(height - 1) * stride;
    for (uint32_t t = 1; t <= height; ++t, row -= stride) {
      if (!reader.Next(row)) {
        ReportStatus(StatusWriteFailed);
        return TWRC_FAILURE;
      }
      if (colour) SwapRedBlue(std::span<uint8_t>(row, stride), stride / 3);
      if (StepRowProgress(steps, t)) return TWRC_CANCEL;
    }
  }
  UpdateProgress(100, 100);
  *handle = block.Release();
  return TWRC_XFERDONE;
}

TW_UINT16 HandleImageNativeXfer(const OperationRecord& op) {
  // In the middle of a memory image the transfer under way is that one's, and it goes on.
  if (gSession.state != kStateXferReady || MemoryImageUnderway())
    return FailOperation(ids::kOpGeneralImageNativeXfer, TWCC_SEQERROR);
  if (op.msg != MSG_GET) return FailOperation(ids::kOpGeneralImageNativeXfer, TWCC_BADPROTOCOL);
  if (!op.data) return FailNullData();
  TW_MEMREF& out = *static_cast<TW_MEMREF*>(op.data);
  out = nullptr;

  TW_UINT16 result = TWRC_FAILURE;
  FaultScope faults;
  if (HideForTransfer()) {
    // The acquisition, the bands and the image share one progress window.
    ProgressHoldScope oneProgressWindow;
    // The DIB is allocated before the scan starts, so that the bands can put their rows into
    // it as they complete and its pages are touched while the device still sends.
    GlobalBlock image;
    DibRows rows{};
    const bool prepared = PrepareTransferJob() != 0;
    const bool allocated = prepared && AllocateNativeImage(&image, &rows);
    const int run = !prepared ? -1 : !allocated ? 0 : RunScanJob(rows.pixels ? &rows : nullptr);
    if (prepared && !allocated) {
      // No memory for the image: nothing is scanned, and the application hears it as when
      // the image could not be made after the scan.
      result = UndeliveredResult(faults, ids::kOpGeneralImageNativeXfer, TWCC_LOWMEMORY);
    } else if (run < 0) {
      result = UndeliveredResult(faults, ids::kOpGeneralImageNativeXfer, TWCC_BUMMER);
    } else if (run > 0) {
      if (gSession.ownApplication && faults.Cancelled()) {
        // Our own application takes XFERDONE with no image as "nothing came" and goes on.
        ConditionCode() = TWCC_BUMMER;
        ReportFailure(ids::kOpGeneralImageNativeXfer, TWCC_BUMMER);
      } else {
        result = UndeliveredResult(faults, ids::kOpGeneralImageNativeXfer, TWCC_BUMMER);
      }
      if (gSession.ownApplication) result = TWRC_XFERDONE;
    } else {
      HGLOBAL dib = nullptr;
      result = BuildNativeImage(&dib, &image, &rows);
      out = dib;
      if (result != TWRC_XFERDONE) result = UndeliveredResult(faults, ids::kOpGeneralImageNativeXfer, TWCC_LOWMEMORY);
    }
  }
  // A page that was not delivered (failed, cancelled) lets the device go at once.
  if (result != TWRC_XFERDONE || !out) CloseScanner();
  EndTransfer();
  return result;
}

}  // namespace hv
