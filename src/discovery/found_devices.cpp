// The devices one network search has found (see found_devices.h).
#include "discovery/found_devices.h"

namespace hv {

int AddFoundDevice(FoundDevices* list, uint32_t address) {
  for (size_t i = 0; i < list->count; ++i)
    if (list->address[i] == address) return FoundDeviceRepeated;
  if (list->count == kMaxFoundDevices) return FoundDeviceListFull;
  list->address[list->count++] = address;
  return FoundDeviceNew;
}

}  // namespace hv
