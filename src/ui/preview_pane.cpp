// The preview dialog's contents (a shell: the image, rulers and readout are not drawn yet).
#include "ui/preview_pane.h"

namespace hv {

// Draws the preview dialog and runs its buttons around shared state, chiefly the area and frame
// rectangles. InitPreviewPane measures these, so it must run before painting. PreviewPaneCommand
// passes notifications to the button handlers; Prescan and Clear change the image file and then
// invalidate the dialog. PaintPreview redraws from the back forward: white area, rulers, readout,
// image, selection outline. The readout and image functions take their window from
// gDialogs.preview and do nothing without it or while a scan job runs.
PreviewPaneState gPreviewPane = {};

int Prescan(HWND) { return 0; }
void RedrawPreviewImage() {}
void UpdateSizeReadout() {}
void DrawRulers() {}
void PaintPreview(HWND preview) {
  PAINTSTRUCT paint;
  BeginPaint(preview, &paint);
  EndPaint(preview, &paint);
}
bool PreviewPaneCommand(HWND, int, int) { return false; }

}  // namespace hv
