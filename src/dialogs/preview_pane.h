// The preview dialog's contents: the prescan image of the whole glass with the adjustments
// applied, the rulers, the size readout and the Prescan, Clear, Unit and Help buttons.
#pragma once
#include <windows.h>

namespace hv {

struct PreviewPaneState {
  double imageSizeKiB;  // estimated size of the coming scan, as the readout shows it
  RECT areaRect;        // control 652 in the preview's client coordinates: the rulers' margins
  RECT frameRect;       // control 653, the image frame, likewise
  int helpUnavailable;  // HTML Help could not be loaded once: it is not tried again
};
extern PreviewPaneState gPreviewPane;

// WM_INITDIALOG of the preview dialog: its handle and texts, the selection, the pane, the
// controls a missing device disables, its position and timers.
void InitPreviewDialog(HWND preview);
// The pane's part of it: the display depth, the frames and the readout.
void InitPreviewPane(HWND preview);
// WM_TIMER of the preview's 100 ms timer: the tooltips of the tool buttons, and the ants while
// one of the source's dialogs is active.
void PreviewTick();
// The preview's 100 ms timer (ants and tooltips): stopped around a prescan, a document-size
// change and a drag of the selection. The start takes the first free id from 1.
void StopPreviewTimer();
void StartPreviewTimer();
// Runs a prescan into the prescan image file; 1 when a new file is in place, else 0 (the
// message was shown and the previous file is untouched).
int Prescan(HWND owner);
// Rebuilds the tone tables of the current mode and repaints the image frame with the outline.
void RedrawPreviewImage();
// The area from the selection, the width, height and size texts, and imageSizeKiB.
void UpdateSizeReadout();
// The ruler of the current unit in the margins of the image frame (nothing for pixels).
void DrawRulers();
// WM_PAINT of the preview dialog.
void PaintPreview(HWND preview);
// WM_QUERYNEWPALETTE of a source dialog about to be activated, WM_PALETTECHANGED of the preview:
// on a palette display the picture's colours are realised again and it is painted anew. true
// when the picture's palette was realised (the answer to WM_QUERYNEWPALETTE).
bool PreviewPaletteMessage(HWND window, UINT message, WPARAM wParam);
// WM_COMMAND of the preview dialog's own buttons and list; false when id is none of them.
bool PreviewPaneCommand(HWND preview, int id, int code);
// The help file's path: the Windows directory and "\TWAIN_32\HVSCANDS\QPLX.CHM".
void HelpFilePath(char* out, size_t size);

}  // namespace hv
