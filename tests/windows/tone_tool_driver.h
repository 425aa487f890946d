// Drives the Curves, Levels and Color Balance dialogs in process: opened modeless so that the test
// keeps its own loop, placed where the other tests' windows do not reach, typed into through
// their edit boxes, read back through their controls and the pixels of their window.
#pragma once
#include <windows.h>

#include <string>

#include "dialog_driver.h"
#include "settings/environment.h"

namespace tonetest {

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
  hvtest::PumpFor(50);
  return d;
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
  hvtest::Press(d, button);
  if (IsWindow(d)) DestroyWindow(d);
}

}  // namespace tonetest
