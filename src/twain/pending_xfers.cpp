// DAT_PENDINGXFERS: whether another page waits in the document feeder after the last transfer.
#include <windows.h>

#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "resources/string_ids.h"
#include "settings/scan_settings.h"
#include "transfer/memory_xfer.h"
#include "twain/capability.h"
#include "twain/handlers.h"
#include "ui/message_box.h"

namespace hv {
namespace {

// 1 with count set to 1 exactly when the last scan came from the feeder and paper is still in
// it; 0 after telling the user why the device could not be asked (count stays 0).
int QueryFeeder(TW_UINT16& count) {
  count = 0;
  if (OpenScanner() == kScannerUnreachable) {
    ShowMessage(GetActiveWindow(), ids::kScannerNotReady, nullptr);
    return 0;
  }
  // Only a failed exchange stops the count; a jam is the next scan's to tell.
  DeviceCondition condition{};
  if (QueryDeviceCondition(false, &condition) == StatusMachineError) {
    // Closed here too, so a failed conversation does not leave the device held.
    CloseScanner();
    ShowMessage(GetActiveWindow(), ids::kMachineError, nullptr);
    return 0;
  }
  if (condition.feederLoaded && gScanJob.feederLoaded) count = 1;
  // The batch's next page, if any, follows on the same channel.
  ParkScanner();
  return 1;
}

void RaiseDialog(HWND dialog) {
  if (!dialog) return;
  BringWindowToTop(dialog);
  InvalidateRect(dialog, nullptr, TRUE);
  UpdateWindow(dialog);
}

bool SourceOpen() {
  return gSession.state == kStateOpen || gSession.state == kStateEnabled ||
         gSession.state == kStateXferReady;
}

// The application asked for this many pages of the batch and has had them: nothing more is
// offered, whatever the feeder holds.
bool BatchComplete() {
  return gCapability.xferCount > 0 && gSession.batchXfers >= gCapability.xferCount;
}

}  // namespace

TW_UINT16 HandlePendingXfers(const OperationRecord& op) {
  TW_UINT16 result = TWRC_SUCCESS;
  TW_UINT16 count = 0;
  switch (op.msg) {
    case MSG_GET:
      // The count below is the one answer: the device is asked once, so a fault is told once.
      if (!op.data) return FailNullData();
      if (!SourceOpen()) result = FailOperation(ids::kOpGeneralPendingXfer, TWCC_SEQERROR);
      break;
    case MSG_ENDXFER:
    case MSG_RESET:
      // MSG_RESET discards nothing: the next transfer scans the next page all the same.
      if (!op.data) return FailNullData();
      // Only a transfer that was ready or under way can be ended.
      if (gSession.state != kStateXferReady)
        return FailOperation(ids::kOpGeneralPendingXfer, TWCC_SEQERROR);
      // An application that ends a memory transfer before its last strip gives it up.
      EndMemoryTransfer();
      // Each end takes one page of the batch the application negotiated.
      if (gSession.state == kStateXferReady) ++gSession.batchXfers;
      break;
    default:
      return FailOperation(ids::kOpGeneralPendingXfer, TWCC_BADPROTOCOL);
  }

  RaiseDialog(gSettings.automatic == kFormManual ? gDialogs.manualScan : gDialogs.autoScan);
  RaiseDialog(gDialogs.preview);

  // After a page from the glass nothing is pending, whatever the device says of its feeder:
  // ending it needs no device query.
  const bool glassPageEnded = op.msg == MSG_ENDXFER && !gScanJob.feederLoaded;
  int queried = BatchComplete() || glassPageEnded ? 1 : QueryFeeder(count);
  static_cast<TW_PENDINGXFERS*>(op.data)->Count = count;
  // The last page was ended: no transfer is ready until the user or the application starts one.
  if (op.msg != MSG_GET && count == 0) gSession.state = kStateEnabled;
  // The batch is over (or reset): the device is free for others at once.
  if (op.msg == MSG_RESET || (op.msg == MSG_ENDXFER && count == 0)) CloseScanner();
  if (queried) return result;
  // The user was told why the device could not be asked.
  if (ConditionCode() == TWCC_SUCCESS) ConditionCode() = TWCC_OPERATIONERROR;
  return TWRC_FAILURE;
}

}  // namespace hv
