// The one status value the layers below the TWAIN front end answer with: the device link, the
// scan job, the settings' disk check. They show nothing; ui/fault_report.h gives each value its
// message in one table, and the front end turns what was shown into its condition code.
#pragma once

namespace hv {

enum ScanStatus : int {
  StatusOk = 0,
  StatusNotReady = 1,      // no channel, or the status exchange failed
  StatusJam = 2,           // the status byte or the condition says the paper jammed
  StatusMachineError = 3,  // the device's error state, a failed exchange, a bad geometry
  StatusBusy = 4,          // another host is scanning
  StatusNoPaper = 5,       // duplex asked for with an empty feeder
  StatusReadError = 6,     // a data read broke off or came back out of step
  StatusDiskFull = 7,      // the image, or a write for it, does not fit its drive
  StatusCancelled = 8,     // the user stopped the operation
  StatusTooLarge = 9,      // the image is larger than the source can hold
  StatusNoMemory = 10,     // a buffer the scan needs could not be had
  StatusWriteFailed = 11,  // the image could not be written to its file
  StatusNoData = 12,       // the device announced an empty scan
  StatusFeederLoaded = 13, // a document lies in the feeder, where a prescan cannot run
};

}  // namespace hv
