// The Brightness/Contrast tool (dialog 751): two percentages of the tone tables' first stage.
// In black-and-white the contrast box stays untouched and disabled; its value still counts.
#include "adjust/thumbnails.h"
#include "resources/string_ids.h"
#include "settings/settings_store.h"
#include "dialogs/tool_dialog.h"

namespace hv {
namespace {

struct Saved {
  int32_t brightness, contrast;
};
// One snapshot for the whole program, overwritten by each Save; Restore is only meaningful after
// one.
Saved saved;

// Handing out the address through a function lets the constant field table refer to the live value
// in gAdjust.
int32_t* Brightness() { return &gAdjust.brightness; }
int32_t* Contrast() { return &gAdjust.contrast; }

constexpr ToolField kFields[] = {
    {IDC_BC_BRIGHTNESS, IDC_BC_BRIGHTNESS_SCROLL, -100, 100, 10, Brightness},
    {IDC_BC_CONTRAST, IDC_BC_CONTRAST_SCROLL, -100, 100, 10, Contrast},
};
constexpr ToolLabel kLabels[] = {
    {IDC_BC_BRIGHTNESS_LABEL, ids::kBrightnessLabel},
    {IDC_BC_CONTRAST_LABEL, ids::kContrastLabel},
};

bool BlackAndWhite() { return CurrentImageKind() == kToneBankBw; }

// Inactive only for contrast in black-and-white, the same case in which Init disables the
// controls; keep the two in step.
bool FieldActive(const ToolField& f) { return f.edit != IDC_BC_CONTRAST || !BlackAndWhite(); }

// Disables the box and its scroll bar together, since either one could change the value. Nothing
// here enables them again, so the image kind is read once, as the dialog opens.
void Init(HWND dialog) {
  if (!BlackAndWhite()) return;
  EnableWindow(GetDlgItem(dialog, IDC_BC_CONTRAST_SCROLL), FALSE);
  EnableWindow(GetDlgItem(dialog, IDC_BC_CONTRAST), FALSE);
}

void Save() { saved = {gAdjust.brightness, gAdjust.contrast}; }
void Restore() {
  gAdjust.brightness = saved.brightness;
  gAdjust.contrast = saved.contrast;
}
// Resets contrast in black-and-white too, although its box is disabled there.
void Defaults() { gAdjust.brightness = gAdjust.contrast = 0; }

constexpr ToolHooks kBrightnessContrast = {
    .tool = kToolBrightnessContrast,
    .title = ids::kBrightnessContrastTitle,
    .labels = kLabels,
    .fields = kFields,
    .toneTables = true,
    .save = Save,
    .restore = Restore,
    .defaults = Defaults,
    .init = Init,
    .fieldActive = FieldActive,
    .changed = nullptr,
    .beforeRefresh = nullptr,
    .accepted = nullptr,
    .paint = nullptr,
    .message = nullptr,
    .validate = nullptr,
};

}  // namespace
}  // namespace hv

// Only binds this tool's hook table to the shared dialog procedure, which handles every message.
extern "C" INT_PTR CALLBACK BrigCont(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return hv::ToolDialogProc(hv::kBrightnessContrast, dialog, message, wParam, lParam);
}
