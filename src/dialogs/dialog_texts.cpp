// Control captions and drop-down lists of the source's dialogs from the string table.
#include "dialogs/dialog_texts.h"

#include "settings/environment.h"

namespace hv {

// Looks up strings by number in the text module and puts them into dialog controls, skipping
// controls that do not exist.
void SetControlTexts(HWND dialog, std::span<const ControlText> texts) {
  for (const ControlText& t : texts) {
    HWND control = GetDlgItem(dialog, t.control);
    if (!control) continue;
    char text[128];
    if (LoadStringA(TextModule(), UINT(t.text), text, int(sizeof text)) > 0) SetWindowTextA(control, text);
  }
}

void FillList(HWND dialog, int control, std::span<const int> textIds, int selected) {
  HWND list = GetDlgItem(dialog, control);
  if (!list) return;
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  for (int id : textIds) {
    char text[128] = "";
    // The row is added whether or not the string loads, so row numbers, and with them
    // SelectedRow's result, keep matching the order of textIds.
    LoadStringA(TextModule(), UINT(id), text, int(sizeof text));
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendMessageA(list, CB_SETCURSEL, WPARAM(selected), 0);
}

int SelectedRow(HWND dialog, int control) {
  return int(SendDlgItemMessageA(dialog, control, CB_GETCURSEL, 0, 0));
}

}  // namespace hv
