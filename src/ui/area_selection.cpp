// The scan area over the preview image (a shell: nothing is drawn or edited yet).
#include "ui/area_selection.h"

namespace hv {

AreaSelectionState gAreaSelection = {};

void ReadImageFrame(HWND) {}
void AreaToSelection() {}
void SelectionToArea() {}
void PaperToSelection(int) {}
void ResetSelectionBounds() {}
void DrawSelection() {}
void AnimateSelection() {}
void EraseSelection() {}
bool SelectionMouseMessage(HWND, UINT, WPARAM, LPARAM) { return false; }

}  // namespace hv

extern "C" void CALLBACK LineProc(int, int, LPARAM) {}
extern "C" void CALLBACK LineFunc(int, int, LPARAM) {}
