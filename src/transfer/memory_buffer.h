// The buffer the source owns for an application that asks for source-owned memory transfers:
// it outlives each image and is released at the next image or when the source closes.
#pragma once
#include <windows.h>

#include <cstdint>

namespace hv {

// Movable global block, null when none is held.
extern HGLOBAL sourceBuffer;
// 1 while sourceBuffer is locked (an application that takes it as a pointer keeps it locked).
extern int32_t sourceBufferLocked;

// Unlocks the buffer when it is locked and frees it; nothing happens when none is held.
void FreeSourceOwnedBuffer();

}  // namespace hv
