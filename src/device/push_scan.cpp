// The push-scan flag; nothing is armed when the library loads.
#include "device/push_scan.h"

namespace hv {

int32_t pushWaiting = 0;

}  // namespace hv
