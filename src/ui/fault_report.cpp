// The fault record of the operation under way, and the one message it shows.
#include "ui/fault_report.h"

#include <windows.h>

#include "resources/string_ids.h"
#include "ui/message_box.h"

namespace hv {

FaultRecord faultRecord = {};

void ReportFault(int messageId) {
  if (faultRecord.depth > 0) {
    if (faultRecord.shown) return;
    faultRecord.shown = 1;
    faultRecord.messageId = messageId;
  }
  ShowMessage(GetActiveWindow(), messageId, nullptr);
}

int StatusMessageId(ScanStatus status) {
  switch (status) {
    case StatusNotReady: return ids::kScannerNotReady;
    case StatusJam: return ids::kDocumentJam;
    case StatusMachineError: return ids::kMachineError;
    case StatusBusy: return ids::kScannerBusy;
    case StatusNoPaper: return ids::kAdfDuplexNoPaper;
    case StatusReadError: return ids::kReadDataError;
    case StatusTooLarge: return ids::kAreaTooBig;
    case StatusNoMemory: return ids::kMemoryNotEnough;
    case StatusWriteFailed: return ids::kCondDiskWrite;
    case StatusNoData: return ids::kNoScanningData;
    case StatusFeederLoaded: return ids::kPrescanNotOnAdf;
    default: return 0;
  }
}

void ReportStatus(ScanStatus status) {
  if (status == StatusCancelled) return NoteUserCancel();
  if (status == StatusDiskFull) {
    // The disk-space message, with the drive, once in the operation like any other.
    if (faultRecord.depth > 0) {
      if (faultRecord.shown) return;
      faultRecord.shown = 1;
    }
    return ShowDiskFull();
  }
  if (int id = StatusMessageId(status)) ReportFault(id);
}

void NoteFaultShown() {
  if (faultRecord.depth > 0) faultRecord.shown = 1;
}

void NoteUserCancel() {
  if (faultRecord.depth > 0) faultRecord.cancelled = 1;
}

FaultScope::FaultScope() {
  if (faultRecord.depth++ == 0) faultRecord = {1, 0, 0, 0};
}

FaultScope::~FaultScope() {
  if (faultRecord.depth > 0) --faultRecord.depth;
}

}  // namespace hv
