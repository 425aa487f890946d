// The fault record of the operation under way, and the one message it shows.
#include "ui/fault_report.h"

#include <windows.h>

#include "resources/string_ids.h"
#include "ui/message_box.h"

namespace hv {

FaultRecord gFaultRecord = {};

void ReportFault(int messageId) {
  if (gFaultRecord.depth > 0) {
    if (gFaultRecord.shown) return;
    gFaultRecord.shown = 1;
    gFaultRecord.messageId = messageId;
  }
  // A box that could not be shown told the user nothing: the answer must not say it did.
  if (ShowMessage(GetActiveWindow(), messageId, nullptr) == 0 && gFaultRecord.depth > 0) {
    gFaultRecord.shown = 0;
    gFaultRecord.messageId = 0;
  }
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
    if (gFaultRecord.depth > 0) {
      if (gFaultRecord.shown) return;
      gFaultRecord.shown = 1;
    }
    return ShowDiskFull();
  }
  if (int id = StatusMessageId(status)) ReportFault(id);
}

void NoteFaultShown() {
  if (gFaultRecord.depth > 0) gFaultRecord.shown = 1;
}

void NoteUserCancel() {
  if (gFaultRecord.depth > 0) gFaultRecord.cancelled = 1;
}

FaultScope::FaultScope() {
  if (gFaultRecord.depth++ == 0) gFaultRecord = {1, 0, 0, 0};
}

FaultScope::~FaultScope() {
  if (gFaultRecord.depth > 0) --gFaultRecord.depth;
}

}  // namespace hv
