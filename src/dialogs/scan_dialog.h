// The source's own dialogs: the shared dialog procedure of the preview and the two scan dialogs,
// the push-scan dialog, the About box, the tool-button painter and the tooltips with their mouse
// hook. Everything runs on the application's thread that enabled the source.
#pragma once
#include <windows.h>

#include <cstdint>

#include "ui/dialog_windows.h"

namespace hv {

// The dialog state kept while the dialogs exist.
// The tooltip state; mouseHeld is kept by the mouse hook.
struct ToolTipState {
  int tipIndex = -1;  // row of the button whose tip is current, -1 for none
  HWND tipWindow;
  int hovering;
  DWORD hoverStart;
  int mouseHeld;
};

struct ScanDialogState {
  POINT scanDialogOrigin;  // last screen position of the current scan dialog
  POINT previewOrigin;     // last screen position of the preview dialog
  UINT_PTR previewTimer;   // the preview's 100 ms timer, 0 while stopped
  UINT_PTR pollTimer;      // the 1000 ms push-scan poll timer id (on the preview and the scan dialog)
  HWND pollOwner;          // the scan dialog whose poll timer runs, null when none
  RECT toolButtonRect;     // client rectangle of button 712 of the Manual scan dialog
  ToolTipState toolTip;
  // Read by the dialog procedure while it initialises a dialog: 0 for the preview dialog, 1 for
  // a scan dialog; set by the enable (twain/user_interface).
  int32_t creatingScanDialog;
  HHOOK mouseHook;         // the WH_MOUSE hook installed with the dialogs; null otherwise
};
extern ScanDialogState gScanDialog;

// The Scan button: the device checks, then MSG_XFERREADY (pull), or the push-scan wait
// (StartPushWait, dialogs/push_scan_dialog.h).
void ScanButton(HWND scanDialog);

// Tooltips of the tool buttons: one step on every tick of the preview timer, and the removal.
void TrackToolTip(HWND scanDialog);
void RemoveToolTip();
// Draws one of the owner-drawn tool buttons; false when the item is not one of them.
bool DrawToolButton(const DRAWITEMSTRUCT* item);
// Paints the tip window (an owner-drawn static of the scan dialog); false when the item is not it.
bool DrawToolTip(const DRAWITEMSTRUCT* item);
// Draws an owner-drawn button as the 32 x 32 bitmap bitmapId stretched to it, or the next id
// (its pressed form) when down.
void DrawBitmapButton(const DRAWITEMSTRUCT* item, int bitmapId, bool down);

}  // namespace hv

extern "C" INT_PTR CALLBACK Setting(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK AboutDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK Calib(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" LRESULT CALLBACK MouseFilter(int code, WPARAM wParam, LPARAM lParam);
