// The push-scan conversation of the scan dialogs: arming the device, the push-scan dialog that
// waits for its Start key, the poll once a second, and the ways back to idle.
#pragma once
#include <windows.h>

namespace hv {

// The poll's period; its timer runs on the preview (re-arming only) and on the armed scan dialog.
inline constexpr UINT kPushPollMs = 1000;

// The push path of the Scan button, after the device checks: the device armed, the push-scan
// dialog up and the scan dialog's poll started; every failure with its message.
void StartPushWait(HWND scanDialog);
// One poll of a push-scan wait (the poll timer of window): the device's state, then whether its
// Start key was pressed, which runs the Scan button. Every way out but the pressed key and the
// quiet states ends the wait with its message.
void PushPollTick(HWND window);

// Ends a push-scan wait on every path: the flag cleared, the poll timer stopped, the push-scan
// dialog gone and the source's dialogs enabled again.
void EndPushWait();
// The device is armed for a push scan nobody will collect (the dialogs go): it is released.
void ReleasePushWait();

// Procedure of the push-scan dialog (template 931).
INT_PTR CALLBACK PushScanProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace hv
