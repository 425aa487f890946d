// The scan dialogs, the preview with a prescan image and the adjustment tools as the user sees
// them, compared with approved pictures under a tolerance.
// Regenerate the pictures after a deliberate change of the templates or the bitmaps with
//   HV_UPDATE_SCREENSHOTS=1 tools/test -R DialogScreenshots
// which writes tests/data/ui/*.bmp (32-bit BMP files) instead of comparing.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "dialog_script.h"
#include "dialogs/preview_pane.h"
#include "fake_dsm/fake_manager.h"
#include "resources/resource.h"
#include "private_temp.h"
#include "ui/dialog_windows.h"
#include "dialogs/scan_dialog.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "source_session.h"
#include "twain/capability.h"
#include "device/device_facts.h"
#include "twain/session.h"
#include "ui/dialog_windows.h"
#include "dialogs/tool_dialog.h"
#include "scan_fixture.h"

using namespace hv;

namespace {

struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> px;  // top row first, 0x00RRGGBB
};

// The pixels of the window's client area as the window holds them, after it had its paint: read
// from its own surface, not the screen, so that a window of a test running beside this one that
// passes over it is not in the picture. The frame is left out: whether its caption is drawn
// active depends on those tests too.
Shot Capture(HWND w) {
  Shot s;
  RECT r;
  if (!GetClientRect(w, &r)) return s;
  s.width = r.right - r.left;
  s.height = r.bottom - r.top;
  HDC screen = GetDC(w);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, s.width, s.height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, s.width, s.height, screen, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), s.width, -s.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  s.px.resize(size_t(s.width) * size_t(s.height));
  GetDIBits(memory, bitmap, 0, UINT(s.height), s.px.data(), &info, DIB_RGB_COLORS);
  for (uint32_t& p : s.px) p &= 0xFFFFFF;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(w, screen);
  return s;
}

bool Save(const std::string& path, const Shot& s) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t bytes = uint32_t(s.px.size() * 4);
  BITMAPFILEHEADER fh{0x4D42, 14 + 40 + bytes, 0, 0, 14 + 40};
  BITMAPINFOHEADER ih{sizeof ih, s.width, -s.height, 1, 32, BI_RGB, bytes, 2835, 2835, 0, 0};
  bool ok = fwrite(&fh, sizeof fh, 1, f) == 1 && fwrite(&ih, sizeof ih, 1, f) == 1 &&
            fwrite(s.px.data(), 4, s.px.size(), f) == s.px.size();
  fclose(f);
  return ok;
}

bool Load(const std::string& path, Shot* s) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  bool ok = fread(&fh, sizeof fh, 1, f) == 1 && fread(&ih, sizeof ih, 1, f) == 1 && fh.bfType == 0x4D42 &&
            ih.biBitCount == 32 && ih.biHeight < 0 && ih.biWidth > 0 && ih.biWidth < 4096 && -ih.biHeight < 4096;
  if (ok) {
    s->width = ih.biWidth;
    s->height = -ih.biHeight;
    s->px.resize(size_t(s->width) * size_t(s->height));
    ok = fread(s->px.data(), 4, s->px.size(), f) == s->px.size();
    for (uint32_t& p : s->px) p &= 0xFFFFFF;
  }
  fclose(f);
  return ok;
}

// Pixels whose colour differs clearly (any channel by more than 48).
size_t Different(const Shot& a, const Shot& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.px.size(); ++i)
    for (int shift : {0, 8, 16}) {
      int d = int((a.px[i] >> shift) & 0xFF) - int((b.px[i] >> shift) & 0xFF);
      if (d > 48 || d < -48) {
        ++n;
        break;
      }
    }
  return n;
}

// Compares the window with its approved picture, or writes that picture when asked to.
void ExpectLooksApproved(HWND w, const char* name, int top, bool left = false, int focus = 0) {
  // Kept above everything and in the screen's right-hand (or left-hand) strip, where the centred
  // windows of the tests running beside this one do not reach; each picture at a place of its own.
  RECT r;
  GetWindowRect(w, &r);
  SetWindowPos(w, HWND_TOPMOST, left ? 0 : 1280 - (r.right - r.left), top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  // The focus on a button (Scan, a tool's OK, or the one given): a focused list would be drawn
  // highlighted, an edit box with its caret.
  SetForegroundWindow(w);
  if (!focus) focus = GetDlgItem(w, IDC_SCAN_SCAN) ? IDC_SCAN_SCAN : IDOK;
  SetFocus(GetDlgItem(w, focus));
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  hvtest::PumpFor(500);
  Shot now = Capture(w);
  ASSERT_GT(now.width, 0);
  const std::string path = std::string(HV_SCREENSHOT_DIR) + "/" + name + ".bmp";
  const char* update = getenv("HV_UPDATE_SCREENSHOTS");
  if (update && *update == '1') {
    CreateDirectoryA(HV_SCREENSHOT_DIR, nullptr);
    ASSERT_TRUE(Save(path, now)) << path;
    return;
  }
  Shot approved;
  ASSERT_TRUE(Load(path, &approved)) << path << " (regenerate: HV_UPDATE_SCREENSHOTS=1 tools/test -R DialogScreenshots)";
  ASSERT_EQ(now.width, approved.width) << name;
  ASSERT_EQ(now.height, approved.height) << name;
  // Text rendering may move a few pixels; a control missing or drawn wrongly moves hundreds.
  const size_t different = Different(now, approved);
  EXPECT_LE(different, now.px.size() / 100) << name;
  // What was seen, for a look at what differs.
  if (different > now.px.size() / 100 && Save(std::string("Z:/tmp/") + name + ".seen.bmp", now))
    printf("seen: /tmp/%s.seen.bmp\n", name);
}

struct DialogScreenshots : testing::Test {
  hvtest::PrivateTemp temp;
  hvtest::FakeManager manager;
  hvtest::MessageCatcher catcher;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  hvtest::InProcess src;
  void SetUp() override {
    gSession.state = kStateOpen;
    gSession.app.Id = hvtest::kAppId;
    gDevice.opticalResolution = 600;
    gDevice.duplexUnitFitted = 1;
    lstrcpyA(gDevice.name, "Q72 test device");
    hvtest::SetScan(0, 300, {0, 0, 827, 1170});
    gSettings.paperSize = 2;
    ResetAdjustmentTables(gAdjust);
    ResetAdjustmentMap(gAdjust);
  }
  void TearDown() override {
    hvtest::Disable(src, &app, true);
    gSession.app.Id = 0;
  }
};

TEST_F(DialogScreenshots, AutoScanDialog) {
  gSettings.automatic = 0;
  ASSERT_EQ(hvtest::Enable(src, &app, true, GetDesktopWindow()), TWRC_SUCCESS);
  ExpectLooksApproved(gDialogs.autoScan, "auto_scan_dialog", 10);
}

TEST_F(DialogScreenshots, ManualScanDialogWithItsToolButtons) {
  gSettings.automatic = 1;
  ASSERT_EQ(hvtest::Enable(src, &app, true, GetDesktopWindow()), TWRC_SUCCESS);
  ExpectLooksApproved(gDialogs.manualScan, "manual_scan_dialog", 520);
}

// A tool opened from the Manual scan dialog, with a prescan picture in its thumbnails: the
// "before" one plain, the "after" one with the adjustment the test set.
void ExpectToolLooksApproved(DialogScreenshots& f, int button, const char* name) {
  lstrcpyA(gDevice.prescanFileName, "A3QDRS.TMP");
  gSettings.automatic = 1;
  ASSERT_EQ(hvtest::Enable(f.src, &f.app, true, GetDesktopWindow()), TWRC_SUCCESS);
  // 40 x 60 pixels of the whole glass: red across, green down, blue constant.
  const std::vector<uint8_t> prescan =
      hvtest::PrescanFile(60, 40, [](int x, int y, int c) { return uint8_t(c == 0 ? x * 6 : c == 1 ? y * 4 : 90); });
  ASSERT_TRUE(hvtest::WriteFileBytes(f.temp.Path("A3QDRS.TMP"), prescan.data(), prescan.size()));
  hvtest::DialogScript script;
  script.steps = {
      [] { return gToolDialog.dialog && IsWindowVisible(gToolDialog.dialog); },
      [&script] {
        script.dialogs.push_back(gToolDialog.dialog);
        return gToolDialog.dirty == 0;  // "after" refreshed once
      },
      [name] {
        ExpectLooksApproved(gToolDialog.dialog, name, 10);
        hvtest::ClickButton(gToolDialog.dialog, IDCANCEL);
        return true;
      }};
  hvtest::RunScript(script, [&] { OpenToolDialog(gDialogs.manualScan, button); });
  EXPECT_TRUE(script.Done());
}

TEST_F(DialogScreenshots, BrightnessContrastTool) {
  gAdjust.brightness = 40;
  gAdjust.contrast = 30;
  ExpectToolLooksApproved(*this, IDC_TOOL_BRIGHTNESS_CONTRAST, "tool_brightness_contrast");
}

TEST_F(DialogScreenshots, SharpTool) {
  gSettings.sharp = 3;
  ExpectToolLooksApproved(*this, IDC_TOOL_SHARP, "tool_sharp");
}

TEST_F(DialogScreenshots, HueSaturationTool) {
  gAdjust.hueSat[0] = {120, 40, 0};
  EncodeHueSatBlock(gAdjust.hueSat, gAdjust.hueSatBlock);
  ExpectToolLooksApproved(*this, IDC_TOOL_HUE_SATURATION, "tool_hue_saturation");
}

// A known prescan image (bands of colour and a ramp) in the preview with the inch rulers and the
// A4 selection. The ants are left still: the timer is stopped.
TEST_F(DialogScreenshots, PreviewWithAPrescanImageAndRulers) {
  gSettings.automatic = 1;
  gSettings.unit = 0;
  ResetAdjustmentMap(gAdjust);  // the neutral adjustments of a fresh map file
  ASSERT_EQ(hvtest::Enable(src, &app, true, GetDesktopWindow()), TWRC_SUCCESS);
  StopPreviewTimer();
  constexpr int kRows = 240, kPixels = 165;
  const std::vector<uint8_t> file = hvtest::PrescanFile(kRows, kPixels, [](int x, int y, int c) {
    const int band = y / 40;
    return uint8_t(c == 0 ? (band & 1 ? 230 : x * 255 / kPixels) : c == 1 ? (band & 2 ? 200 : y) : (band & 4 ? 40 : 255 - x));
  });
  ASSERT_TRUE(hvtest::WriteFileBytes(temp.Path("A3QDRS.TMP"), file.data(), file.size()));
  ExpectLooksApproved(gDialogs.preview, "preview_with_prescan", 10, true, IDC_PREVIEW_CLEAR);
}

TEST_F(DialogScreenshots, CurvesTool) {
  gAdjust.curves.groups[kCurveGroupColour].points[0][2].y -= 60;
  ExpectToolLooksApproved(*this, IDC_TOOL_CURVES, "tool_curves");
}

TEST_F(DialogScreenshots, LevelsTool) {
  gAdjust.levelsColourMaster = {20, 235, 10, 245, 150};
  ExpectToolLooksApproved(*this, IDC_TOOL_LEVELS, "tool_levels");
}

TEST_F(DialogScreenshots, ColorBalanceTool) {
  gAdjust.balance[0][0] = 30;
  gAdjust.balanceRange = 0;
  ExpectToolLooksApproved(*this, IDC_TOOL_COLOR_BALANCE, "tool_color_balance");
}

}  // namespace
