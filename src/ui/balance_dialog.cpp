// The Color Balance dialog. The nine values and the current range live in gAdjust; the derived
// channel parameters follow each accepted value and every tone-table build.
#include "ui/balance_dialog.h"

#include "adjust/thumbnails.h"
#include "resources/resource.h"
#include "settings/settings_store.h"
#include "ui/tone_tool_frame.h"

namespace hv {
namespace {

// Edits three signed values, each from -100 to 100, for one range at a time, writing straight into
// gAdjust, so Cancel has to copy a snapshot back. Init takes that snapshot and ShowRange fills the
// controls. A slider move goes into gAdjust and the number box; the rest happens in EditChanged
// when the box sends EN_CHANGE: store, validate, move the slider, update the derived channel. One
// pair index, 0 to 2, ties box, slider and value together, here and as the second index of
// gAdjust.balance.
constexpr int kEdits[3] = {IDC_BALANCE_CYAN_RED_EDIT, IDC_BALANCE_MAGENTA_GREEN_EDIT, IDC_BALANCE_YELLOW_BLUE_EDIT};
constexpr int kScrolls[3] = {IDC_BALANCE_CYAN_RED_SCROLL, IDC_BALANCE_MAGENTA_GREEN_SCROLL,
                             IDC_BALANCE_YELLOW_BLUE_SCROLL};
constexpr int kRanges[3] = {IDC_BALANCE_SHADOWS, IDC_BALANCE_MIDTONES, IDC_BALANCE_HIGHLIGHTS};

// What Cancel puts back. The derived channels are kept beside the values, so Restore copies them
// instead of computing them again.
struct BalanceSaved {
  int32_t values[3][3];
  BalanceChannel channels[3];
  int32_t range;
};

struct BalanceDialog {
  HWND dialog;
  ToneToolFrame frame;
  BalanceSaved saved;
  int validating;  // the pair whose box ValidateNumberField is checking
};
BalanceDialog gBalance;

// An index outside 0 to 2 counts as range 0, so the result can index gAdjust.balance and kRanges
// without a further check.
int32_t Range() { return gAdjust.balanceRange < 0 || gAdjust.balanceRange > 2 ? 0 : gAdjust.balanceRange; }

int32_t Clamp100(int32_t v) { return v < -100 ? -100 : v > 100 ? 100 : v; }

// Handed to ValidateNumberField as a function without arguments, so the pair comes from
// gBalance.validating, which has to be set before that call. It corrects the value already stored:
// 150 becomes 100 and -130 becomes -100, in gAdjust and in the box.
void ClampAndShow() {
  int32_t& v = gAdjust.balance[Range()][gBalance.validating];
  v = Clamp100(v);
  WriteNumberBox(gBalance.dialog, kEdits[gBalance.validating], v);
}

void ShowRange(HWND dialog) {
  const int32_t r = Range();
  CheckRadioButton(dialog, IDC_BALANCE_SHADOWS, IDC_BALANCE_HIGHLIGHTS, kRanges[r]);
  for (int pair = 0; pair < 3; ++pair) {
    const int32_t v = Clamp100(gAdjust.balance[r][pair]);
    SetScrollRange(GetDlgItem(dialog, kScrolls[pair]), SB_CTL, -100, 100, FALSE);
    SetScrollPos(GetDlgItem(dialog, kScrolls[pair]), SB_CTL, v, TRUE);
    WriteNumberBox(dialog, kEdits[pair], v);
  }
}

int PairOfEdit(int id) {
  for (int i = 0; i < 3; ++i)
    if (kEdits[i] == id) return i;
  return -1;
}

// Gives -1 for a bar that is not one of the three; WM_HSCROLL then reports the message as not
// handled.
int PairOfScroll(HWND bar) {
  for (int i = 0; i < 3; ++i)
    if (GetDlgItem(gBalance.dialog, kScrolls[i]) == bar) return i;
  return -1;
}

// An edit box changed: store, validate, and on success the slider and the channel follow.
void EditChanged(HWND dialog, int pair) {
  if (!ReadNumberBox(dialog, kEdits[pair])) return;
  // Stored before it is validated, because ClampAndShow corrects the stored value. When validation
  // refuses the text, the slider and channel steps below are skipped.
  gAdjust.balance[Range()][pair] = CheckNumberField(gNumberText, -100, 100).value;
  gBalance.validating = pair;
  if (!ValidateNumberField(dialog, kEdits[pair], -100, 100, ClampAndShow)) return;
  SetScrollRange(GetDlgItem(dialog, kScrolls[pair]), SB_CTL, -100, 100, FALSE);
  SetScrollPos(GetDlgItem(dialog, kScrolls[pair]), SB_CTL, gAdjust.balance[Range()][pair], TRUE);
  UpdateBalanceChannel(gAdjust, pair);
  gToolDirty = 1;
}

// Checks the boxes of the range on show and stops at the first one refused; the 0 makes OK leave
// the dialog open.
int ValidateAll(HWND dialog) {
  for (int pair = 0; pair < 3; ++pair) {
    ReadNumberBox(dialog, kEdits[pair]);
    gBalance.validating = pair;
    if (!ValidateNumberField(dialog, kEdits[pair], -100, 100, ClampAndShow)) return 0;
  }
  return 1;
}

void Restore() {
  for (int r = 0; r < 3; ++r)
    for (int p = 0; p < 3; ++p) gAdjust.balance[r][p] = gBalance.saved.values[r][p];
  for (int c = 0; c < 3; ++c) gAdjust.balanceChannel[c] = gBalance.saved.channels[c];
  gAdjust.balanceRange = gBalance.saved.range;
}

void Init(HWND dialog) {
  // Set before anything else, since ClampAndShow and PairOfScroll find the controls through it.
  gBalance.dialog = dialog;
  const ControlText texts[] = {
      {IDC_BALANCE_SHADOWS, IDS_BALANCE_SHADOWS}, {IDC_BALANCE_MIDTONES, IDS_BALANCE_MIDTONES},
      {IDC_BALANCE_HIGHLIGHTS, IDS_BALANCE_HIGHLIGHTS}, {IDC_BALANCE_CYAN, IDS_BALANCE_CYAN},
      {IDC_BALANCE_RED, IDS_BALANCE_RED}, {IDC_BALANCE_MAGENTA, IDS_BALANCE_MAGENTA},
      {IDC_BALANCE_GREEN, IDS_BALANCE_GREEN}, {IDC_BALANCE_YELLOW, IDS_BALANCE_YELLOW},
      {IDC_BALANCE_BLUE, IDS_BALANCE_BLUE}};
  SetToneToolTexts(dialog, texts, int(sizeof texts / sizeof texts[0]));
  OpenToneTool(dialog, kToolColorBalance, IDS_COLOR_BALANCE_TITLE, gBalance.frame);
  // The copy is taken before ShowRange fills the boxes: an EN_CHANGE from them runs EditChanged,
  // which writes gAdjust.
  for (int r = 0; r < 3; ++r)
    for (int p = 0; p < 3; ++p) gBalance.saved.values[r][p] = gAdjust.balance[r][p];
  for (int c = 0; c < 3; ++c) gBalance.saved.channels[c] = gAdjust.balanceChannel[c];
  gBalance.saved.range = gAdjust.balanceRange;
  ShowRange(dialog);
}

}  // namespace
}  // namespace hv

using namespace hv;

extern "C" INT_PTR CALLBACK Balance(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      Init(dialog);
      return TRUE;
    case WM_TIMER:
      ToneToolTick(dialog, wParam, gBalance.frame);
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty pair validates the update region; without it Windows would keep sending
      // WM_PAINT. The thumbnails are drawn after it.
      BeginPaint(dialog, &ps);
      EndPaint(dialog, &ps);
      PaintToneThumbnails(dialog, gBalance.frame);
      return TRUE;
    }
    case WM_HSCROLL: {
      const int pair = PairOfScroll(reinterpret_cast<HWND>(lParam));
      if (pair < 0) return FALSE;
      int32_t v = gAdjust.balance[Range()][pair];
      if (ScrollValue(wParam, -100, 100, 10, &v)) {
        gAdjust.balance[Range()][pair] = v;
        WriteNumberBox(dialog, kEdits[pair], v);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (const int pair = PairOfEdit(id); pair >= 0) {
        if (code == EN_CHANGE) EditChanged(dialog, pair);
        return TRUE;
      }
      for (int r = 0; r < 3; ++r)
        if (id == kRanges[r] && code == BN_CLICKED) {
          // A click on the range already shown neither refills the controls nor marks the tool
          // dirty.
          if (r != Range()) {
            gAdjust.balanceRange = r;
            ShowRange(dialog);
            gToolDirty = 1;
          }
          return TRUE;
        }
      switch (id) {
        case IDOK:
          if (!ValidateAll(dialog)) return TRUE;
          CloseToneTool(dialog, gBalance.frame, IDOK);
          return TRUE;
        case IDCANCEL:
          Restore();
          CloseToneTool(dialog, gBalance.frame, IDCANCEL);
          return TRUE;
        case IDC_TONE_DEFAULT:
          // Clears all three ranges, not just the one on show, and goes back to the first.
          for (auto& range : gAdjust.balance)
            for (auto& v : range) v = 0;
          for (auto& c : gAdjust.balanceChannel) c = kDefaultBalanceChannel;
          gAdjust.balanceRange = 0;
          ShowRange(dialog);
          gToolDirty = 1;
          return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}
