// Drives the Curves, Levels and Color Balance dialogs in process: opened modeless so that the test
// keeps its own loop, placed where the other tests' windows do not reach, typed into through
// their edit boxes, read back through their controls and the pixels of their window.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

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

namespace tonetest {

// The dialog template `templateId` with its font replaced (face and point size): the same
// dialog laid out with a font of other metrics, as Windows' own MS Shell Dlg or a larger DPI
// gives it. The template is a DLGTEMPLATEEX with DS_SETFONT; empty when it is not.
inline std::vector<WORD> TemplateWithFont(int templateId, const wchar_t* face, WORD points) {
  HRSRC found = FindResourceA(hv::TextModule(), MAKEINTRESOURCEA(templateId), MAKEINTRESOURCEA(5));
  HGLOBAL loaded = found ? LoadResource(hv::TextModule(), found) : nullptr;
  const auto* t = loaded ? static_cast<const WORD*>(LockResource(loaded)) : nullptr;
  const size_t words = found ? SizeofResource(hv::TextModule(), found) / 2 : 0;
  if (!t || words < 13 || t[0] != 1 || t[1] != 0xFFFF) return {};
  size_t i = 13;  // past version, signature, help id, styles, count and the rectangle
  auto skipOrdinalOrText = [&] {
    if (t[i] == 0xFFFF) i += 2;
    else
      while (i < words && t[i++]) {}
  };
  skipOrdinalOrText();  // menu
  skipOrdinalOrText();  // class
  while (i < words && t[i++]) {}  // title
  std::vector<WORD> out(t, t + i);
  out.push_back(points);
  out.push_back(t[i + 1]);  // weight
  out.push_back(t[i + 2]);  // italic, charset
  for (const wchar_t* c = face; *c; ++c) out.push_back(WORD(*c));
  out.push_back(0);
  i += 3;
  while (i < words && t[i++]) {}  // the old face
  // The items start on a DWORD boundary, in the copy as in the original.
  if (out.size() % 2) out.push_back(0);
  if (i % 2) ++i;
  out.insert(out.end(), t + i, t + words);
  return out;
}

// The tool opened from such a template, placed as OpenTool places it.
inline HWND OpenToolWithFont(int templateId, DLGPROC proc, const wchar_t* face, WORD points) {
  std::vector<WORD> t = TemplateWithFont(templateId, face, points);
  if (t.empty()) return nullptr;
  HWND d = CreateDialogIndirectParamW(hv::TextModule(), reinterpret_cast<const DLGTEMPLATE*>(t.data()), nullptr, proc, 0);
  if (!d) return nullptr;
  RECT r;
  GetWindowRect(d, &r);
  SetWindowPos(d, HWND_TOPMOST, 0, GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top), 0, 0,
               SWP_NOSIZE | SWP_SHOWWINDOW);
  UpdateWindow(d);
  hvtest::PumpFor(50);
  return d;
}

// The dialog's base units: what MapDialogRect makes of 4 x 8 dialog units.
inline SIZE BaseUnits(HWND d) {
  RECT r = {0, 0, 4, 8};
  MapDialogRect(d, &r);
  return {r.right, r.bottom};
}

}  // namespace tonetest
