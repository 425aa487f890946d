// One failure, one message: the device and scan faults of one operation are told to the user
// once, and what happened (a message shown, the user's cancel) is kept for the TWAIN handler
// that answers the application to turn into its result and condition code.
#pragma once
#include "common/scan_status.h"

namespace hv {

// What the open scope has seen. Outside a scope nothing is kept and every fault is shown.
struct FaultRecord {
  int depth;      // open FaultScopes
  int messageId;  // the message shown for the first fault, 0 when none
  int shown;      // a fault message was shown (by ReportFault or by whoever noted it)
  int cancelled;  // the user stopped the operation in a progress dialog
};
extern FaultRecord gFaultRecord;

// Shows the message of a fault (ShowMessage, owned by the active window) unless the open scope
// has shown one already: the first fault is what the user is told, the rest follow from it.
void ReportFault(int messageId);
// The message of a status, the one table for all of them: 0 for StatusOk and StatusCancelled
// (nothing to tell) and StatusDiskFull (its check shows its own message, with the drive).
int StatusMessageId(ScanStatus status);
// ReportFault with the status's message; a cancel is noted instead, and a full disk gets the
// disk-space message with the drive (once in the scope, as any fault).
void ReportStatus(ScanStatus status);
// A fault message that some other code showed itself (the free-space check).
void NoteFaultShown();
// The user asked a progress dialog to stop.
void NoteUserCancel();

// One operation that answers the application (a transfer, an open, a pending-transfer query).
struct FaultScope {
  FaultScope();
  ~FaultScope();
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;
  bool Shown() const { return gFaultRecord.shown != 0; }
  // Cancelled by the user, and nothing went wrong that the user was told about.
  bool Cancelled() const { return gFaultRecord.cancelled != 0 && gFaultRecord.shown == 0; }
};

}  // namespace hv
