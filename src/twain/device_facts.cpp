// The device facts, with their values before any probe.
#include "twain/device_facts.h"

namespace hv {

char deviceName[65] = "";
uint16_t opticalResolution = 0;
int32_t maxAreaWidth = 1170;
int32_t maxAreaLength = 1700;
int32_t duplexUnitFitted = 0;
char prescanFileName[16] = "A3QDRS.TMP";

}  // namespace hv
