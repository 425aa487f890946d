// The scan area as a rectangle over the preview image: derived from the area settings or a
// document size, edited with the mouse for the custom size, outlined by marching ants.
#pragma once
#include <windows.h>

#include <cstdint>

namespace hv {

// Client pixels of the preview dialog.
struct AreaSelectionState {
  RECT imageFrame;       // control 653
  RECT selectionBounds;  // what the selection stays inside
  RECT selection;        // L, T, R, B; may be unnormalised during a drag
  RECT handleZone;       // selection widened by 6 pixels
  POINT lastPointer;
  int hoverState;
  bool sideRight, sideBottom, dragging, moving, buttonDown;
  POINT grabOffset;
  SIZE grabSize;
  int antsPhase;
  uint8_t antsMask;
};
extern AreaSelectionState gAreaSelection;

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
// removal.
void DrawSelection();
void AnimateSelection();
void EraseSelection();
// Mouse messages of the preview dialog; true when the message was handled.
bool SelectionMouseMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace hv

// Per-pixel callbacks of the outline, exported for the system's line walker.
extern "C" void CALLBACK LineProc(int x, int y, LPARAM data);
extern "C" void CALLBACK LineFunc(int x, int y, LPARAM data);
