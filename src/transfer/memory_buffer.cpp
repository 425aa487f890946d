// The source-owned memory-transfer buffer and its release.
#include "transfer/memory_buffer.h"

namespace hv {

SourceBuffer gSourceBuffer = {};

void FreeSourceOwnedBuffer() {
  if (!gSourceBuffer.handle) return;
  if (gSourceBuffer.locked) GlobalUnlock(gSourceBuffer.handle);
  gSourceBuffer.locked = 0;
  GlobalFree(gSourceBuffer.handle);
  gSourceBuffer.handle = nullptr;
}

}  // namespace hv
