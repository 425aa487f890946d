// The texts of the source's dialogs from the string table (the language module's when one is
// loaded): control captions, list entries, and the row the user chose in a list.
#pragma once
#include <windows.h>

#include <span>

namespace hv {

struct ControlText {
  int control;
  int text;
};

// Sets each control's caption to its string; a control or string that is missing is left alone.
void SetControlTexts(HWND dialog, std::span<const ControlText> texts);
// Fills a drop-down list with the strings of textIds and selects the row `selected`.
void FillList(HWND dialog, int control, std::span<const int> textIds, int selected);
// The row selected in a drop-down list, -1 when none.
int SelectedRow(HWND dialog, int control);

}  // namespace hv
