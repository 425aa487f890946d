// The native transfer (a packed DIB in global memory) and the framing it shares with the file
// transfer: hiding the dialogs, preparing and running the job, and the clean-up on every path.
#pragma once
#include <windows.h>

#include <cstdint>
#include <span>

#include "common/dib.h"
#include "common/global_block.h"
#include "twain/twain_types.h"
#include "ui/fault_report.h"

namespace hv {

struct DibRows;

// The spare area after the pixel rows that every DIB block carries.
inline constexpr uint32_t kDibSpareBytes = 96;
// Colour table bytes for a bit depth: 8 bi-level (black, white), 1024 grey, 0 colour.
uint32_t DibColourTableBytes(int32_t bitsPerPixel);
// The BITMAPINFOHEADER and colour table of the current job, written into out (at least
// 40 + DibColourTableBytes bytes, zero-filled by the caller).
void FillDibHeader(std::span<uint8_t> out);
// 1 when the job's geometry can be handed out as a DIB: positive sizes, a known bit depth, rows
// that hold every pixel, and a block that fits 32 bits.
int JobFitsDib();

// Row progress of a transfer: k = 65535 / ImageRowBytes rows between looks at the dialog, at
// most once per percent.
struct RowProgress {
  uint32_t step;
  uint32_t height;
  uint32_t lastPercent;
};
RowProgress StartRowProgress();
// After line t (1-based): 1 when the user asked to stop before the last line (AbortScan has
// been sent), 0 to go on.
int StepRowProgress(RowProgress& progress, uint32_t t);
// Reads the next ImageRowBytes bytes of the output file; 1 when they all came.
int ReadOutputRow(uint8_t* row);
// The same, reading the file a block of many rows at a time: one read call per block instead
// of one per row, which under Wine is most of the cost of reading the image back.
struct OutputRowReader {
  uint8_t* block = nullptr;
  uint32_t capacity = 0, filled = 0, next = 0;  // in rows
  OutputRowReader() = default;
  ~OutputRowReader();
  OutputRowReader(const OutputRowReader&) = delete;
  OutputRowReader& operator=(const OutputRowReader&) = delete;
  int Next(uint8_t* row);
};

// Framing step 2: hides the push dialog, the scan dialog and the preview. 0 when no device was
// found at open (the transfer then fails quietly).
int HideForTransfer();
// Framing step 3 and the start of 4: prepares the job when none is, then runs it. The
// RunScanJob result, or -1 when the preparation failed (it showed its message).
int PrepareAndRun();
// Its first half: prepares the job when none is and marks it transferring. 0 when the
// preparation failed (it showed its message).
int PrepareTransferJob();
// Framing step 5: the output file closed and deleted, the job flags cleared, the dialogs back.
void EndTransfer();

// The answer to a transfer that delivers nothing: TWRC_CANCEL when the user stopped it (and was
// told of no fault); else TWRC_FAILURE with TWCC_OPERATIONERROR when a message already told the
// user why, or with `code` and its failure box (opTextId) when nothing did. After a failure the
// channel is closed: whatever the device left on it is not read as the next reply.
TW_UINT16 UndeliveredResult(const FaultScope& faults, int opTextId, TW_UINT16 code);

// The DIB of the job's output file: TWRC_XFERDONE with *handle set, TWRC_CANCEL (the user
// stopped it) or TWRC_FAILURE (no memory; or the output file unreadable, reported) with *handle
// null.
// made and rows, when given, are the block AllocateNativeImage took before the scan: its rows
// are used as the bands left them when rows->filled, else read from the output file into it.
TW_UINT16 BuildNativeImage(HGLOBAL* handle, GlobalBlock* made = nullptr, const DibRows* rows = nullptr);
// The DIB's block for the prepared job, before its scan, and where its rows lie. 0 when the
// memory cannot be had; 1 otherwise, with nothing taken for a page whose DIB is made after
// the scan (a rotation, a geometry no DIB can hold: BuildNativeImage then decides).
int AllocateNativeImage(GlobalBlock* block, DibRows* rows);

}  // namespace hv
