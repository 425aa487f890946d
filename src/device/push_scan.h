// Push-scan state shared by the scan dialog, the transfers and the close: whether the device is
// armed and waiting for its Start key.
#pragma once
#include <cstdint>

namespace hv {

// 1 while the device is armed for push scanning and polled; 0 otherwise.
extern int32_t pushWaiting;

}  // namespace hv
