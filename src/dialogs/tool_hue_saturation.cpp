// The Hue/Saturation tool (dialog 831): the master hue, saturation and lightness, edited in a
// working copy of the seven sets that the settings follow at each refresh and at OK; OK packs
// them into the stored block, Cancel unpacks that block again. Six swatches show what the
// values make of the fully saturated primaries and secondaries.
#include <cstring>

#include "adjust/thumbnails.h"
#include "common/checked_math.h"
#include "common/dib.h"
#include "common/global_block.h"
#include "pipeline/line_kernels.h"
#include "resources/string_ids.h"
#include "settings/settings_store.h"
#include "ui/gdi_guards.h"
#include "dialogs/tool_dialog.h"

namespace hv {
namespace {

HueSatSet working[kHueSatSetCount];

int32_t* Hue() { return &working[0].hue; }
int32_t* Saturation() { return &working[0].saturation; }
int32_t* Lightness() { return &working[0].lightness; }

constexpr ToolField kFields[] = {
    {IDC_HS_HUE, IDC_HS_HUE_SCROLL, -180, 180, 10, Hue},
    {IDC_HS_SATURATION, IDC_HS_SATURATION_SCROLL, -100, 100, 10, Saturation},
    {IDC_HS_LIGHTNESS, IDC_HS_LIGHTNESS_SCROLL, -100, 100, 10, Lightness},
};
constexpr ToolLabel kLabels[] = {
    {IDC_HS_HUE_LABEL, ids::kHueLabel},
    {IDC_HS_SATURATION_LABEL, ids::kSaturationLabel},
    {IDC_HS_LIGHTNESS_LABEL, ids::kLightnessLabel},
};

struct Swatch {
  int control;
  uint8_t red, green, blue;
};
constexpr Swatch kSwatches[] = {
    {IDC_HS_SWATCH_RED, 255, 0, 0},    {IDC_HS_SWATCH_YELLOW, 255, 255, 0}, {IDC_HS_SWATCH_GREEN, 0, 255, 0},
    {IDC_HS_SWATCH_CYAN, 0, 255, 255}, {IDC_HS_SWATCH_BLUE, 0, 0, 255},     {IDC_HS_SWATCH_MAGENTA, 255, 0, 255},
};
constexpr int kSwatchPixels = 40;

void DrawSwatch(HWND dialog, const Swatch& s) {
  HWND control = GetDlgItem(dialog, s.control);
  RECT r;
  if (!control || !GetClientRect(control, &r)) return;
  const int w = r.right - 2, h = r.bottom - 2;
  if (w <= 0 || h <= 0) return;
  // The strip has 40 pixels; a wider swatch stretches them.
  const int pixels = w < kSwatchPixels ? w : kSwatchPixels;
  GlobalBlock strip;
  strip.memory = CreateStripBitmap(0, pixels);
  if (!strip.memory || !(strip.data = static_cast<uint8_t*>(GlobalLock(strip.memory)))) return;
  uint8_t* row = strip.data + kDibHeaderBytes;
  for (int i = 0; i < pixels; ++i) {
    row[3 * i] = s.blue;
    row[3 * i + 1] = s.green;
    row[3 * i + 2] = s.red;
  }
  const HueSatSet& m = working[0];
  if (m.hue != 0 || m.saturation != 0 || m.lightness != 0)
    HueSatLight({row, size_t(3 * pixels)}, size_t(3 * pixels), 1, (m.hue + 360) % 360, m.saturation + 100,
                m.lightness + 100, kBlueFirst);
  if (WindowDc dc(control); dc.dc)
    StretchDIBits(dc.dc, 1, 1, w, h, 0, 0, pixels, 1, row, reinterpret_cast<const BITMAPINFO*>(strip.data),
                  DIB_RGB_COLORS, SRCCOPY);
}

void DrawSwatches(HWND dialog) {
  for (const Swatch& s : kSwatches) DrawSwatch(dialog, s);
}

// The settings follow the working sets, each value within its range.
void CopyWorkingToSettings() {
  for (int i = 0; i < kHueSatSetCount; ++i) {
    HueSatSet v = working[i];
    if (v.hue > 180) v.hue -= 360;
    if (v.hue < -180) v.hue += 360;
    gAdjust.hueSat[i] = {Clamp<int32_t>(v.hue, -180, 180), Clamp<int32_t>(v.saturation, -100, 100),
                         Clamp<int32_t>(v.lightness, -100, 100)};
  }
}

void Init(HWND) { memcpy(working, gAdjust.hueSat, sizeof working); }
// Cancel needs no copy: the packed block holds the values of the last OK or settings load.
void Save() {}
void Restore() { DecodeHueSatBlock(gAdjust.hueSatBlock, gAdjust.hueSat); }
void Defaults() { memset(working, 0, sizeof working); }
void Accepted() {
  CopyWorkingToSettings();
  EncodeHueSatBlock(gAdjust.hueSat, gAdjust.hueSatBlock);
}

constexpr ToolHooks kHueSaturation = {
    .tool = kToolHueSat,
    .title = ids::kHueSaturationTitle,
    .labels = kLabels,
    .fields = kFields,
    .toneTables = false,
    .save = Save,
    .restore = Restore,
    .defaults = Defaults,
    .init = Init,
    .fieldActive = nullptr,
    .changed = DrawSwatches,
    .beforeRefresh = CopyWorkingToSettings,
    .accepted = Accepted,
    .paint = DrawSwatches,
    .message = nullptr,
    .validate = nullptr,
};

}  // namespace
}  // namespace hv

extern "C" INT_PTR CALLBACK HueSat(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return hv::ToolDialogProc(hv::kHueSaturation, dialog, message, wParam, lParam);
}
