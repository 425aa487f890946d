// The backend's debug output, as SANE backends give it: SANE_DEBUG_HVQ72=N prints every
// message of level N and below on standard error, prefixed with "[hvq72] ".
//   1 errors  2 device faults and refusals  3 operations  4 option changes  5 exchanges
#pragma once

namespace hv::sane {

void InitDebugLevel();
int DebugLevel();
// The status as the debug lines name it (the dll backend's sane_strstatus is not ours to use).
const char* StatusName(int status);
void DebugPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace hv::sane

#define DBG(level, ...)                                                   \
  do {                                                                    \
    if (::hv::sane::DebugLevel() >= (level)) ::hv::sane::DebugPrint((level), __VA_ARGS__); \
  } while (0)
