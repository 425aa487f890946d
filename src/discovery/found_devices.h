// The devices one network search has found: one entry per device address, in order of arrival,
// never more than the dialog lists.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hv {

// A search lists at most this many devices; later answers from new addresses are dropped. The
// list is meant for picking a device by eye, and it keeps the results file and its count small
// whatever a network sends.
inline constexpr size_t kMaxFoundDevices = 64;

struct FoundDevices {
  uint32_t address[kMaxFoundDevices];  // host order
  size_t count;
};

enum FoundDeviceResult : int {
  FoundDeviceNew = 1,        // appended as entry count - 1
  FoundDeviceRepeated = 0,   // that address is already listed
  FoundDeviceListFull = -1,  // a new address, but no room
};

inline void ClearFoundDevices(FoundDevices* list) { list->count = 0; }

// Records an answer from a device address.
int AddFoundDevice(FoundDevices* list, uint32_t address);

}  // namespace hv
