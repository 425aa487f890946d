// The source's identity and the library attach.
#pragma once
#include <windows.h>

namespace hv {

void FillSourceIdentity(HINSTANCE module);
// Process attach: identities, environment start-up. 0 makes the attach fail.
int AttachLibrary(HINSTANCE module);

}  // namespace hv
