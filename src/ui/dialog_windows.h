// The source's own windows as a group: what a long operation disables, and where windows go.
#pragma once
#include <windows.h>

namespace hv {

// The scan, preview and push-scan dialogs while they exist, else null.
struct Dialogs {
  HWND preview, autoScan, manualScan;  // null while the dialog does not exist
  HWND push;  // the push-scan dialog, up while the device waits for its Start key (gScanJob.pushWaiting 1)
  int scanWidth;  // width of the scan dialog in pixels, kept by the scan dialog while it exists
};
extern Dialogs gDialogs;


// Enables or disables the two scan dialogs and the preview dialog (those that exist).
void EnableSourceDialogs(BOOL enable);
// The scan dialog in use: the Manual one when it exists and Manual is chosen, else the Auto one.
HWND CurrentScanDialog();
// Moves a window by one of the placement rules, keeping its size.
void PlaceWindow(HWND window, int rule);
// A control's rectangle in its dialog's client coordinates; empty when there is no such control.
RECT ControlRect(HWND dialog, int id);

}  // namespace hv
