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

// One window for all the progress steps of one transfer (the acquisition, the bands, the
// image): inside the scope an end keeps the dialog on the screen, and the next begin takes it
// over with its own title, text and percentages, as a new dialog would show them. Making and
// destroying a dialog for every step cost the user a flicker and the transfer a tenth of a
// second each. The scope's end hides a window no step holds any longer and keeps it for the
// next transfer of the session (DiscardKeptProgress); one that a step still holds goes at
// that step's end.
struct ProgressHoldScope {
  ProgressHoldScope();
  ~ProgressHoldScope();
  ProgressHoldScope(const ProgressHoldScope&) = delete;
  ProgressHoldScope& operator=(const ProgressHoldScope&) = delete;
};

// Closes a held window that no step uses: a message box must not stand in front of a
// progress that has stopped. The kept window goes too.
void CloseIdleProgress();
// Destroys the window a finished hold kept, hidden, for the session's next transfer (the
// session ends: MSG_CLOSEDS, the library's unload).
void DiscardKeptProgress();

// Disables the dialogs until the message loop runs again.
void ShowBusyWindow(HWND owner);

}  // namespace hv

extern "C" INT_PTR CALLBACK AbortBox(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" BOOL CALLBACK AbortCancel(HDC, int);
