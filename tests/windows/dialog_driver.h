// Drives the source's dialogs from a test's own thread: the message loop run until a condition
// holds, button presses as the dialog hears them, pixels read back from a window, and the
// prescan image file the preview and the tools read.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "adjust/prescan_image.h"

namespace hvtest {

// Runs the messages already in the thread's queue.
inline void PumpPending() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Runs the thread's messages (timers included) until done holds; false once timeoutMs passed.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > DWORD(timeoutMs)) return false;
    PumpPending();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

// Runs the thread's messages for ms milliseconds.
inline void PumpFor(int ms) {
  const DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start >= DWORD(ms); }, ms + 1000);
}

// A click of the button as the dialog procedure hears it, handled before this returns.
inline void Press(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

// A pixel of a window's client area as the window holds it (not the screen: other windows may
// pass over it).
inline COLORREF ClientPixel(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

// A prescan image file: the header (rows, pixels per row, mode 0, the full glass length of 1700)
// and rows of red, green, blue samples from sample(x, y, channel).
inline std::vector<uint8_t> PrescanFile(uint16_t rows, uint16_t pixels,
                                        const std::function<uint8_t(int, int, int)>& sample) {
  std::vector<uint8_t> f(hv::kPrescanHeaderBytes + size_t(rows) * pixels * 3);
  f[0] = uint8_t(rows);
  f[1] = uint8_t(rows >> 8);
  f[2] = uint8_t(pixels);
  f[3] = uint8_t(pixels >> 8);
  f[4] = 0;
  f[5] = uint8_t(1700 & 255);
  f[6] = uint8_t(1700 >> 8);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < pixels; ++x)
      for (int c = 0; c < 3; ++c) f[hv::kPrescanHeaderBytes + (size_t(y) * pixels + x) * 3 + c] = sample(x, y, c);
  return f;
}

}  // namespace hvtest
