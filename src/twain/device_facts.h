// What the device probe learned about the scanner; read by the capabilities, the layout and
// the dialogs.
#pragma once
#include <cstdint>

namespace hv {

extern char deviceName[65];          // title of the scan dialogs
extern uint16_t opticalResolution;   // 600 after a successful probe, 0 when none answered
extern int32_t maxAreaWidth;         // 1/100 inch
extern int32_t maxAreaLength;
extern int32_t duplexUnitFitted;     // bit 7 of the first condition byte at open
extern char prescanFileName[16];     // "A3QDRS.TMP"

}  // namespace hv
