// The device's state and condition replies read as one status value.
#include "device/device_status.h"

namespace hv {

ScanStatus StatusOfState(int state) {
  switch (state) {
    case DeviceJam: return StatusJam;
    case DeviceError: return StatusMachineError;
    case DeviceBusy: return StatusBusy;
    default: return StatusOk;
  }
}

ScanStatus StatusOfCondition(const DeviceCondition& condition, bool duplex) {
  if (condition.paperJam) return StatusJam;
  if (duplex && !condition.feederLoaded) return StatusNoPaper;
  return StatusOk;
}

}  // namespace hv
