// What the device probe learned about the scanner; owned by the probe at open (twain/identity),
// read by the capabilities, the layout, the transfers and the dialogs.
#pragma once
#include <cstdint>

namespace hv {

// opticalResolution when no device answered the probe, and after a successful one.
inline constexpr uint16_t kNoDevice = 0;
inline constexpr uint16_t kProbedOpticalResolution = 600;

struct DeviceFacts {
  char name[65];               // title of the scan dialogs
  uint16_t opticalResolution;  // kProbedOpticalResolution, or kNoDevice
  int32_t maxAreaWidth;        // 1/100 inch
  int32_t maxAreaLength;
  int32_t duplexUnitFitted;    // bit 7 of the first condition byte at open
  char prescanFileName[16];    // "A3QDRS.TMP"
};
extern DeviceFacts gDevice;

inline bool DeviceFound() { return gDevice.opticalResolution != kNoDevice; }

}  // namespace hv
