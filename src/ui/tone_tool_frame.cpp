// The shared steps of the tone tool dialogs.
#include "ui/tone_tool_frame.h"

#include <cstdio>

#include "adjust/thumbnails.h"
#include "device/device_facts.h"
#include "resources/resource.h"
#include "settings/environment.h"
#include "ui/dialog_windows.h"
#include "ui/message_box.h"
#include "ui/window_placement.h"

namespace hv {

// A tone tool dialog runs from opening to closing around a ToneToolFrame that the caller keeps.
// OpenToneTool has to come first because it fills the frame; ticks and paints then remake the
// "after" thumbnail, and CloseToneTool releases what the frame records. The bitmaps and the tone
// table are shared globals, so the frame's thumbnails flag decides whether they may be used, and
// gToolDirty carries a change to the next tick. The other functions help with controls, number
// boxes, scroll codes and small bitmaps.
int gToolDirty = 0;

namespace {
constexpr UINT kRefreshMs = 500;
// All bits set means no timer. Zero cannot serve here, because OpenToneTool also tries id 0 and
// that can be the live timer.
constexpr UINT_PTR kNoTimer = ~UINT_PTR(0);
}  // namespace

void SetToneToolTexts(HWND dialog, const ControlText* texts, int count) {
  const ControlText common[] = {{IDOK, IDS_TOOL_OK}, {IDC_TONE_DEFAULT, IDS_TOOL_DEFAULT}, {IDCANCEL, IDS_TOOL_CANCEL}};
  char text[128];
  for (const ControlText& t : common) {
    // Emptied before each load, so a string that is not found blanks its control instead of
    // repeating the previous text.
    text[0] = 0;
    LoadStringA(TextModule(), UINT(t.text), text, int(sizeof text));
    SetDlgItemTextA(dialog, t.control, text);
  }
  for (int i = 0; i < count; ++i) {
    text[0] = 0;
    LoadStringA(TextModule(), UINT(texts[i].text), text, int(sizeof text));
    SetDlgItemTextA(dialog, texts[i].control, text);
  }
}

void OpenToneTool(HWND dialog, int32_t tool, int titleId, ToneToolFrame& frame) {
  char title[128] = "";
  LoadStringA(TextModule(), UINT(titleId), title, int(sizeof title));
  SetWindowTextA(dialog, title);
  // The tool number stands only while the "before" thumbnail and its table are made. It returns to
  // kToolNone below, and the table is then built a second time for the ticks and paints that
  // follow.
  gAdjustmentTool = tool;
  PlaceWindow(dialog, kPlaceLeftEdge);
  RECT rect{};
  GetClientRect(GetDlgItem(dialog, IDC_TONE_BEFORE), &rect);
  frame.thumbnails = LoadThumbnail(rect, &frame.size, kThumbnailTool);
  BuildToneLut(gScratchLut, ModeToneLut());
  if (frame.thumbnails) {
    if (void* p = GlobalLock(gThumbnails.before)) {
      ApplyAdjustments(static_cast<uint8_t*>(p), gThumbnails.bytes, ModeToneLut());
      GlobalUnlock(gThumbnails.before);
    }
  }
  gAdjustmentTool = kToolNone;
  BuildToneLut(gScratchLut, ModeToneLut());
  gToolDirty = 0;
  frame.timer = kNoTimer;
  // Takes the first id from 0 to 15 that SetTimer accepts; if none is, the timer stays kNoTimer.
  for (UINT_PTR id = 0; id <= 15; ++id)
    if (SetTimer(dialog, id, kRefreshMs, nullptr)) {
      frame.timer = id;
      break;
    }
}

void ToneToolTick(HWND dialog, WPARAM id, ToneToolFrame& frame) {
  if (!frame.thumbnails || !gToolDirty || !DeviceFound() || gDevice.opticalResolution == 0) return;
  if (id != frame.timer || GetActiveWindow() != dialog) return;
  // Cleared only after every check has passed, so a change made while another window is active
  // waits for a later tick.
  gToolDirty = 0;
  // Starting from the pristine image keeps the adjustments from piling up with each refresh.
  ResetWorkingThumbnail();
  BuildToneLut(gScratchLut, ModeToneLut());
  if (void* p = GlobalLock(gThumbnails.working)) {
    ApplyAdjustments(static_cast<uint8_t*>(p), gThumbnails.bytes, ModeToneLut());
    GlobalUnlock(gThumbnails.working);
  }
  PaintThumbnail(dialog, IDC_TONE_AFTER, gThumbnails.working, frame.size);
}

void PaintToneThumbnails(HWND dialog, const ToneToolFrame& frame) {
  if (!frame.thumbnails) return;
  PaintThumbnail(dialog, IDC_TONE_BEFORE, gThumbnails.before, frame.size);
  // The table is used as last built and gToolDirty is left alone, so a pending change still gets
  // its tick.
  ResetWorkingThumbnail();
  if (void* p = GlobalLock(gThumbnails.working)) {
    ApplyAdjustments(static_cast<uint8_t*>(p), gThumbnails.bytes, ModeToneLut());
    GlobalUnlock(gThumbnails.working);
  }
  PaintThumbnail(dialog, IDC_TONE_AFTER, gThumbnails.working, frame.size);
}

void CloseToneTool(HWND dialog, ToneToolFrame& frame, INT_PTR result) {
  if (frame.thumbnails) FreeToolThumbnails();
  // The flag and the timer id are reset once released, so a repeated call would neither free the
  // thumbnails nor kill the timer again.
  frame.thumbnails = 0;
  if (frame.timer != kNoTimer) KillTimer(dialog, frame.timer);
  frame.timer = kNoTimer;
  gAdjustmentTool = kToolNone;
  BuildToneLut(gScratchLut, ModeToneLut());
  EndDialog(dialog, result);
}

RECT ControlRect(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  // The RECT is passed as two points, which converts both corners from screen to dialog
  // coordinates in one call.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void PlaceControl(HWND dialog, int id, int x, int y, int width, int height) {
  if (HWND w = GetDlgItem(dialog, id)) MoveWindow(w, x, y, width, height, FALSE);
}

void DrawSmallBitmap(HDC dc, int bitmapId, int x, int y) {
  GdiObject bitmap(LoadBitmapA(TextModule(), MAKEINTRESOURCEA(bitmapId)));
  if (!bitmap.object) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  {
    // The inner block puts the old bitmap back before DeleteDC. The loaded bitmap is declared
    // first and so deleted last, when no DC holds it.
    SelectGuard b(memory, bitmap.object);
    BitBlt(dc, x, y, 8, 8, memory, 0, 0, SRCCOPY);
  }
  DeleteDC(memory);
}

void DrawToneThumbnail(HWND dialog, int controlId, const ToneToolFrame& frame) {
  if (!frame.thumbnails) return;
  PaintThumbnail(dialog, controlId, controlId == IDC_TONE_BEFORE ? gThumbnails.before : gThumbnails.working,
                 frame.size);
}

void ShowNumberWarning(HWND dialog, int editId, const char* bounds) {
  char prefix[64] = "";
  LoadStringA(TextModule(), IDS_ILLEGAL_NUMBER, prefix, int(sizeof prefix));
  char text[128];
  if (bounds) snprintf(text, sizeof text, "%s %s", prefix, bounds);
  else snprintf(text, sizeof text, "%s", prefix);
  HWND edit = GetDlgItem(dialog, editId);
  MessageBoxA(edit, text, kMessageCaption, MB_OK | MB_ICONWARNING);
}

int ReadNumberBox(HWND dialog, int id) {
  gNumberText[0] = 0;
  GetDlgItemTextA(dialog, id, gNumberText, int(sizeof gNumberText));
  return gNumberText[0] != 0;
}

void WriteNumberBox(HWND dialog, int id, int32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%d", int(value));
  SetDlgItemTextA(dialog, id, text);
}

// The result is clamped: with -100 to 100, page 10 and a value of 95, SB_PAGERIGHT gives 105 and
// stores 100. It returns 1 even if clamping leaves the value as it was.
int ScrollValue(WPARAM wParam, int32_t low, int32_t high, int32_t page, int32_t* value) {
  int32_t v = *value;
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: v -= 1; break;
    case SB_LINERIGHT: v += 1; break;
    case SB_PAGELEFT: v -= page; break;
    case SB_PAGERIGHT: v += page; break;
    case SB_THUMBPOSITION:
    // The high word is read as signed, so 65496 becomes -40 and negative ranges work.
    case SB_THUMBTRACK: v = int16_t(HIWORD(wParam)); break;
    case SB_LEFT: v = low; break;
    case SB_RIGHT: v = high; break;
    default: return 0;
  }
  *value = v < low ? low : v > high ? high : v;
  return 1;
}

}  // namespace hv
