// The scan area as a rectangle over the preview image: derived from the area settings or a
// document size, edited with the mouse for the custom size, outlined by marching ants.
#pragma once
#include <windows.h>

#include <cstdint>

#include "dialogs/selection_geometry.h"

namespace hv {

// Client pixels of the preview dialog; the arithmetic on it is in dialogs/selection_geometry.
using AreaSelectionState = SelectionState;
extern AreaSelectionState gAreaSelection;

inline RECT ToRect(const SelectionRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// imageFrame from control 653 of the preview dialog.
void ReadImageFrame(HWND preview);
// The selection from the area settings; bounds = frame.
void AreaToSelection();
// The area settings from the selection.
void SelectionToArea();
// The selection of a standard document size at the glass origin (paper index other than custom).
void PaperToSelection(int paperIndex);
// selectionBounds = imageFrame (Clear, Prescan).
void ResetSelectionBounds();
// The outline with the still pattern, with the moving pattern (one step of the ants), and its
// removal. DrawSelection expects no outline on the screen (the image under it was just
// painted, or EraseSelection ran); it keeps what it covers for EraseSelection.
void DrawSelection();
void AnimateSelection();
void EraseSelection();
// Mouse messages of the preview dialog (and the arrow over the scan dialogs); true when the
// message was handled.
bool SelectionMouseMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace hv

// Per-pixel callbacks of the outline, exported for the system's line walker: the still pattern
// and the marching one. data is the walk the outline code started.
extern "C" void CALLBACK LineProc(int x, int y, LPARAM data);
extern "C" void CALLBACK LineFunc(int x, int y, LPARAM data);
