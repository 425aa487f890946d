// The device's state and condition replies read as the one status value of common/scan_status.h.
#pragma once
#include "common/scan_status.h"
#include "device/device_replies.h"

namespace hv {

// The status byte's state as a status: ready, jam, machine error or busy.
ScanStatus StatusOfState(int state);
// The condition reply as a status: jam, or no paper when duplex needs the feeder loaded.
ScanStatus StatusOfCondition(const DeviceCondition& condition, bool duplex);

}  // namespace hv
