// Small guards of GDI resources for every painter of the dialogs and thumbnails: each object,
// selection and DC is given back on every path out of a drawing.
#pragma once
#include <windows.h>

namespace hv {

// A created pen, brush, font, bitmap or palette, deleted at the end of its scope.
struct GdiObject {
  HGDIOBJ object;
  explicit GdiObject(HGDIOBJ o) : object(o) {}
  ~GdiObject() {
    if (object) DeleteObject(object);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
};

// An object selected into a DC; the one it replaced goes back in.
struct SelectGuard {
  HDC dc;
  HGDIOBJ old;
  SelectGuard(HDC d, HGDIOBJ o) : dc(d), old(SelectObject(d, o)) {}
  ~SelectGuard() { SelectObject(dc, old); }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;
};

// The DC of a window's client area; none for no window (never the screen's).
struct WindowDc {
  HWND window;
  HDC dc;
  explicit WindowDc(HWND w) : window(w), dc(w ? GetDC(w) : nullptr) {}
  ~WindowDc() {
    if (dc) ReleaseDC(window, dc);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
};

// A memory DC compatible with another, for blitting a bitmap.
struct MemoryDc {
  HDC dc;
  explicit MemoryDc(HDC like) : dc(CreateCompatibleDC(like)) {}
  ~MemoryDc() {
    if (dc) DeleteDC(dc);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
};

}  // namespace hv
