// What the Curves, Levels and Color Balance dialogs share with every tool dialog: the thumbnails
// before and after, the 500 ms refresh while the values change, and the close with OK or Cancel.
#pragma once
#include <windows.h>

#include <cstdint>

#include "adjust/thumbnail_image.h"

namespace hv {

struct ToneToolFrame {
  int thumbnails;  // 1 when the three thumbnails exist
  ThumbnailSize size;
  UINT_PTR timer;  // the accepted refresh timer id, or ~0 when none was had
};

// Set by every accepted change, cleared by each refresh.
extern int gToolDirty;

// Opening: the tool number while the "before" thumbnail is made, the placement at the left edge,
// the thumbnails, the mode LUT complete again, the dirty flag clear and the refresh timer.
void OpenToneTool(HWND dialog, int32_t tool, int titleId, ToneToolFrame& frame);
// A refresh tick: the "after" thumbnail again when something changed and the tool is active.
void ToneToolTick(HWND dialog, WPARAM id, ToneToolFrame& frame);
// Paints both thumbnails (the "after" one from pristine with the current tables).
void PaintToneThumbnails(HWND dialog, const ToneToolFrame& frame);
// The thumbnails freed, the timer stopped, the mode LUT rebuilt, the dialog ended with result.
void CloseToneTool(HWND dialog, ToneToolFrame& frame, INT_PTR result);

// The texts of OK, Default and Cancel, and of the controls listed (id, string id pairs).
struct ControlText {
  int control, text;
};
void SetToneToolTexts(HWND dialog, const ControlText* texts, int count);

// The text of an edit box into gNumberText (at most 4 characters); 0 when it is empty.
int ReadNumberBox(HWND dialog, int id);
// Writes a number into an edit box (its change notification follows).
void WriteNumberBox(HWND dialog, int id, int32_t value);
// A horizontal scroll message applied to value: line +-1, page +-page, thumb, ends. 1 when the
// code is one of those.
int ScrollValue(WPARAM wParam, int32_t low, int32_t high, int32_t page, int32_t* value);

// GDI objects, selections and window DCs released on every path.
struct GdiObject {
  HGDIOBJ object;
  explicit GdiObject(HGDIOBJ o) : object(o) {}
  ~GdiObject() {
    if (object) DeleteObject(object);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
};
struct SelectGuard {
  HDC dc;
  HGDIOBJ old;
  SelectGuard(HDC d, HGDIOBJ o) : dc(d), old(SelectObject(d, o)) {}
  ~SelectGuard() { SelectObject(dc, old); }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;
};
struct WindowDc {
  HWND window;
  HDC dc;
  explicit WindowDc(HWND w) : window(w), dc(GetDC(w)) {}
  ~WindowDc() {
    if (dc) ReleaseDC(window, dc);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
};

// A control's window rectangle in the dialog's client coordinates.
RECT ControlRect(HWND dialog, int id);
// Moves a control to a client rectangle in pixels.
void PlaceControl(HWND dialog, int id, int x, int y, int width, int height);
// Draws the 8 x 8 bitmap id with its top-left corner at (x, y).
void DrawSmallBitmap(HDC dc, int bitmapId, int x, int y);
// Paints one thumbnail control (owner-drawn statics 741 and 742).
void DrawToneThumbnail(HWND dialog, int controlId, const ToneToolFrame& frame);
// The number warning of a box: "Illegal Number [low, high]" or, with plain, "Illegal Number",
// in a warning box owned by the edit box.
void ShowNumberWarning(HWND dialog, int editId, const char* bounds);

}  // namespace hv
