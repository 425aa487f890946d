// The common protocol of the adjustment tool dialogs (see tool_dialog.h) and their opening from
// the Manual scan dialog.
#include "dialogs/tool_dialog.h"

#include <cstdio>

#include "adjust/thumbnails.h"
#include "common/checked_math.h"
#include "common/global_block.h"
#include "device/device_facts.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "dialogs/balance_dialog.h"
#include "dialogs/curves_dialog.h"
#include "ui/dialog_windows.h"
#include "dialogs/levels_dialog.h"
#include "ui/window_placement.h"

namespace hv {

ToolDialogState gToolDialog = {};

namespace {

// The tool behind each button of the Manual scan dialog; a null procedure opens nothing.
struct ToolEntry {
  int button;
  int dialogTemplate;
  DLGPROC proc;
};

constexpr ToolEntry kToolDialogs[] = {
    {IDC_TOOL_BRIGHTNESS_CONTRAST, ids::kDlgBrightnessContrast, BrigCont},
    {IDC_TOOL_SHARP, ids::kDlgSharp, Sharp},
    {IDC_TOOL_CURVES, ids::kDlgCurves, Curve},
    {IDC_TOOL_LEVELS, ids::kDlgLevels, Level},
    {IDC_TOOL_COLOR_BALANCE, ids::kDlgColorBalance, Balance},
    {IDC_TOOL_HUE_SATURATION, ids::kDlgHueSaturation, HueSat},
};

void SetText(HWND dialog, int control, int text) {
  char buffer[128];
  if (LoadStringA(TextModule(), UINT(text), buffer, int(sizeof buffer)) <= 0) return;
  if (control == 0)
    SetWindowTextA(dialog, buffer);
  else if (HWND w = GetDlgItem(dialog, control))
    SetWindowTextA(w, buffer);
}

bool Active(const ToolHooks& h, const ToolField& f) { return !h.fieldActive || h.fieldActive(f); }

// A focused scroll bar blinks its thumb with a caret. Wine's scroll bar places that caret only
// when it gets the focus and redraws without hiding it, so after End, Home or a trough click a
// blink leaves a second, stale thumb where the thumb stood (a plain program's bar does the
// same). The caret is hidden around the move and put on the new thumb.
void SetScroll(HWND dialog, const ToolField& f, int32_t value) {
  if (!f.scroll) return;
  HWND bar = GetDlgItem(dialog, f.scroll);
  const bool focused = bar && GetFocus() == bar;
  if (focused) HideCaret(bar);
  SetScrollRange(bar, SB_CTL, f.low, f.high, FALSE);
  SetScrollPos(bar, SB_CTL, value, TRUE);
  if (!focused) return;
  SCROLLBARINFO info{};
  info.cbSize = sizeof info;
  if (GetScrollBarInfo(bar, OBJID_CLIENT, &info)) {
    const bool vertical = (GetWindowLongA(bar, GWL_STYLE) & SBS_VERT) != 0;
    SetCaretPos(vertical ? 1 : info.xyThumbTop + 1, vertical ? info.xyThumbTop + 1 : 1);
  }
  ShowCaret(bar);
}

void ShowAll(HWND dialog, const ToolHooks& h) {
  for (const ToolField& f : h.fields)
    if (Active(h, f)) {
      const int32_t v = *f.value();
      ShowToolField(dialog, f, v);
      SetScroll(dialog, f, v);
    }
}

// ValidateNumberField's clamp step: the value back within its range and into its box.
void ClampAndShow() {
  const ToolField* f = gToolDialog.clampField;
  if (!f || !gToolDialog.dialog) return;
  int32_t* v = f->value();
  *v = Clamp(*v, f->low, f->high);
  ShowToolField(gToolDialog.dialog, *f, *v);
}

void StopTimer(HWND dialog) {
  if (gToolDialog.timer) KillTimer(dialog, gToolDialog.timer);
  gToolDialog.timer = 0;
}

void Rebuild(const ToolHooks& h) {
  if (h.toneTables) BuildToneLut(gThumbnails.scratchLut, ModeToneLut());
}

// working = pristine with every adjustment in force, then painted into 742.
void RefreshAfter(HWND dialog) {
  ResetWorkingThumbnail();
  {
    GlobalLockScope lock(gThumbnails.working);
    if (lock.data) ApplyAdjustments(lock.data, lock.Size(), ModeToneLut());
  }
  PaintThumbnail(dialog, IDC_TOOL_AFTER, gThumbnails.working, gToolDialog.size);
}

void Initialise(HWND dialog, const ToolHooks& h) {
  gToolDialog = ToolDialogState{dialog, &h, 0, 0, {}, 0, nullptr};
  gThumbnails.adjustmentTool = h.tool;
  PlaceWindow(dialog, kPlaceLeftEdge);
  SetText(dialog, 0, h.title);
  for (const ToolLabel& l : h.labels) SetText(dialog, l.control, l.text);
  SetText(dialog, IDOK, ids::kToolOk);
  SetText(dialog, IDC_TOOL_DEFAULT, ids::kToolDefault);
  SetText(dialog, IDCANCEL, ids::kToolCancel);
  if (h.init) h.init(dialog);

  RECT before{};
  GetClientRect(GetDlgItem(dialog, IDC_TOOL_BEFORE), &before);
  gToolDialog.thumbnails = LoadThumbnail(before, &gToolDialog.size, kThumbnailTool);
  Rebuild(h);
  if (gToolDialog.thumbnails) {
    GlobalLockScope lock(gThumbnails.before);
    if (lock.data) ApplyAdjustments(lock.data, lock.Size(), ModeToneLut());
  }
  gThumbnails.adjustmentTool = kToolNone;
  Rebuild(h);

  gToolDialog.dirty = 0;
  ShowAll(dialog, h);
  for (UINT_PTR id = kToolTimerFirst; id <= kToolTimerLast && !gToolDialog.timer; ++id)
    if (SetTimer(dialog, id, kToolRefreshMs, nullptr)) gToolDialog.timer = id;
  h.save();
}

const ToolField* FieldOf(const ToolHooks& h, int control, bool scroll) {
  for (const ToolField& f : h.fields)
    if ((scroll ? f.scroll : f.edit) == control) return &f;
  return nullptr;
}

void Accepted(HWND dialog, const ToolHooks& h, const ToolField& f, int32_t value) {
  SetScroll(dialog, f, value);
  gToolDialog.dirty = 1;
  if (h.changed) h.changed(dialog);
}

void EditChanged(HWND dialog, const ToolHooks& h, const ToolField& f) {
  GetDlgItemTextA(dialog, f.edit, gThumbnails.numberText, int(sizeof gThumbnails.numberText));
  if (!gThumbnails.numberText[0] || !Active(h, f)) return;
  // Only a checked number reaches the value: the thumbnails, the swatches and the scan index
  // tables and pick filters by it, also while the warning box is up.
  const NumberFieldCheck c = CheckNumberField(gThumbnails.numberText, f.low, f.high);
  if (c.result == kNumberValid || c.result == kNumberOutOfRange) *f.value() = Clamp(c.value, f.low, f.high);
  gToolDialog.clampField = &f;
  const int ok = ValidateNumberField(dialog, f.edit, f.low, f.high, ClampAndShow);
  gToolDialog.clampField = nullptr;
  if (ok) Accepted(dialog, h, f, *f.value());
}

void Scrolled(HWND dialog, const ToolHooks& h, HWND bar, int code, int thumb) {
  const ToolField* f = FieldOf(h, GetDlgCtrlID(bar), true);
  if (!f || !Active(h, *f) || code >= SB_ENDSCROLL) return;
  int32_t v = *f->value();
  switch (code) {
    case SB_LINELEFT: v -= 1; break;
    case SB_LINERIGHT: v += 1; break;
    case SB_PAGELEFT: v -= f->page; break;
    case SB_PAGERIGHT: v += f->page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: v = thumb; break;
    case SB_LEFT: v = f->low; break;
    case SB_RIGHT: v = f->high; break;
    default: return;
  }
  v = Clamp(v, f->low, f->high);
  *f->value() = v;
  ShowToolField(dialog, *f, v);
  Accepted(dialog, h, *f, v);
}

void Tick(HWND dialog, const ToolHooks& h, UINT_PTR id) {
  if (!gToolDialog.thumbnails || !gToolDialog.dirty || !DeviceFound() || id != gToolDialog.timer ||
      GetActiveWindow() != dialog)
    return;
  gToolDialog.dirty = 0;
  if (h.beforeRefresh) h.beforeRefresh();
  ResetWorkingThumbnail();
  Rebuild(h);
  {
    GlobalLockScope lock(gThumbnails.working);
    if (lock.data) ApplyAdjustments(lock.data, lock.Size(), ModeToneLut());
  }
  PaintThumbnail(dialog, IDC_TOOL_AFTER, gThumbnails.working, gToolDialog.size);
}

void Paint(HWND dialog, const ToolHooks& h) {
  PAINTSTRUCT ps;
  BeginPaint(dialog, &ps);
  if (gToolDialog.thumbnails) {
    PaintThumbnail(dialog, IDC_TOOL_BEFORE, gThumbnails.before, gToolDialog.size);
    RefreshAfter(dialog);
  }
  if (h.paint) h.paint(dialog);
  EndPaint(dialog, &ps);
}

// Releases what the open dialog holds; safe to run more than once.
void Finish(HWND dialog) {
  StopTimer(dialog);
  FreeToolThumbnails();
  gToolDialog.thumbnails = 0;
  gThumbnails.adjustmentTool = kToolNone;
}

void Ok(HWND dialog, const ToolHooks& h) {
  for (const ToolField& f : h.fields) {
    if (!Active(h, f)) continue;
    if (!ValidateToolField(dialog, f)) {
      SetFocus(GetDlgItem(dialog, f.edit));
      return;
    }
  }
  if (h.validate && !h.validate(dialog)) return;
  if (h.accepted) h.accepted();
  Rebuild(h);
  Finish(dialog);
  EndDialog(dialog, IDOK);
}

void Cancel(HWND dialog, const ToolHooks& h) {
  Finish(dialog);
  h.restore();
  Rebuild(h);
  EndDialog(dialog, IDCANCEL);
}

void Default(HWND dialog, const ToolHooks& h) {
  h.defaults();
  ShowAll(dialog, h);
  gToolDialog.dirty = 1;
  if (h.changed) h.changed(dialog);
}

}  // namespace

void ShowToolField(HWND dialog, const ToolField& field, int32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%d", int(value));
  SetDlgItemTextA(dialog, field.edit, text);
}

int ValidateToolField(HWND dialog, const ToolField& field) {
  GetDlgItemTextA(dialog, field.edit, gThumbnails.numberText, int(sizeof gThumbnails.numberText));
  gToolDialog.clampField = &field;
  const int ok = ValidateNumberField(dialog, field.edit, field.low, field.high, ClampAndShow);
  gToolDialog.clampField = nullptr;
  return ok;
}

INT_PTR ToolDialogProc(const ToolHooks& h, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      Initialise(dialog, h);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK) return Ok(dialog, h), TRUE;
      if (id == IDCANCEL) return Cancel(dialog, h), TRUE;
      if (id == IDC_TOOL_DEFAULT && code == BN_CLICKED) return Default(dialog, h), TRUE;
      if (code == EN_CHANGE)
        if (const ToolField* f = FieldOf(h, id, false)) return EditChanged(dialog, h, *f), TRUE;
      break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (lParam && FieldOf(h, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), true)) {
        Scrolled(dialog, h, reinterpret_cast<HWND>(lParam), LOWORD(wParam), int16_t(HIWORD(wParam)));
        return TRUE;
      }
      break;
    case WM_TIMER:
      Tick(dialog, h, wParam);
      return TRUE;
    case WM_PAINT:
      Paint(dialog, h);
      return TRUE;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED: {
      // On a palette display the thumbnails' colour cube is realised again when the dialog is
      // activated or another window changed the system palette, and they are painted anew.
      HWND from = reinterpret_cast<HWND>(wParam);
      if (message == WM_PALETTECHANGED && (from == dialog || IsChild(dialog, from))) break;
      const int mapped = gToolDialog.thumbnails ? RealizeThumbnailPalette(dialog) : 0;
      if (mapped > 0) InvalidateRect(dialog, nullptr, FALSE);
      if (message == WM_QUERYNEWPALETTE) SetWindowLongPtrA(dialog, DWLP_MSGRESULT, mapped > 0);
      return mapped > 0;
    }
    case WM_DESTROY:
      Finish(dialog);
      if (gToolDialog.dialog == dialog) gToolDialog = ToolDialogState{};
      break;
    default:
      break;
  }
  if (h.message) {
    bool handled = false;
    INT_PTR r = h.message(dialog, message, wParam, lParam, &handled);
    if (handled) return r;
  }
  return FALSE;
}

void CancelOpenToolDialog() {
  const HWND tool = gToolDialog.dialog;
  if (!tool || !IsWindow(tool)) return;
  SendMessageA(tool, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(tool, IDCANCEL)));
  // To the thread, not the window: the window goes with its owner before the loop looks again.
  PostThreadMessageA(GetWindowThreadProcessId(tool, nullptr), WM_NULL, 0, 0);
}

INT_PTR OpenToolDialog(HWND scanDialog, int buttonId) {
  for (const ToolEntry& t : kToolDialogs) {
    if (t.button != buttonId) continue;
    if (!t.proc || gToolDialog.dialog) return -1;
    if (gDialogs.preview) ShowWindow(gDialogs.preview, SW_HIDE);
    const INT_PTR r = DialogBoxParamA(TextModule(), MAKEINTRESOURCEA(t.dialogTemplate), scanDialog, t.proc, 0);
    // The preview comes back without taking the activation, which goes to the scan dialog the
    // tool was opened from: its keys work again and the ants march (only while it is active).
    if (gDialogs.preview) ShowWindow(gDialogs.preview, SW_SHOWNA);
    if (IsWindow(scanDialog)) {
      SetForegroundWindow(scanDialog);
      SetActiveWindow(scanDialog);
    }
    return r;
  }
  return -1;
}

}  // namespace hv
