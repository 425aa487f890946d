// Progress dialog 721 with its cancel protocol, and the invisible busy window 901.
#include "ui/progress.h"

#include <cstdio>

#include "resources/string_ids.h"
#include "settings/environment.h"
#include "ui/dialog_windows.h"
#include "ui/fault_report.h"
#include "ui/window_placement.h"

namespace hv {

ProgressState gProgress = {};
namespace {
char progressText[81];
HCURSOR savedCursor = nullptr;
int progressWaiting = 0;  // an operation has waited inside a step: Cancel counts from then on
int holding = 0;          // a ProgressHoldScope is open: an end leaves the window up
// The held window of the last transfer, hidden once its hold ended: the session's next
// transfer shows it again instead of making another.
HWND keptDialog = nullptr;
// The percentage line is painted at most every kPaintIntervalMs: a page's steps come faster
// than anyone can read them. A step's first figure and its 100 % are always painted.
constexpr DWORD kPaintIntervalMs = 30;
bool paintedThisStep = false;
int paintedPercent = -1;
DWORD lastPaintTick = 0;

// UpdateProgress stores done before it pumps messages, so a click handled during a call with done
// 0 is dropped, while one handled during a call with done 1 counts.
bool CancelCounts() { return gProgress.done != 0 || progressWaiting; }

void SetTitle(HWND dialog, int titleId) {
  char title[128];
  if (LoadStringA(TextModule(), UINT(titleId), title, int(sizeof title)) > 0) SetWindowTextA(dialog, title);
}

// The held window, set up for a new step as its WM_INITDIALOG sets up a new one.
void TakeOverDialog(HWND dialog, int titleId) {
  SetTitle(dialog, titleId ? titleId : ids::kTransferringImage);
  SetDlgItemTextA(dialog, ids::kCtlProgressText, progressText);
  SetDlgItemTextA(dialog, ids::kCtlProgressPercent, "");
  EnableWindow(GetDlgItem(dialog, IDCANCEL), gProgress.cancelEnabled ? TRUE : FALSE);
  // Each raise and synchronous paint is a round trip to the display: the raise only when some
  // other window came above, the paint with the step's first figure.
  if (GetWindow(dialog, GW_HWNDPREV)) SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void DestroyDialog() {
  if (gProgress.dialog && IsWindow(gProgress.dialog)) DestroyWindow(gProgress.dialog);
  gProgress.dialog = nullptr;
}

// The hold is over: the window goes off the screen but stays for the next transfer.
void KeepDialog() {
  if (!gProgress.dialog || !IsWindow(gProgress.dialog)) {
    gProgress.dialog = nullptr;
    return;
  }
  DiscardKeptProgress();
  ShowWindow(gProgress.dialog, SW_HIDE);
  keptDialog = gProgress.dialog;
  gProgress.dialog = nullptr;
}

// A kept window that is still there (its owner, the scan dialog, takes it along when it goes).
HWND TakeKeptDialog() {
  HWND w = keptDialog;
  keptDialog = nullptr;
  return w && IsWindow(w) ? w : nullptr;
}
}  // namespace

void DiscardKeptProgress() {
  if (keptDialog && IsWindow(keptDialog)) DestroyWindow(keptDialog);
  keptDialog = nullptr;
}

void BeginProgress(int textId, int enableCancel, int titleId) {
  gProgress.active = 1;
  if (gProgress.depth == 1) return;  // does not nest
  if (gProgress.suppressed) return;
  gProgress.depth = 1;
  gProgress.done = 0;
  progressWaiting = 0;
  gProgress.lastPercent = 0;
  paintedThisStep = false;
  paintedPercent = -1;
  savedCursor = SetCursor(gEnvironment.arrowCursor);
  gProgress.cancelEnabled = enableCancel;
  progressText[0] = 0;
  LoadStringA(TextModule(), UINT(textId), progressText, int(sizeof progressText));
  if (holding && gProgress.dialog && IsWindow(gProgress.dialog)) {
    TakeOverDialog(gProgress.dialog, titleId);
    EnableSourceDialogs(FALSE);
    return;
  }
  if (holding && !gProgress.dialog) {
    if (HWND kept = TakeKeptDialog()) {
      // Shown again where a new one would come up, as a new one would be.
      gProgress.dialog = kept;
      PlaceWindow(kept, kPlaceCentred);
      TakeOverDialog(kept, titleId);
      ShowWindow(kept, SW_SHOW);
      SetFocus(kept);
      EnableSourceDialogs(FALSE);
      return;
    }
  }
  gProgress.dialog = CreateDialogParamA(TextModule(), MAKEINTRESOURCEA(ids::kDlgProgress),
                                      CurrentScanDialog(), AbortBox, 0);
  if (gProgress.dialog) {
    ShowWindow(gProgress.dialog, SW_SHOW);
    SetWindowPos(gProgress.dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    UpdateWindow(gProgress.dialog);
    if (titleId) SetTitle(gProgress.dialog, titleId);
  }
  EnableSourceDialogs(FALSE);
}

int UpdateProgress(unsigned long total, unsigned long done) {
  gProgress.done = done;
  if (gProgress.depth == 0) return 0;
  if (!gProgress.dialog || !IsWindow(gProgress.dialog)) {
    if (done != 0) {
      NoteUserCancel();  // closed by the user
      return 1;
    }
  }
  // The pump runs on every step, so that a Cancel is seen at once; it paints what changed.
  if (!AbortCancel(nullptr, 0) && done != 0) {
    NoteUserCancel();
    return 1;
  }
  if (total == 0) total = 1;  // callers give a positive total; never divide by zero
  unsigned long long pct = (unsigned long long)done * 100 / total;
  int percent = pct > 100 ? 100 : int(pct);
  if (percent <= gProgress.lastPercent && gProgress.lastPercent != 0) return 0;
  gProgress.lastPercent = percent;
  if (done > total) return 1;
  const DWORD now = GetTickCount();
  if (gProgress.dialog && percent != paintedPercent &&
      (!paintedThisStep || percent == 100 || now - lastPaintTick >= kPaintIntervalMs)) {
    paintedThisStep = true;
    paintedPercent = percent;
    lastPaintTick = now;
    // Raising costs a round trip to the display; it is only needed when some other window has
    // come above the dialog.
    if (GetWindow(gProgress.dialog, GW_HWNDPREV))
      SetWindowPos(gProgress.dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    char text[16];
    snprintf(text, sizeof text, "%d%%", percent);
    SetDlgItemTextA(gProgress.dialog, ids::kCtlProgressPercent, text);
    UpdateWindow(gProgress.dialog);
  }
  if (gProgress.abortRequested) NoteUserCancel();
  return gProgress.abortRequested;
}

int ProgressCancelledWhileWaiting() {
  if (gProgress.depth == 0) return 0;
  // Set before the pump, so a Cancel handled by this very call already counts.
  progressWaiting = 1;
  return AbortCancel(nullptr, 0) ? 0 : 1;
}

TransferProgressScope::TransferProgressScope() { BeginProgress(ids::kProgressEscHint, 1, 0); }

ProgressHoldScope::ProgressHoldScope() { ++holding; }

ProgressHoldScope::~ProgressHoldScope() {
  if (--holding == 0 && gProgress.depth == 0) KeepDialog();
}

void CloseIdleProgress() {
  DiscardKeptProgress();
  if (gProgress.depth == 0) DestroyDialog();
}

void EndProgress() {
  if (gProgress.depth == 1) {
    gProgress.depth = 0;
    EnableSourceDialogs(TRUE);
    if (!holding) DestroyDialog();
    // BeginProgress does not clear this flag, so without this line the next operation would start
    // out cancelled.
    gProgress.abortRequested = 0;
    progressWaiting = 0;
    SetCursor(savedCursor);
  }
  gProgress.active = 0;
}

namespace {

INT_PTR CALLBACK BusyWindowProc(HWND w, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      MoveWindow(w, 0, 0, 0, 0, FALSE);
      // The timer message arrives once a message loop runs again, which is the moment to enable
      // the dialogs.
      SetTimer(w, 0, 1, nullptr);
      return TRUE;
    case WM_TIMER:
    case WM_COMMAND:
      if (message == WM_COMMAND && LOWORD(wParam) != IDCANCEL) break;
      KillTimer(w, 0);
      EnableSourceDialogs(TRUE);
      DestroyWindow(w);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

void ShowBusyWindow(HWND owner) {
  EnableSourceDialogs(FALSE);
  CreateDialogParamA(TextModule(), MAKEINTRESOURCEA(ids::kDlgBusy), owner, BusyWindowProc, 0);
}

}  // namespace hv

using namespace hv;

extern "C" INT_PTR CALLBACK AbortBox(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      char text[128];
      if (LoadStringA(TextModule(), ids::kTransferringImage, text, int(sizeof text)) > 0)
        SetWindowTextA(dialog, text);
      if (LoadStringA(TextModule(), ids::kCancel, text, int(sizeof text)) > 0)
        SetDlgItemTextA(dialog, IDCANCEL, text);
      PlaceWindow(dialog, kPlaceCentred);
      SetDlgItemTextA(dialog, ids::kCtlProgressText, progressText);
      EnableWindow(GetDlgItem(dialog, IDCANCEL), gProgress.cancelEnabled ? TRUE : FALSE);
      SetFocus(dialog);
      return 1;
    }
    case WM_COMMAND:
      // Before the first real progress step there is nothing to cancel yet.
      if ((LOWORD(wParam) == IDCANCEL) && CancelCounts()) gProgress.abortRequested = 1;
      return 0;
    case WM_CLOSE:
      if (CancelCounts()) {
        gProgress.abortRequested = 1;
        DestroyWindow(dialog);
        if (dialog == gProgress.dialog) gProgress.dialog = nullptr;
      }
      return 0;
  }
  return 0;
}

extern "C" BOOL CALLBACK AbortCancel(HDC, int) {
  if (gProgress.abortRequested) return 0;
  MSG msg;
  // The window filter takes the messages of the dialog and its controls and leaves those of other
  // windows queued. The handle is tested on each round because a dispatched WM_CLOSE can destroy
  // the window and clear it.
  while (gProgress.dialog && PeekMessageA(&msg, gProgress.dialog, 0, 0, PM_REMOVE | PM_NOYIELD)) {
    if (!IsDialogMessageA(gProgress.dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (gProgress.abortRequested) return 0;
  }
  return 1;
}
