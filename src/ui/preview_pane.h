// The preview dialog's contents: the prescan image of the whole glass with the adjustments
// applied, the rulers, the size readout and the Prescan, Clear, Unit and Help buttons.
#pragma once
#include <windows.h>

namespace hv {

struct PreviewPaneState {
  double imageSizeKiB;  // estimated size of the coming scan, read by the disk-space check
};
extern PreviewPaneState gPreviewPane;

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
// WM_COMMAND of the preview dialog's own buttons and list; false when id is none of them.
bool PreviewPaneCommand(HWND preview, int id, int code);

}  // namespace hv
