// Shared pieces of the tone tool dialogs.
#include "dialogs/tone_tool_parts.h"

#include <cstdio>

#include "adjust/thumbnails.h"
#include "resources/resource.h"
#include "settings/environment.h"
#include "ui/message_box.h"

namespace hv {

void KeepConfined(const RECT& r) {
  RECT now{};
  GetClipCursor(&now);
  // Sets the clip only when it differs, so repeated drag messages do not keep resetting it.
  if (!EqualRect(&now, &r)) ClipCursor(&r);
}

void PlaceControl(HWND dialog, int id, int x, int y, int width, int height) {
  // FALSE suppresses the repaint, so the caller has to redraw the dialog after placing its
  // controls.
  if (HWND w = GetDlgItem(dialog, id)) MoveWindow(w, x, y, width, height, FALSE);
}

void DrawSmallBitmap(HDC dc, int bitmapId, int x, int y) {
  GdiObject bitmap(LoadBitmapA(TextModule(), MAKEINTRESOURCEA(bitmapId)));
  if (!bitmap.object) return;
  MemoryDc memory(dc);
  if (!memory.dc) return;
  // Declared last and so destroyed first: the bitmap leaves the DC before either is released.
  SelectGuard b(memory.dc, bitmap.object);
  BitBlt(dc, x, y, 8, 8, memory.dc, 0, 0, SRCCOPY);
}

void ShowNumberWarning(HWND dialog, int editId, const char* bounds) {
  char prefix[64] = "";
  // If the string cannot be loaded, the prefix stays empty and the box still appears, with the
  // bounds alone if given.
  LoadStringA(TextModule(), IDS_ILLEGAL_NUMBER, prefix, int(sizeof prefix));
  char text[128];
  if (bounds) snprintf(text, sizeof text, "%s %s", prefix, bounds);
  else snprintf(text, sizeof text, "%s", prefix);
  HWND edit = GetDlgItem(dialog, editId);
  MessageBoxA(edit, text, kMessageCaption, MB_OK | MB_ICONWARNING);
}

int ReadNumberBox(HWND dialog, int id) {
  // Cleared first so that a failed read counts as empty instead of returning the previous box's
  // text.
  gThumbnails.numberText[0] = 0;
  GetDlgItemTextA(dialog, id, gThumbnails.numberText, int(sizeof gThumbnails.numberText));
  return gThumbnails.numberText[0] != 0;
}

void WriteNumberBox(HWND dialog, int id, int32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%d", int(value));
  SetDlgItemTextA(dialog, id, text);
}

}  // namespace hv
