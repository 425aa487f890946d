// The device facts, with their values before any probe.
#include "device/device_facts.h"

namespace hv {

DeviceFacts gDevice = {"", kNoDevice, 1170, 1700, 0, "A3QDRS.TMP"};

}  // namespace hv
