// The Color Balance dialog on the tool protocol. The three boxes edit the values of the current
// tone range; each accepted value updates its channel's derived parameters at once, and every
// tone-table build recomputes all of them.
#include "dialogs/balance_dialog.h"

#include "adjust/thumbnails.h"
#include "resources/string_ids.h"
#include "settings/settings_store.h"
#include "dialogs/tool_dialog.h"

namespace hv {
namespace {

// Supplies the hooks through which the shared tool procedure runs the colour balance controls. A
// radio button picks the row of gAdjust.balance that the field accessors point into, so one set of
// boxes and scroll bars serves three tone ranges. A click on another range stores the new row,
// reloads the controls and marks the tool dirty. An accepted edit comes back through Changed,
// which recomputes the derived channels. Save puts the raw values, the derived channels and the
// range aside, and Restore writes them back.
constexpr int kRanges[3] = {IDC_BALANCE_SHADOWS, IDC_BALANCE_MIDTONES, IDC_BALANCE_HIGHLIGHTS};

// A stored range outside 0 to 2 counts as 0, so the accessors below cannot index past the three
// rows: a stored 5 edits row 0.
int32_t Range() { return gAdjust.balanceRange < 0 || gAdjust.balanceRange > 2 ? 0 : gAdjust.balanceRange; }

int32_t* CyanRed() { return &gAdjust.balance[Range()][0]; }
int32_t* MagentaGreen() { return &gAdjust.balance[Range()][1]; }
int32_t* YellowBlue() { return &gAdjust.balance[Range()][2]; }

constexpr ToolField kFields[] = {
    {IDC_BALANCE_CYAN_RED_EDIT, IDC_BALANCE_CYAN_RED_SCROLL, -100, 100, 10, CyanRed},
    {IDC_BALANCE_MAGENTA_GREEN_EDIT, IDC_BALANCE_MAGENTA_GREEN_SCROLL, -100, 100, 10, MagentaGreen},
    {IDC_BALANCE_YELLOW_BLUE_EDIT, IDC_BALANCE_YELLOW_BLUE_SCROLL, -100, 100, 10, YellowBlue},
};

constexpr ToolLabel kLabels[] = {
    {IDC_BALANCE_SHADOWS, IDS_BALANCE_SHADOWS}, {IDC_BALANCE_MIDTONES, IDS_BALANCE_MIDTONES},
    {IDC_BALANCE_HIGHLIGHTS, IDS_BALANCE_HIGHLIGHTS}, {IDC_BALANCE_CYAN, IDS_BALANCE_CYAN},
    {IDC_BALANCE_RED, IDS_BALANCE_RED}, {IDC_BALANCE_MAGENTA, IDS_BALANCE_MAGENTA},
    {IDC_BALANCE_GREEN, IDS_BALANCE_GREEN}, {IDC_BALANCE_YELLOW, IDS_BALANCE_YELLOW},
    {IDC_BALANCE_BLUE, IDS_BALANCE_BLUE},
};

struct BalanceSaved {
  int32_t values[3][3];
  BalanceChannel channels[3];
  int32_t range;
};
BalanceSaved saved;

void CheckRange(HWND dialog) { CheckRadioButton(dialog, IDC_BALANCE_SHADOWS, IDC_BALANCE_HIGHLIGHTS, kRanges[Range()]); }

// The current range's values into the boxes and scroll bars (the boxes' notifications follow).
void ShowRange(HWND dialog) {
  CheckRange(dialog);
  for (const ToolField& f : kFields) {
    int32_t& v = *f.value();
    // Clamped in place through the accessor's pointer: a stored 130 becomes 100 in gAdjust itself,
    // so the box, the scroll bar and the settings agree.
    v = v < -100 ? -100 : v > 100 ? 100 : v;
    SetScrollRange(GetDlgItem(dialog, f.scroll), SB_CTL, -100, 100, FALSE);
    SetScrollPos(GetDlgItem(dialog, f.scroll), SB_CTL, v, TRUE);
    ShowToolField(dialog, f, v);
  }
}

void Init(HWND dialog) { CheckRange(dialog); }

void Changed(HWND dialog) {
  // The hook is not told which field changed, so all three channels are recomputed.
  for (int c = 0; c < 3; ++c) UpdateBalanceChannel(gAdjust, c);
  CheckRange(dialog);
}

void Save() {
  for (int r = 0; r < 3; ++r)
    for (int p = 0; p < 3; ++p) saved.values[r][p] = gAdjust.balance[r][p];
  // The derived channels are saved along with the values, so Restore needs no recalculation.
  for (int c = 0; c < 3; ++c) saved.channels[c] = gAdjust.balanceChannel[c];
  saved.range = gAdjust.balanceRange;
}

void Restore() {
  for (int r = 0; r < 3; ++r)
    for (int p = 0; p < 3; ++p) gAdjust.balance[r][p] = saved.values[r][p];
  for (int c = 0; c < 3; ++c) gAdjust.balanceChannel[c] = saved.channels[c];
  gAdjust.balanceRange = saved.range;
}

void Defaults() {
  for (auto& range : gAdjust.balance)
    for (auto& v : range) v = 0;
  for (auto& c : gAdjust.balanceChannel) c = kDefaultBalanceChannel;
  gAdjust.balanceRange = 0;
}

INT_PTR Message(HWND dialog, UINT message, WPARAM wParam, LPARAM, bool* handled) {
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  for (int r = 0; r < 3; ++r) {
    if (LOWORD(wParam) != kRanges[r]) continue;
    *handled = true;
    // A click on the range already shown is handled, but neither reloads the boxes nor marks the
    // tool dirty.
    if (r != Range()) {
      // Must be set before ShowRange, which reads and clamps through accessors that follow this
      // value.
      gAdjust.balanceRange = r;
      ShowRange(dialog);
      MarkToolDirty();
    }
    return TRUE;
  }
  return FALSE;
}

constexpr ToolHooks kColorBalance = {
    .tool = kToolColorBalance,
    .title = IDS_COLOR_BALANCE_TITLE,
    .labels = kLabels,
    .fields = kFields,
    .toneTables = true,
    .save = Save,
    .restore = Restore,
    .defaults = Defaults,
    .init = Init,
    .fieldActive = nullptr,
    .changed = Changed,
    .beforeRefresh = nullptr,
    .accepted = nullptr,
    .paint = nullptr,
    .message = Message,
    .validate = nullptr,
};

}  // namespace
}  // namespace hv

extern "C" INT_PTR CALLBACK Balance(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return hv::ToolDialogProc(hv::kColorBalance, dialog, message, wParam, lParam);
}
