// The Sharp tool (dialog 761): the 3 x 3 filter level, -2 (soften) to 3. It is no tone-table
// stage, so the tables are never rebuilt here.
#include "adjust/thumbnails.h"
#include "resources/string_ids.h"
#include "settings/scan_settings.h"
#include "dialogs/tool_dialog.h"

namespace hv {
namespace {

int32_t saved;

int32_t* Sharpness() { return &gSettings.sharp; }

constexpr ToolField kFields[] = {{IDC_SHARP_VALUE, IDC_SHARP_SCROLL, -2, 3, 1, Sharpness}};
constexpr ToolLabel kLabels[] = {{IDC_SHARP_LABEL, ids::kSharpLabel}};

void Save() { saved = gSettings.sharp; }
void Restore() { gSettings.sharp = saved; }
void Defaults() { gSettings.sharp = 0; }

constexpr ToolHooks kSharp = {
    .tool = kToolSharp,
    .title = ids::kSharpTitle,
    .labels = kLabels,
    .fields = kFields,
    .toneTables = false,
    .save = Save,
    .restore = Restore,
    .defaults = Defaults,
    .init = nullptr,
    .fieldActive = nullptr,
    .changed = nullptr,
    .beforeRefresh = nullptr,
    .accepted = nullptr,
    .paint = nullptr,
    .message = nullptr,
    .validate = nullptr,
};

}  // namespace
}  // namespace hv

extern "C" INT_PTR CALLBACK Sharp(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return hv::ToolDialogProc(hv::kSharp, dialog, message, wParam, lParam);
}
