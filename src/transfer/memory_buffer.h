// The buffer the source owns for an application that asks for source-owned memory transfers:
// it outlives each image and is released at the next image or when the source closes.
#pragma once
#include <windows.h>

#include <cstdint>

namespace hv {

struct SourceBuffer {
  HGLOBAL handle;  // movable global block, null when none is held
  int32_t locked;  // 1 while it is locked (an application that takes it as a pointer keeps it locked)
};
extern SourceBuffer gSourceBuffer;

// Unlocks the buffer when it is locked and frees it; nothing happens when none is held.
void FreeSourceOwnedBuffer();

}  // namespace hv
