// The protocol every adjustment tool dialog follows, written once: opening from the Manual scan
// dialog's buttons 712-717, the "before" (741) and "after" (742) thumbnails, the 500 ms refresh
// with the dirty flag, the edit boxes and scroll bars of its numbers, OK / Default / Cancel.
//
// A tool is a constexpr ToolHooks (its numbers as ToolField rows and a few optional functions)
// and an exported dialog procedure that hands every message to ToolDialogProc:
//
//   extern "C" INT_PTR CALLBACK BrigCont(HWND d, UINT m, WPARAM w, LPARAM l) {
//     return hv::ToolDialogProc(kBrightnessContrast, d, m, w, l);
//   }
//
// and a row of kToolDialogs (tool_dialog.cpp) naming its button, template and procedure.
// What the protocol does for every tool:
//   WM_INITDIALOG  open-tool number set, placed at the screen's left edge, texts from the string
//                  table (title, labels, OK 486 / Default 487 / Cancel 488), init hook, the three
//                  thumbnails, "before" without the tool's own stage, the values shown, the
//                  timer started, save hook.
//   EN_CHANGE      of a field's edit box: the text checked (ValidateNumberField); only a number
//                  within the field's range reaches the value (an out-of-range one is clamped
//                  first), then the scroll bar follows, dirty, changed hook.
//   WM_H/VSCROLL   of a field's scroll bar: line +-1, page +-page, thumb, ends; clamped, stored,
//                  written into the edit box.
//   WM_TIMER       the refresh, when dirty, the thumbnails exist, a device is known and the
//                  dialog is active: beforeRefresh hook, working = pristine, tone tables rebuilt
//                  (toneTables tools), adjustments applied, 742 painted.
//   WM_PAINT       741 and 742 (and the paint hook).
//   IDOK           every active field validated (a failure keeps the dialog, that box focused),
//                  validate hook, accepted hook, tables rebuilt, the dialog ends.
//   IDCANCEL       (button or close box) restore hook, tables rebuilt, the dialog ends.
//   684 Default    defaults hook, the values shown, dirty, changed hook.
//   WM_DESTROY     the timer stopped, the thumbnails freed and the open-tool number cleared
//                  whatever way the dialog ends.
// Any other message goes to the message hook.
#pragma once
#include <windows.h>

#include <cstdint>
#include <span>

#include "adjust/thumbnail_image.h"

namespace hv {

// One number of a tool: its edit box, its scroll bar (0: none), its range and page step, and
// the setting (or working copy) it edits.
struct ToolField {
  int edit;
  int scroll;
  int32_t low, high;
  int32_t page;
  int32_t* (*value)();
};

struct ToolLabel {
  int control;
  int text;  // string id
};

struct ToolHooks {
  int32_t tool;  // the open-tool number (AdjustmentTool) while "before" is built
  int title;     // string id of the caption
  std::span<const ToolLabel> labels;
  std::span<const ToolField> fields;
  bool toneTables;  // its values are in the tone tables: rebuilt on tick, OK and Cancel
  void (*save)();      // at opening: what Cancel puts back
  void (*restore)();   // Cancel and the close box
  void (*defaults)();  // Default
  // Optional, null when the tool needs none.
  void (*init)(HWND dialog);  // after the texts, before the thumbnails and the values
  bool (*fieldActive)(const ToolField& field);  // false: the box is neither written nor checked
  void (*changed)(HWND dialog);                 // after every accepted edit, scroll and Default
  void (*beforeRefresh)();                      // at a refresh tick, before the thumbnail is rebuilt
  void (*accepted)();                           // at OK once every box passed
  void (*paint)(HWND dialog);                   // at WM_PAINT, after the thumbnails
  // Every message the protocol does not take; returns the dialog procedure's result and sets
  // *handled when it took the message.
  INT_PTR (*message)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  // At OK after the fields passed, for what the tool checks itself (boxes it keeps out of
  // `fields`); 0 keeps the dialog open, the hook having focused the offending box.
  int (*validate)(HWND dialog);
};

// The open tool dialog. One at a time: the tools are modal and the scan dialog opens them.
struct ToolDialogState {
  HWND dialog;
  const ToolHooks* hooks;
  UINT_PTR timer;          // the refresh timer's id, 0 while none runs
  int thumbnails;          // 1 when LoadThumbnail built the three bitmaps
  ThumbnailSize size;
  int dirty;               // a change the "after" thumbnail does not show yet
  const ToolField* clampField;  // the field ValidateNumberField's clamp step rewrites
};
extern ToolDialogState gToolDialog;

inline constexpr UINT kToolRefreshMs = 500;
inline constexpr UINT_PTR kToolTimerFirst = 1, kToolTimerLast = 15;

INT_PTR ToolDialogProc(const ToolHooks& hooks, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Buttons 712-717: the preview hidden, the tool run modally owned by scanDialog, the preview
// shown again. Returns the dialog's result (IDOK, IDCANCEL), or -1 when the button opens none.
INT_PTR OpenToolDialog(HWND scanDialog, int buttonId);
// The application takes the dialogs away while a tool is open: the tool is cancelled as its
// Cancel button does, and its modal loop is woken so that it returns instead of waiting for a
// message that may never come. Nothing happens while no tool is open.
void CancelOpenToolDialog();

// Writes value into the field's edit box as a signed number (its change notification follows).
void ShowToolField(HWND dialog, const ToolField& field, int32_t value);
// Reads the field's edit box and checks it; 1 when it holds a number within range.
int ValidateToolField(HWND dialog, const ToolField& field);
// Marks the "after" thumbnail stale.
inline void MarkToolDirty() { gToolDialog.dirty = 1; }

}  // namespace hv

// The exported tool dialog procedures.
extern "C" INT_PTR CALLBACK BrigCont(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK Sharp(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK HueSat(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
