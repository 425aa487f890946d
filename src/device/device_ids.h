// Numbers that identify the scanner on every channel: the USB product id (also carried in the
// TCP open frame and the discovery announcement) and the TCP command port.
#pragma once
#include <cstdint>

namespace hv {

inline constexpr uint16_t ScannerProductId = 0x2337;  // 9015
inline constexpr uint16_t ScanPort = 4567;

}  // namespace hv
