// The source-owned memory-transfer buffer and its release.
#include "transfer/memory_buffer.h"

namespace hv {

HGLOBAL sourceBuffer = nullptr;
int32_t sourceBufferLocked = 0;

void FreeSourceOwnedBuffer() {
  if (!sourceBuffer) return;
  if (sourceBufferLocked) GlobalUnlock(sourceBuffer);
  sourceBufferLocked = 0;
  GlobalFree(sourceBuffer);
  sourceBuffer = nullptr;
}

}  // namespace hv
