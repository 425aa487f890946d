// What the Curves, Levels and Color Balance dialogs share beyond the tool protocol
// (dialogs/tool_dialog.h): number boxes they check themselves, scroll steps, placement
// in pixels and the warning of a box.
#pragma once
#include <windows.h>

#include <cstdint>

#include "ui/dialog_windows.h"
#include "ui/gdi_guards.h"

namespace hv {

// The text of an edit box into gThumbnails.numberText (at most 4 characters); 0 when it is empty.
int ReadNumberBox(HWND dialog, int id);
// Writes a number into an edit box (its change notification follows).
void WriteNumberBox(HWND dialog, int id, int32_t value);

// The cursor kept to r during a drag: the system drops a confinement when the focus moves, so
// every drag message puts it back if it is gone.
void KeepConfined(const RECT& r);

// Moves a control to a client rectangle in pixels.
void PlaceControl(HWND dialog, int id, int x, int y, int width, int height);
// Draws the 8 x 8 bitmap id with its top-left corner at (x, y).
void DrawSmallBitmap(HDC dc, int bitmapId, int x, int y);
// The number warning of a box: "Illegal Number [low, high]" or, with plain, "Illegal Number",
// in a warning box owned by the edit box.
void ShowNumberWarning(HWND dialog, int editId, const char* bounds);

}  // namespace hv
