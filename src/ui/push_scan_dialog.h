// The push-scan dialog's handle, which the transfers hide and show with the other dialogs.
#pragma once
#include <windows.h>

namespace hv {

// Up while the device waits for its Start key (pushWaiting 1), null otherwise.
extern HWND pushDialog;

}  // namespace hv
