// SANE_DEBUG_HVQ72 levels.
#include "sane/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace hv::sane {

namespace {
int level = 0;
}

void InitDebugLevel() {
  const char* text = getenv("SANE_DEBUG_HVQ72");
  // An unset variable and a text without a leading number both give 0, at which no DBG message of
  // level 1 or above is printed.
  level = text ? atoi(text) : 0;
  if (level < 0) level = 0;
}

int DebugLevel() { return level; }

const char* StatusName(int status) {
  // The status value is the index, so the order of the names must not change.
  static const char* const kNames[] = {"good", "unsupported", "cancelled", "device busy", "invalid",
                                       "end of file", "jammed", "no documents", "cover open", "I/O error",
                                       "no memory", "access denied"};
  return status >= 0 && status < int(sizeof kNames / sizeof kNames[0]) ? kNames[status] : "unknown status";
}

void DebugPrint(int, const char* format, ...) {
  char line[1024];
  va_list args;
  // A message beyond 1023 characters is cut, its line end included.
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  fprintf(stderr, "[hvq72] %s", line);
}

}  // namespace hv::sane
