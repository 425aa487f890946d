// Drives the Curves, Levels and Color Balance dialogs in process: opened modeless so that the test
// keeps its own loop, placed where the other tests' windows do not reach, typed into through
// their edit boxes, read back through their controls and the pixels of their window.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "settings/environment.h"

namespace tonetest {

inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > DWORD(timeoutMs)) return false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

inline void Pump(int ms) {
  const DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start >= DWORD(ms); }, ms + 1000);
}

// The dialog on top in the screen's bottom-left corner: the other tests open theirs centred, at
// the left edge's middle or on the right.
inline HWND OpenTool(int templateId, DLGPROC proc) {
  HWND d = CreateDialogParamA(hv::TextModule(), MAKEINTRESOURCEA(templateId), nullptr, proc, 0);
  if (!d) return nullptr;
  RECT r;
  GetWindowRect(d, &r);
  SetWindowPos(d, HWND_TOPMOST, 0, GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top), 0, 0,
               SWP_NOSIZE | SWP_SHOWWINDOW);
  SetForegroundWindow(d);
  SetActiveWindow(d);
  UpdateWindow(d);
  Pump(50);
  return d;
}

inline void Press(HWND d, int id) {
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(d, id)));
}

// What a person's typing leaves in the box: its text set, its change notification sent.
inline void Type(HWND d, int id, const char* text) { SetDlgItemTextA(d, id, text); }

inline std::string Text(HWND d, int id) {
  char text[64] = "";
  GetDlgItemTextA(d, id, text, int(sizeof text));
  return text;
}

// OK or Cancel, then the window goes (a modeless dialog stays after EndDialog).
inline void Finish(HWND d, int button) {
  if (!IsWindow(d)) return;
  Press(d, button);
  if (IsWindow(d)) DestroyWindow(d);
}

// A pixel of the dialog's client area as its window holds it (not the screen: other windows
// may pass over it).
inline COLORREF Pixel(HWND d, int x, int y) {
  HDC dc = GetDC(d);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(d, dc);
  return c;
}

// A prescan image file: rows of red, green, blue pixels from colour(x, y), after the 7-byte
// header (rows, pixels per row, mode 0, the full glass length).
inline bool WritePrescan(const std::string& dir, int rows, int pixels,
                         const std::function<void(int, int, uint8_t*)>& colour) {
  std::vector<uint8_t> bytes = {uint8_t(rows), uint8_t(rows >> 8), uint8_t(pixels), uint8_t(pixels >> 8), 0,
                                uint8_t(1700 & 0xFF), uint8_t(1700 >> 8)};
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < pixels; ++x) {
      uint8_t rgb[3];
      colour(x, y, rgb);
      bytes.insert(bytes.end(), rgb, rgb + 3);
    }
  FILE* f = fopen((dir + "A3QDRS.TMP").c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  fclose(f);
  return ok;
}

}  // namespace tonetest
