// The cancellable progress dialog that long operations run under, and the busy window.
#pragma once
#include <windows.h>

namespace hv {

// The progress dialog of the operation under way; owned by this file's functions.
struct ProgressState {
  int depth;           // 1 while a progress dialog is up
  int active;          // set by every begin, cleared by every end
  HWND dialog;
  int cancelEnabled;
  unsigned long done;
  int lastPercent;
  int abortRequested;
  // Set while no progress dialog may be shown (the application asked for none and the
  // source's own dialogs are not up): a begin then shows nothing, and nothing can be cancelled.
  int suppressed;
};
extern ProgressState gProgress;

// textId: the line shown in the dialog; titleId: its title, 0 for the standard one.
void BeginProgress(int textId, int enableCancel, int titleId);
// 0 go on, 1 stop (cancelled, or done beyond total).
int UpdateProgress(unsigned long total, unsigned long done);
// While an operation waits inside a step (a slow device read): keeps the dialog live and
// returns 1 once the user cancelled. From the first such call on, Cancel counts even before
// the first step, because the wait itself is work under way.
int ProgressCancelledWhileWaiting();
void EndProgress();

// The progress dialog of one transfer ("Click [ESC] button to stop scanning.", Cancel
// enabled, the standard title), ended on every path out of its scope.
struct TransferProgressScope {
  TransferProgressScope();
  ~TransferProgressScope() { EndProgress(); }
  TransferProgressScope(const TransferProgressScope&) = delete;
  TransferProgressScope& operator=(const TransferProgressScope&) = delete;
};

// Disables the dialogs until the message loop runs again.
void ShowBusyWindow(HWND owner);

}  // namespace hv

extern "C" INT_PTR CALLBACK AbortBox(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" BOOL CALLBACK AbortCancel(HDC, int);
