// The Brightness/Contrast, Sharp and Hue/Saturation tools opened from the Manual scan dialog
// and driven through their controls: texts, scroll steps, typed text and its warnings, the
// "after" thumbnail against the arithmetic on the same prescan file, OK carried into the scan
// and the stored settings, Cancel putting everything back, the swatches, the packed block.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adjust/thumbnails.h"
#include "common/dib.h"
#include "common/global_block.h"
#include "pipeline/line_kernels.h"
#include "dialog_driver.h"
#include "dialog_fixture.h"
#include "dialog_script.h"
#include "fake_dsm/fake_manager.h"
#include "resources/resource.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "source_session.h"
#include "twain/capability.h"
#include "twain/handlers.h"
#include "twain/session.h"
#include "ui/dialog_windows.h"
#include "dialogs/tool_dialog.h"
#include "xfer_fixture.h"

using hvtest::BoxIcon;
using hvtest::ClientPixel;
using hvtest::Press;
using hvtest::PumpUntil;
using hvtest::WindowText;
using namespace hv;

namespace {

std::string Text(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

// Typing into an edit box as a person does: the old text selected, then one character at a time.
void Type(HWND dialog, int id, const char* text) {
  HWND edit = GetDlgItem(dialog, id);
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  for (const char* c = text; *c; ++c) SendMessageA(edit, WM_CHAR, WPARAM(uint8_t(*c)), 1);
}

void Scroll(HWND dialog, int bar, int code, int thumb = 0) {
  SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(code, uint16_t(int16_t(thumb))), LPARAM(GetDlgItem(dialog, bar)));
}

// The prescan file of the test: a 60 x 90 picture of 1700/100 inch, red, green and blue each a
// ramp of their own, so every tone table and the hue rotation show.
constexpr uint16_t kPrescanRows = 90, kPrescanPixels = 60;
uint8_t PrescanSample(int x, int y, int c) { return uint8_t(c == 0 ? x * 4 + 10 : c == 1 ? y * 2 + 20 : (x + y) * 2); }

std::vector<uint8_t> PrescanFile() { return hvtest::PrescanFile(kPrescanRows, kPrescanPixels, PrescanSample); }

// The Brightness/Contrast tone stage written out: one table for every sample.
std::vector<uint8_t> BrightnessContrastTable(int b, int c, bool bw) {
  std::vector<uint8_t> t(256);
  const float k = c > 0 ? (3.0f * float(c) + 100.0f) / 100.0f : c < 0 ? 100.0f / (100.0f - 3.0f * float(c)) : 1.0f;
  const float o = float(b) * (bw ? 0.48f : 1.92f);
  for (int s = 0; s < 256; ++s) {
    const int v = int((float(s - 128) * k + 128.0f) + o);
    t[size_t(s)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return t;
}

// Bytes of a locked thumbnail block.
std::vector<uint8_t> BlockBytes(HGLOBAL m, size_t bytes) {
  GlobalLockScope lock(m);
  if (!lock.data) return {};
  return std::vector<uint8_t>(lock.data, lock.data + std::min(bytes, lock.Size()));
}

// Pixels of a thumbnail (rows without their padding).
std::vector<uint8_t> ThumbPixels(const std::vector<uint8_t>& dib) {
  if (dib.size() < kDibHeaderBytes) return {};
  const DibHeader h = LoadDibHeader(dib.data());
  const size_t offset = kDibHeaderBytes + (h.bitCount == 8 ? kDibPaletteBytes : 0);
  const size_t rowBytes = size_t(h.width) * (h.bitCount / 8), stride = DibStride(h.bitCount, uint32_t(h.width));
  std::vector<uint8_t> out;
  for (int r = 0; r < h.height; ++r) {
    const uint8_t* row = dib.data() + offset + size_t(r) * stride;
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

std::vector<uint8_t> Mapped(std::vector<uint8_t> v, const std::vector<uint8_t>& table) {
  for (uint8_t& s : v) s = table[s];
  return v;
}

long FirstDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return -2;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return long(i);
  return -1;
}

struct ToolDialogTest : hvtest::DialogSessionTest {
  hvtest::DialogScript script;

  void SetUp() override {
    DialogSessionTest::SetUp();
    lstrcpyA(gDevice.prescanFileName, "A3QDRS.TMP");
    ResetAdjustmentTables(gAdjust);
    ResetAdjustmentMap(gAdjust);
    for (HueSatSet& s : gAdjust.hueSat) s = {0, 0, 0};
  }
  // The Manual scan dialog up in mode, with the prescan file in place (the enable removes any).
  void EnableManual(int mode, bool prescan = true) {
    hvtest::SetScan(mode, 150, {0, 0, 200, 300});
    gSettings.automatic = kFormManual;
    Enable();
    if (HasFatalFailure()) return;
    ASSERT_NE(gDialogs.manualScan, nullptr);
    if (prescan) {
      std::vector<uint8_t> f = PrescanFile();
      ASSERT_TRUE(hvtest::WriteFileBytes(temp.Path("A3QDRS.TMP"), f.data(), f.size()));
    }
  }
  // Presses a tool button of the Manual scan dialog and runs the steps inside the tool's
  // modal loop; the first step waits for the tool. Returns the dialog's result.
  INT_PTR RunTool(int button, std::vector<std::function<bool(HWND)>> steps) {
    // The tool's own window is known once it is up: from then on the time-out cancels it.
    script.steps.push_back([this] {
      if (!gToolDialog.dialog || !IsWindowVisible(gToolDialog.dialog)) return false;
      script.dialogs.push_back(gToolDialog.dialog);
      return true;
    });
    for (auto& s : steps) script.steps.push_back([s] { return s(gToolDialog.dialog); });
    INT_PTR result = -1;
    hvtest::RunScript(script, [&] { result = OpenToolDialog(gDialogs.manualScan, button); });
    EXPECT_TRUE(script.Done()) << "step " << script.next << " of " << script.steps.size() << " did not finish";
    return result;
  }
  // Waits for a refresh tick to have shown the last change.
  static bool Refreshed(HWND) { return gToolDialog.dirty == 0; }
  // Scan from the Manual dialog, transferred natively: the DIB's pixels and the device's page.
  void ScanPage(std::vector<uint8_t>* got, std::vector<uint8_t>* page, size_t* rowBytes, bool* colour) {
    Press(gDialogs.manualScan, IDC_SCAN_SCAN);
    ASSERT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
    ASSERT_TRUE(PumpUntil([] { return IsWindowEnabled(gDialogs.manualScan) != 0; }));
    hvtest::Bytes dib;
    hvtest::Pnm pnm;
    ASSERT_NO_FATAL_FAILURE(hvtest::TransferNatively(*sim, &dib, &pnm));
    *rowBytes = gScanJob.geometry.imageRowBytes;
    *colour = pnm.kind == '6';
    *page = xfer::DibPixels(xfer::DeliveredRows(pnm, *rowBytes), *rowBytes, *colour);
    const size_t offset = 40 + (*colour ? 0 : 1024);
    ASSERT_GE(dib.size(), offset + page->size());
    got->assign(dib.begin() + ptrdiff_t(offset), dib.begin() + ptrdiff_t(offset + page->size()));
  }
  std::string MapFileBytes() { return hvtest::ReadFileBytes(temp.Path(kMapFileName)); }
};

// ---- the common protocol, on Brightness/Contrast ---------------------------------------------

TEST_F(ToolDialogTest, BrightnessContrastTextsStepsWarningsAndCancel) {
  StartSim();
  EnableManual(0);
  gAdjust.brightness = 7;
  gAdjust.contrast = -3;
  BuildToneLut(gThumbnails.scratchLut, ModeToneLut());
  const ToneLut lutBefore = ModeToneLut();
  HWND owner = nullptr;
  bool previewHidden = false;
  RECT placed{};
  const INT_PTR r = RunTool(IDC_TOOL_BRIGHTNESS_CONTRAST, {
      [&](HWND d) {
        owner = GetWindow(d, GW_OWNER);
        previewHidden = !IsWindowVisible(gDialogs.preview);
        GetWindowRect(d, &placed);
        EXPECT_EQ(WindowText(d), "Brightness/Contrast");
        const std::pair<int, const char*> texts[] = {
            {IDC_BC_BRIGHTNESS_LABEL, "&Brightness"}, {IDC_BC_CONTRAST_LABEL, "Co&ntrast"}, {IDOK, "&OK"},
            {IDC_TOOL_DEFAULT, "Defa&ult"}, {IDCANCEL, "&Cancel"}, {IDC_BC_BRIGHTNESS, "7"}, {IDC_BC_CONTRAST, "-3"}};
        for (const auto& [id, text] : texts) EXPECT_EQ(Text(d, id), text) << id;
        EXPECT_NE(gToolDialog.timer, 0u);
        EXPECT_EQ(gToolDialog.thumbnails, 1);
        EXPECT_EQ(gThumbnails.adjustmentTool, kToolNone) << "the open-tool number only while 'before' is built";
        // Scroll steps: line 1, page 10, the ends, the thumb; each written into the box.
        const std::pair<int, const char*> steps[] = {
            {SB_LINERIGHT, "8"}, {SB_PAGERIGHT, "18"}, {SB_PAGELEFT, "8"}, {SB_LINELEFT, "7"},
            {SB_RIGHT, "100"}, {SB_LINERIGHT, "100"}, {SB_LEFT, "-100"}, {SB_PAGELEFT, "-100"}};
        for (const auto& [code, text] : steps) {
          Scroll(d, IDC_BC_BRIGHTNESS_SCROLL, code);
          EXPECT_EQ(Text(d, IDC_BC_BRIGHTNESS), text) << code;
        }
        Scroll(d, IDC_BC_CONTRAST_SCROLL, SB_THUMBTRACK, -42);
        EXPECT_EQ(Text(d, IDC_BC_CONTRAST), "-42");
        EXPECT_EQ(gAdjust.contrast, -42);
        EXPECT_EQ(GetScrollPos(GetDlgItem(d, IDC_BC_CONTRAST_SCROLL), SB_CTL), -42);
        Scroll(d, IDC_BC_CONTRAST_SCROLL, SB_ENDSCROLL);
        EXPECT_EQ(Text(d, IDC_BC_CONTRAST), "-42") << "end-scroll changes nothing";

        // Typed text: out of range warns with the bounds and leaves the bound; a bad character
        // is cut (a first one becomes 0) without a box.
        Type(d, IDC_BC_BRIGHTNESS, "101");
        EXPECT_EQ(Text(d, IDC_BC_BRIGHTNESS), "100");
        EXPECT_EQ(gAdjust.brightness, 100);
        SetDlgItemTextA(d, IDC_BC_BRIGHTNESS, "x5");  // pasted
        EXPECT_EQ(Text(d, IDC_BC_BRIGHTNESS), "05");
        EXPECT_EQ(gAdjust.brightness, 5);
        Type(d, IDC_BC_CONTRAST, "1x");
        EXPECT_EQ(Text(d, IDC_BC_CONTRAST), "1");
        EXPECT_EQ(gAdjust.contrast, 1);
        Type(d, IDC_BC_CONTRAST, "-150");
        EXPECT_EQ(Text(d, IDC_BC_CONTRAST), "-100");
        EXPECT_EQ(GetScrollPos(GetDlgItem(d, IDC_BC_BRIGHTNESS_SCROLL), SB_CTL), 5);
        // Default: both 0, in the boxes too; Cancel still puts back what was there at opening.
        Press(d, IDC_TOOL_DEFAULT);
        EXPECT_EQ(Text(d, IDC_BC_BRIGHTNESS), "0");
        EXPECT_EQ(Text(d, IDC_BC_CONTRAST), "0");
        EXPECT_EQ(gToolDialog.dirty, 1);
        return true;
      },
      [](HWND d) {
        hvtest::ClickButton(d, IDCANCEL);
        return true;
      }});
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(owner, gDialogs.manualScan);
  EXPECT_TRUE(previewHidden);
  EXPECT_EQ(placed.left, 10);
  EXPECT_TRUE(IsWindowVisible(gDialogs.preview)) << "the preview comes back";
  ASSERT_EQ(catcher.boxes.size(), 2u);
  for (const hvtest::CaughtBox& b : catcher.boxes) {
    EXPECT_EQ(b.text, "Illegal Number [-100, 100]");
    EXPECT_EQ(b.caption, "HALDEN VIRKOSA Q72 PCL TWAIN");
    EXPECT_EQ(b.icon, BoxIcon::Warning);
  }
  catcher.boxes.clear();
  EXPECT_EQ(gAdjust.brightness, 7);
  EXPECT_EQ(gAdjust.contrast, -3);
  EXPECT_EQ(memcmp(&ModeToneLut(), &lutBefore, sizeof lutBefore), 0) << "the tables of the opening";
  EXPECT_EQ(gToolDialog.timer, 0u);
  EXPECT_EQ(gThumbnails.before, nullptr);
  EXPECT_EQ(gThumbnails.working, nullptr);
}

// "before" shows every adjustment but the tool's own, "after" all of them; after OK the scan
// carries what "after" showed, and the stored map holds the new tables.
TEST_F(ToolDialogTest, BrightnessContrastOkReachesTheThumbnailTheScanAndTheMap) {
  StartSim();
  EnableManual(0);
  std::vector<uint8_t> pristine, before, after;
  int frameWidth = 0;
  const INT_PTR r = RunTool(IDC_TOOL_BRIGHTNESS_CONTRAST, {
      [&](HWND d) {
        RECT frame{};
        GetClientRect(GetDlgItem(d, IDC_TOOL_BEFORE), &frame);
        frameWidth = frame.right;
        pristine = BlockBytes(gThumbnails.pristine, gThumbnails.bytes);
        Type(d, IDC_BC_BRIGHTNESS, "30");
        Type(d, IDC_BC_CONTRAST, "-20");
        return true;
      },
      [&](HWND d) {
        if (!Refreshed(d)) return false;
        before = BlockBytes(gThumbnails.before, gThumbnails.bytes);
        after = BlockBytes(gThumbnails.working, gThumbnails.bytes);
        hvtest::ClickButton(d, IDOK);
        return true;
      }});
  ASSERT_EQ(r, IDOK);
  EXPECT_EQ(gAdjust.brightness, 30);
  EXPECT_EQ(gAdjust.contrast, -20);
  ASSERT_FALSE(pristine.empty());
  const DibHeader h = LoadDibHeader(pristine.data());
  const std::vector<uint8_t> table = BrightnessContrastTable(30, -20, false);
  EXPECT_EQ(FirstDiff(ThumbPixels(before), ThumbPixels(pristine)), -1) << "'before' leaves its own stage out";
  EXPECT_EQ(FirstDiff(ThumbPixels(after), Mapped(ThumbPixels(pristine), table)), -1);
  // The thumbnail is the prescan picture fitted to its frame: 4 pixels narrower than 741.
  EXPECT_EQ(h.bitCount, 24);
  EXPECT_EQ(h.width, frameWidth - 4);

  std::vector<uint8_t> got, page;
  size_t rowBytes = 0;
  bool colour = false;
  ScanPage(&got, &page, &rowBytes, &colour);
  ASSERT_TRUE(colour);
  const size_t stride = (rowBytes + 3) & ~size_t(3);
  for (size_t i = 0; i < page.size(); ++i)
    if (i % stride < rowBytes) page[i] = table[page[i]];
  EXPECT_EQ(FirstDiff(got, page), -1);
  const std::string map = MapFileBytes();
  ASSERT_GE(map.size(), 1024u);
  for (int s : {0, 60, 128, 200, 255}) EXPECT_EQ(uint8_t(map[size_t(s)]), table[size_t(s)]) << s;
}

TEST_F(ToolDialogTest, BrightnessContrastCancelLeavesTheScanAndTheMapAsTheyWere) {
  StartSim();
  EnableManual(1);
  const INT_PTR r = RunTool(IDC_TOOL_BRIGHTNESS_CONTRAST, {
      [](HWND d) {
        Type(d, IDC_BC_BRIGHTNESS, "-60");
        Scroll(d, IDC_BC_CONTRAST_SCROLL, SB_RIGHT);
        return true;
      },
      [](HWND d) {
        if (!Refreshed(d)) return false;
        hvtest::ClickButton(d, IDCANCEL);
        return true;
      }});
  ASSERT_EQ(r, IDCANCEL);
  std::vector<uint8_t> got, page;
  size_t rowBytes = 0;
  bool colour = true;
  ScanPage(&got, &page, &rowBytes, &colour);
  EXPECT_FALSE(colour);
  EXPECT_EQ(FirstDiff(got, page), -1) << "no adjustment: the device's page as it is";
  const std::string map = MapFileBytes();
  ASSERT_GE(map.size(), 2048u);
  int changed = 0;
  for (int s = 0; s < 256; ++s) changed += uint8_t(map[size_t(1024 + s)]) != s;
  EXPECT_EQ(changed, 0) << "the gray tables stay identity";
}

TEST_F(ToolDialogTest, BlackAndWhiteLeavesContrastAloneButItStillCounts) {
  StartSim();
  EnableManual(2);
  gAdjust.contrast = 40;
  std::vector<uint8_t> pristine, after;
  const INT_PTR r = RunTool(IDC_TOOL_BRIGHTNESS_CONTRAST, {
      [&](HWND d) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_BC_CONTRAST)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_BC_CONTRAST_SCROLL)));
        EXPECT_EQ(Text(d, IDC_BC_CONTRAST), "") << "never written";
        pristine = BlockBytes(gThumbnails.pristine, gThumbnails.bytes);
        Type(d, IDC_BC_BRIGHTNESS, "50");
        return true;
      },
      [&](HWND d) {
        if (!Refreshed(d)) return false;
        after = BlockBytes(gThumbnails.working, gThumbnails.bytes);
        hvtest::ClickButton(d, IDOK);
        return true;
      }});
  EXPECT_EQ(r, IDOK) << "OK checks brightness only";
  EXPECT_EQ(gAdjust.contrast, 40);
  EXPECT_EQ(FirstDiff(ThumbPixels(after), Mapped(ThumbPixels(pristine), BrightnessContrastTable(50, 40, true))), -1);
  EXPECT_TRUE(catcher.boxes.empty());
}

// The tool ends with its timer and thumbnails whichever way: here the application takes the
// dialogs away while the tool is open.
TEST_F(ToolDialogTest, DisableWhileAToolIsOpenEndsItWithItsTimer) {
  StartSim();
  EnableManual(0);
  HWND tool = nullptr;
  RunTool(IDC_TOOL_SHARP, {[&](HWND d) {
    tool = d;
    EXPECT_NE(gToolDialog.timer, 0u);
    EXPECT_EQ(hvtest::Disable(src, &app, true), TWRC_SUCCESS);
    enabled = false;
    return true;
  }});
  EXPECT_FALSE(IsWindow(tool));
  EXPECT_EQ(gToolDialog.dialog, nullptr);
  EXPECT_EQ(gToolDialog.timer, 0u);
  EXPECT_EQ(gThumbnails.pristine, nullptr);
  EXPECT_EQ(gThumbnails.adjustmentTool, kToolNone);
}

// The application disables or closes while a tool is open, and nothing else comes to the thread
// afterwards: the tool's modal loop ends all the same, with the tool cancelled (its change
// undone). A watchdog wakes
// the thread after 20 s (far beyond the few milliseconds this takes), so a loop left waiting
// fails the test instead of hanging it.
TEST_F(ToolDialogTest, DisableOrCloseWhileAToolIsOpenEndsItsModalLoop) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "disable");
    StartSim();
    gSession.state = kStateOpen;
    gSession.app.Id = hvtest::kAppId;
    EnableManual(0);
    const int32_t sharpBefore = gSettings.sharp;
    struct Watchdog {
      DWORD thread = GetCurrentThreadId();
      HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      LONG woke = 0;
      static DWORD WINAPI Run(void* p) {
        auto* w = static_cast<Watchdog*>(p);
        if (WaitForSingleObject(w->done, 20000) == WAIT_TIMEOUT) {
          InterlockedExchange(&w->woke, 1);
          PostThreadMessageA(w->thread, WM_NULL, 0, 0);
        }
        return 0;
      }
    } watchdog;
    HANDLE thread = nullptr;
    HWND tool = nullptr;
    const INT_PTR result = RunTool(IDC_TOOL_SHARP, {[&](HWND d) {
      tool = d;
      // A change the session's end must not keep.
      Scroll(d, IDC_SHARP_SCROLL, SB_LINERIGHT);
      // From here on nothing is posted to the thread but what the source posts itself.
      KillTimer(nullptr, script.timer);
      thread = CreateThread(nullptr, 0, Watchdog::Run, &watchdog, 0, nullptr);
      EXPECT_EQ(close ? hvtest::Close(src, &app) : hvtest::Disable(src, &app, true), TWRC_SUCCESS);
      enabled = false;
      return true;
    }});
    SetEvent(watchdog.done);
    if (thread) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
    CloseHandle(watchdog.done);
    EXPECT_EQ(watchdog.woke, 0) << "the tool's modal loop waited for a message after the dialogs went";
    // The window went with its owner before the loop could hand back the Cancel.
    EXPECT_NE(result, IDOK);
    EXPECT_FALSE(IsWindow(tool));
    EXPECT_EQ(gToolDialog.dialog, nullptr);
    EXPECT_EQ(gSettings.sharp, sharpBefore);
    EXPECT_EQ(gDialogs.manualScan, nullptr);
    EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  }
}

// ---- Sharp -------------------------------------------------------------------------------------

TEST_F(ToolDialogTest, SharpStepsRangeOkAndTheStoredSetting) {
  StartSim();
  EnableManual(0);
  std::vector<uint8_t> before, after, pristine;
  // While a warning is up the dialog still paints and refreshes with the stored level: it is
  // within range already.
  std::vector<int32_t> storedDuringWarning;
  catcher.onBox = [&](const hvtest::CaughtBox&) { storedDuringWarning.push_back(gSettings.sharp); };
  const INT_PTR r = RunTool(IDC_TOOL_SHARP, {
      [&](HWND d) {
        EXPECT_EQ(WindowText(d), "Sharp");
        EXPECT_EQ(Text(d, IDC_SHARP_LABEL), "&Sharp");
        EXPECT_EQ(Text(d, IDC_SHARP_VALUE), "0");
        const std::pair<int, const char*> steps[] = {
            {SB_LINERIGHT, "1"}, {SB_PAGERIGHT, "2"}, {SB_RIGHT, "3"}, {SB_LINERIGHT, "3"},
            {SB_LEFT, "-2"}, {SB_PAGELEFT, "-2"}, {SB_PAGERIGHT, "-1"}};
        for (const auto& [code, text] : steps) {
          Scroll(d, IDC_SHARP_SCROLL, code);
          EXPECT_EQ(Text(d, IDC_SHARP_VALUE), text) << code;
        }
        Type(d, IDC_SHARP_VALUE, "4");
        EXPECT_EQ(Text(d, IDC_SHARP_VALUE), "3");
        Type(d, IDC_SHARP_VALUE, "-9");
        EXPECT_EQ(Text(d, IDC_SHARP_VALUE), "-2");
        Type(d, IDC_SHARP_VALUE, "2");
        return true;
      },
      [&](HWND d) {
        if (!Refreshed(d)) return false;
        pristine = BlockBytes(gThumbnails.pristine, gThumbnails.bytes);
        before = BlockBytes(gThumbnails.before, gThumbnails.bytes);
        after = BlockBytes(gThumbnails.working, gThumbnails.bytes);
        hvtest::ClickButton(d, IDOK);
        return true;
      }});
  ASSERT_EQ(r, IDOK);
  EXPECT_EQ(gSettings.sharp, 2);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Illegal Number [-2, 3]", "Illegal Number [-2, 3]"}));
  EXPECT_EQ(storedDuringWarning, (std::vector<int32_t>{3, -2}));
  catcher.onBox = nullptr;
  catcher.boxes.clear();
  EXPECT_EQ(FirstDiff(ThumbPixels(before), ThumbPixels(pristine)), -1) << "'before' is not sharpened";
  // "after": the core's thumbnail arithmetic with sharpness 2 on the pristine copy.
  std::vector<uint8_t> want = pristine;
  std::vector<uint8_t> scratch(ThumbnailScratchBytes(DibStride(24, uint32_t(LoadDibHeader(want.data()).width)))),
      context(DibStride(24, uint32_t(LoadDibHeader(want.data()).width)));
  SharpenFilter filter{scratch, context, 0};
  ASSERT_EQ(ApplyAdjustments(std::span<uint8_t>(want), ModeToneLut(), {2, {0, 0, 0}, kToolNone}, &filter), 1);
  EXPECT_EQ(FirstDiff(ThumbPixels(after), ThumbPixels(want)), -1);
  EXPECT_NE(FirstDiff(ThumbPixels(after), ThumbPixels(pristine)), -1) << "the filter changed something";

  // A scan saves the settings: the INI keeps the new level.
  Press(gDialogs.manualScan, IDC_SCAN_SCAN);
  EXPECT_EQ(hvtest::ReadSetting(temp, "Sharp"), "2");
}

// Without a usable prescan file the tool still edits its value; nothing is painted or
// refreshed. A file whose header announces more rows than it holds is no thumbnail either.
TEST_F(ToolDialogTest, SharpWithoutAUsablePrescanStillEditsAndCancelRestores) {
  StartSim();
  EnableManual(0, false);
  std::vector<uint8_t> truncated = PrescanFile();
  truncated[0] = 200;  // 200 rows announced, 90 there
  const std::vector<uint8_t>* const files[] = {nullptr, &truncated};
  for (const std::vector<uint8_t>* file : files) {
    SCOPED_TRACE(file ? "truncated file" : "no file");
    if (file) {
      ASSERT_TRUE(hvtest::WriteFileBytes(temp.Path("A3QDRS.TMP"), file->data(), file->size()));
    }
    gSettings.sharp = -1;
    script = {};
    const INT_PTR r = RunTool(IDC_TOOL_SHARP, {[](HWND d) {
      EXPECT_EQ(gToolDialog.thumbnails, 0);
      EXPECT_EQ(gThumbnails.before, nullptr);
      EXPECT_EQ(Text(d, IDC_SHARP_VALUE), "-1");
      Scroll(d, IDC_SHARP_SCROLL, SB_RIGHT);
      EXPECT_EQ(gSettings.sharp, 3);
      hvtest::ClickButton(d, IDCANCEL);
      return true;
    }});
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(gSettings.sharp, -1);
  }
}

// ---- Hue/Saturation ----------------------------------------------------------------------------

TEST_F(ToolDialogTest, HueSaturationSwatchesThumbnailAndThePackedBlockAtOk) {
  StartSim();
  EnableManual(0);
  COLORREF red0 = 0, red120 = 0, redDefault = 0;
  std::vector<uint8_t> pristine, before, after;
  auto swatch = [](HWND d, int id) {
    HWND s = GetDlgItem(d, id);
    RECT r;
    GetClientRect(s, &r);
    return ClientPixel(s, r.right / 2, r.bottom / 2);
  };
  const INT_PTR r = RunTool(IDC_TOOL_HUE_SATURATION, {
      [&](HWND d) {
        UpdateWindow(d);
        EXPECT_EQ(WindowText(d), "Hue/Saturation");
        const std::pair<int, const char*> texts[] = {
            {IDC_HS_HUE_LABEL, "&Hue :"}, {IDC_HS_SATURATION_LABEL, "&Saturation :"},
            {IDC_HS_LIGHTNESS_LABEL, "&Lightness :"}, {IDC_HS_HUE, "0"}, {IDC_HS_SATURATION, "0"}};
        for (const auto& [id, text] : texts) EXPECT_EQ(Text(d, id), text) << id;
        red0 = swatch(d, IDC_HS_SWATCH_RED);
        pristine = BlockBytes(gThumbnails.pristine, gThumbnails.bytes);
        Type(d, IDC_HS_HUE, "120");
        red120 = swatch(d, IDC_HS_SWATCH_RED);
        EXPECT_EQ(gAdjust.hueSat[0].hue, 0) << "the settings follow the working copy at the tick";
        Scroll(d, IDC_HS_HUE_SCROLL, SB_LEFT);
        EXPECT_EQ(Text(d, IDC_HS_HUE), "-180");
        Type(d, IDC_HS_HUE, "181");
        EXPECT_EQ(Text(d, IDC_HS_HUE), "180");
        Press(d, IDC_TOOL_DEFAULT);
        EXPECT_EQ(Text(d, IDC_HS_HUE), "0");
        redDefault = swatch(d, IDC_HS_SWATCH_RED);
        Type(d, IDC_HS_HUE, "-30");
        Scroll(d, IDC_HS_SATURATION_SCROLL, SB_RIGHT);
        Scroll(d, IDC_HS_LIGHTNESS_SCROLL, SB_PAGELEFT);
        EXPECT_EQ(Text(d, IDC_HS_LIGHTNESS), "-10");
        return true;
      },
      [&](HWND d) {
        if (!Refreshed(d)) return false;
        EXPECT_EQ(gAdjust.hueSat[0].hue, -30);
        before = BlockBytes(gThumbnails.before, gThumbnails.bytes);
        after = BlockBytes(gThumbnails.working, gThumbnails.bytes);
        hvtest::ClickButton(d, IDOK);
        return true;
      }});
  ASSERT_EQ(r, IDOK);
  EXPECT_EQ(red0, RGB(255, 0, 0));
  EXPECT_EQ(red120, RGB(0, 255, 0)) << "hue 120 turns red green";
  EXPECT_EQ(redDefault, RGB(255, 0, 0));
  ASSERT_EQ(Texts(), std::vector<std::string>{"Illegal Number [-180, 180]"});
  catcher.boxes.clear();
  // The packed block: -30 as E2 3F, 100 as 64 00, -10 as F6 3F.
  EXPECT_EQ(hvtest::Hex(gAdjust.hueSatBlock, 6), "e23f6400f63f");
  EXPECT_EQ(gAdjust.hueSat[0].saturation, 100);
  // "before" leaves hue/saturation out; "after" is the core's thumbnail arithmetic.
  EXPECT_EQ(FirstDiff(ThumbPixels(before), ThumbPixels(pristine)), -1);
  std::vector<uint8_t> want = pristine;
  ASSERT_EQ(ApplyAdjustments(std::span<uint8_t>(want), ModeToneLut(), {0, {-30, 100, -10}, kToolNone}, nullptr), 1);
  EXPECT_EQ(FirstDiff(ThumbPixels(after), ThumbPixels(want)), -1);
  EXPECT_NE(FirstDiff(ThumbPixels(after), ThumbPixels(pristine)), -1);

  // The scan after OK: the device's page through the same kernel, red first.
  std::vector<uint8_t> got, page;
  size_t rowBytes = 0;
  bool colour = false;
  ScanPage(&got, &page, &rowBytes, &colour);
  ASSERT_TRUE(colour);
  const size_t stride = (rowBytes + 3) & ~size_t(3);
  for (size_t row = 0; row < page.size() / stride; ++row)
    HueSatLight({page.data() + row * stride, rowBytes}, rowBytes, 1, 330, 200, 90, kBlueFirst);
  EXPECT_EQ(FirstDiff(got, page), -1);
  const std::string map = MapFileBytes();
  ASSERT_GE(map.size(), 3114u);
  EXPECT_EQ(hvtest::Hex(reinterpret_cast<const uint8_t*>(map.data()) + 3072, 6), "e23f6400f63f");
}

TEST_F(ToolDialogTest, HueSaturationCloseBoxRestoresFromThePackedBlock) {
  StartSim();
  EnableManual(0);
  gAdjust.hueSat[0] = {-45, 20, 0};
  EncodeHueSatBlock(gAdjust.hueSat, gAdjust.hueSatBlock);
  const INT_PTR r = RunTool(IDC_TOOL_HUE_SATURATION, {
      [](HWND d) {
        EXPECT_EQ(Text(d, IDC_HS_HUE), "-45");
        EXPECT_EQ(Text(d, IDC_HS_SATURATION), "20");
        Type(d, IDC_HS_HUE, "90");
        Type(d, IDC_HS_LIGHTNESS, "-70");
        return true;
      },
      [](HWND d) {
        if (!Refreshed(d)) return false;
        EXPECT_EQ(gAdjust.hueSat[0].hue, 90);
        PostMessageA(d, WM_CLOSE, 0, 0);  // the close box
        return true;
      }});
  ASSERT_EQ(r, IDCANCEL);
  EXPECT_EQ(gAdjust.hueSat[0].hue, -45);
  EXPECT_EQ(gAdjust.hueSat[0].saturation, 20);
  EXPECT_EQ(gAdjust.hueSat[0].lightness, 0);
  EXPECT_EQ(hvtest::Hex(gAdjust.hueSatBlock, 6), "d33f14000000");
}

}  // namespace
