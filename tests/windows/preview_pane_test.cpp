// The preview pane in process, driven through its controls: the prescan against the simulator
// (the request, the file, the restored settings), every prescan message with the previous
// image kept, a cancelled prescan, the size readout, the rulers and the image frame read back
// from the window, the Auto mode's tables from a known prescan, the 256-colour paint path,
// Clear, and Help opening the guide in HTML Help.
#include <windows.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "adjust/prescan_image.h"
#include "adjust/thumbnails.h"
#include "device/command_blocks.h"
#include "device/device_facts.h"
#include "device/scan_job.h"
#include "device/transport.h"
#include "dialog_driver.h"
#include "dialog_fixture.h"
#include "fake_dsm/fake_manager.h"
#include "job/prescan_job.h"
#include "resources/resource.h"
#include "settings/environment.h"
#include "settings/paper_table.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "source_session.h"
#include "twain/capability.h"
#include "twain/session.h"
#include "dialogs/area_selection.h"
#include "ui/dialog_windows.h"
#include "dialogs/preview_pane.h"
#include "dialogs/scan_dialog.h"
#include "xfer_fixture.h"

using hvtest::Press;
using hvtest::PumpFor;
using hvtest::PumpUntil;
using hvtest::WindowText;
using namespace hv;

namespace {

void ChooseRow(HWND dialog, int id, int row) {
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, WPARAM(row), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(dialog, id)));
}

std::string Text(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

std::string ParamsHex(const ScanParams& p) {
  uint8_t bytes[kScanParamsBytes];
  StoreScanParams(p, bytes);
  return hvtest::Hex(bytes, sizeof bytes);
}

// Pixels of the preview's client area, read back from the screen.
struct Screen {
  HDC dc;
  HWND window;
  explicit Screen(HWND w) : dc(GetDC(w)), window(w) {}
  ~Screen() { ReleaseDC(window, dc); }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  bool Black(int x, int y) const { return At(x, y) == RGB(0, 0, 0); }
};

// Black runs along count pixels of the preview from (x, y), in steps of (dx, dy).
int BlackRuns(const Screen& s, int x, int y, int dx, int dy, int count) {
  int runs = 0;
  bool in = false;
  for (int i = 0; i < count; ++i, x += dx, y += dy) {
    const bool b = s.Black(x, y);
    runs += b && !in;
    in = b;
  }
  return runs;
}

struct PreviewPaneTest : hvtest::DialogSessionTest {

  void SetUp() override {
    DialogSessionTest::SetUp();
    gDevice.duplexUnitFitted = 0;
    hvtest::SetScan(1, 150, {10, 20, 300, 400});
    gSettings.paperSize = kPaperSizeCustom;
    gSettings.unit = 0;
    gSettings.automatic = kFormManual;
    ResetAdjustmentTables(gAdjust);
    ResetAdjustmentMap(gAdjust);
  }
  void Enable() {
    DialogSessionTest::Enable();
    if (HasFatalFailure()) return;
    UpdateWindow(gDialogs.preview);
    PumpFor(50);
  }
  std::string ImagePath() const { return temp.Path("A3QDRS.TMP"); }
  std::string ImageFile() const { return hvtest::ReadFileBytes(ImagePath()); }
  // The last parameter block the simulator logged.
  std::string LastParams() const {
    sim->WaitIdle();
    std::string last;
    for (const std::string& line : sim->LogLines())
      if (line.rfind("CMD_SET_PARAMS ", 0) == 0) last = line.substr(15 + 12, 26);
    return last;
  }
  RECT Frame() const {
    RECT r{};
    GetWindowRect(GetDlgItem(gDialogs.preview, IDC_PREVIEW_FRAME), &r);
    MapWindowPoints(nullptr, gDialogs.preview, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  void ExpectSettingsAsBefore() const {
    EXPECT_EQ(gSettings.scanMode, 1);
    EXPECT_EQ(gSettings.xResolution, 150);
    EXPECT_EQ(gSettings.yResolution, 150);
    EXPECT_EQ(gSettings.areaLeft, 10);
    EXPECT_EQ(gSettings.areaTop, 20);
    EXPECT_EQ(gSettings.areaWidth, 300);
    EXPECT_EQ(gSettings.areaLength, 400);
    EXPECT_EQ(gScanJob.running, 0);
  }
  void ExpectUsable() const {
    EXPECT_TRUE(IsWindowVisible(gDialogs.preview));
    EXPECT_TRUE(IsWindowEnabled(gDialogs.preview));
    EXPECT_TRUE(IsWindowVisible(CurrentScanDialog()));
    EXPECT_TRUE(IsWindowEnabled(CurrentScanDialog()));
    EXPECT_NE(gScanDialog.previewTimer, 0u);
  }
};

// Prescan asks the device for the whole glass in colour at 50 dpi, and the prescan image file
// holds the simulator's page as the prescan stages leave it (planes interleaved, cropped).
TEST_F(PreviewPaneTest, PrescanBringsTheWholeGlassAt50DpiIntoThePrescanFile) {
  StartSim();
  Enable();
  Press(gDialogs.preview, IDC_PREVIEW_PRESCAN);
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;

  const std::string params = ParamsHex(kPrescanParams);
  EXPECT_EQ(params.substr(0, 2), "ff") << "the prescan resolution code: 50 dpi";
  EXPECT_EQ(LastParams(), params);

  hvtest::Pnm page;
  ASSERT_TRUE(hvtest::RenderPage(*sim, params, &page));
  ASSERT_EQ(page.kind, '6');
  const std::string file = ImageFile();
  ASSERT_GE(file.size(), kPrescanHeaderBytes);
  const auto* f = reinterpret_cast<const uint8_t*>(file.data());
  EXPECT_EQ(xfer::Le16(f), page.height);
  EXPECT_EQ(xfer::Le16(f + 2), page.width);
  EXPECT_EQ(f[4], 0);
  EXPECT_EQ(xfer::Le16(f + 5), 1700);
  EXPECT_EQ(page.width, 584);
  EXPECT_EQ(page.height, 850);
  ASSERT_EQ(file.size(), kPrescanHeaderBytes + page.data.size());
  EXPECT_EQ(xfer::FirstDifference(f + kPrescanHeaderBytes, page.data.data(), page.data.size()), -1);
  EXPECT_TRUE(hvtest::FileExists(temp.Path("~VRLX.TMP")));

  ExpectSettingsAsBefore();
  ExpectUsable();
}

// Each way a prescan can fail tells the user once and leaves the previous image, the settings
// and a usable preview; a cancel tells nothing.
TEST_F(PreviewPaneTest, FailedPrescansKeepThePreviousImage) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* message;  // nullptr: none
    bool cancel;
    bool workFileBlocked = false;  // a folder stands where the prescan writes first
  };
  const Case cases[] = {
      {"busy", {"--status", "3"}, "Scanner Busy", false},
      {"jam status", {"--status", "1"}, "Document JAM on machine", false},
      {"jam bit", {"--jam"}, "Document JAM on machine", false},
      {"machine error", {"--status", "2"}, "Machine error", false},
      {"document in the feeder", {"--sheets", "1"}, "Prescan is not supported ADF scanning", false},
      {"no data", {"--geometry", "2,0,0,0"}, "No Scanning Data", false},
      {"connection dropped mid-page", {"--drop-after", "400000"}, "Read Data Error", false},
      {"cancelled", {"--rate", "300000"}, nullptr, true},
      {"the first file cannot be created", {}, "Disk access (or write) error.", false, true},
  };
  StartSim();
  Enable();
  const hvtest::Bytes old = hvtest::PrescanFile(30, 20, [](int x, int y, int c) { return uint8_t(x * 7 + y * 3 + c * 50); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim.reset();
    StartSim(c.options);
    hv::gEnvironment.socketTimeoutMs = hvtest::kPatientSocketTimeoutMs;  // a drop is seen at once, not timed out
    ASSERT_TRUE(hvtest::WriteFileBytes(ImagePath(), old.data(), old.size()));
    catcher.boxes.clear();
    hvtest::cancelsSent = 0;
    if (c.cancel) CancelDialog("Prescanning");
    const std::string work = temp.Path("~VRLX.TMP");
    if (c.workFileBlocked) {
      DeleteFileA(work.c_str());
      ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
    }
    Press(gDialogs.preview, IDC_PREVIEW_PRESCAN);
    if (c.workFileBlocked) RemoveDirectoryA(work.c_str());
    // A part-written image does not stay behind to fill the disk.
    EXPECT_FALSE(hvtest::FileExists(work));
    catcher.onDialog = nullptr;
    if (c.message) {
      ASSERT_EQ(catcher.boxes.size(), 1u);
      EXPECT_EQ(catcher.boxes[0].text, c.message);
    } else {
      EXPECT_GT(hvtest::cancelsSent, 0);
      EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
    }
    EXPECT_EQ(ImageFile(), std::string(old.begin(), old.end()));
    ExpectSettingsAsBefore();
    ExpectUsable();
    EXPECT_EQ(ScannerChannelOpen(), 0);
  }
  // No channel at all.
  sim.reset();
  gSettings.autoIp = 0x7F0000FE;  // 127.0.0.254: nothing listens
  catcher.boxes.clear();
  Press(gDialogs.preview, IDC_PREVIEW_PRESCAN);
  ASSERT_EQ(catcher.boxes.size(), 1u);
  EXPECT_EQ(catcher.boxes[0].text, "Scanner not ready");
  EXPECT_EQ(ImageFile(), std::string(old.begin(), old.end()));
}

// The readout of a standard size follows the unit list: inches, centimetres, pixels, and the
// size in the scan dialog.
TEST_F(PreviewPaneTest, SizeReadoutOfAStandardSizeInTheThreeUnits) {
  StartSim();
  gSettings.automatic = kFormAuto;
  gSettings.paperSize = 2;  // A4 SEF
  gSettings.scanMode = 0;
  gSettings.scanModeIndex = 0;
  gSettings.resolution = gSettings.xResolution = gSettings.yResolution = 300;
  Enable();
  HWND p = gDialogs.preview;
  EXPECT_EQ(Text(gDialogs.autoScan, IDC_SCAN_IMAGE_SIZE), "24.88 MB");
  EXPECT_EQ(Text(p, IDC_PREVIEW_WIDTH), "8.27");
  EXPECT_EQ(Text(p, IDC_PREVIEW_HEIGHT), "11.70");
  EXPECT_NEAR(gPreviewPane.imageSizeKiB, (26092080.0 + 1023) / 1024, 1e-6);
  ChooseRow(p, IDC_PREVIEW_UNIT, 1);
  EXPECT_EQ(gSettings.unit, 1);
  EXPECT_EQ(Text(p, IDC_PREVIEW_WIDTH), "21.00");
  EXPECT_EQ(Text(p, IDC_PREVIEW_HEIGHT), "29.70");
  ChooseRow(p, IDC_PREVIEW_UNIT, 2);
  EXPECT_EQ(Text(p, IDC_PREVIEW_WIDTH), "2480");
  EXPECT_EQ(Text(p, IDC_PREVIEW_HEIGHT), "3507");
  // Gray keeps the count: a third of the colour size.
  SendDlgItemMessageA(gDialogs.autoScan, IDC_SCAN_MODE, CB_SETCURSEL, 1, 0);
  SendMessageA(gDialogs.autoScan, WM_COMMAND, MAKEWPARAM(IDC_SCAN_MODE, CBN_SELCHANGE),
               LPARAM(GetDlgItem(gDialogs.autoScan, IDC_SCAN_MODE)));
  EXPECT_EQ(gSettings.scanMode, 1);
  EXPECT_EQ(Text(gDialogs.autoScan, IDC_SCAN_IMAGE_SIZE), "8.29 MB");
}

// The rulers, read back from the window: one tick per quarter inch or per centimetre above and
// left of the frame, none for pixels.
TEST_F(PreviewPaneTest, RulersOfBothUnitsAndNoneForPixels) {
  StartSim();
  Enable();
  HWND p = gDialogs.preview;
  const RECT f = Frame();
  struct Case {
    int unit;
    int top, left;  // ticks along the top and down the left
  } cases[] = {{0, 47, 69}, {1, 30, 44}, {2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    ChooseRow(p, IDC_PREVIEW_UNIT, c.unit == 0 ? 1 : 0);  // a change, then the unit itself
    ChooseRow(p, IDC_PREVIEW_UNIT, c.unit);
    ASSERT_EQ(gSettings.unit, c.unit);
    Screen s(p);
    // Two pixels outside the frame every tick crosses, no label reaches.
    EXPECT_EQ(BlackRuns(s, f.left - 1, f.top - 3, 1, 0, f.right + 2 - (f.left - 1) + 1), c.top);
    EXPECT_EQ(BlackRuns(s, f.left - 3, f.top - 1, 0, 1, f.bottom + 2 - (f.top - 1) + 1), c.left);
  }
}

// The image frame: a black outline inside the frame, white (but for the selection's ants)
// without a prescan image, the prescan
// image with the adjustments after a prescan; Clear takes it away again.
TEST_F(PreviewPaneTest, ImageFrameShowsThePrescanAndClearRemovesIt) {
  StartSim();
  Enable();
  HWND p = gDialogs.preview;
  const RECT f = Frame();
  const int midY = (f.top + f.bottom) / 2, midX = (f.left + f.right) / 2;
  auto colours = [&] {
    Screen s(p);
    std::set<COLORREF> seen;
    for (int y = f.top + 4; y < f.bottom - 4; y += 3)
      for (int x = f.left + 4; x < f.right - 4; x += 3)
        if (s.At(x, y) != RGB(0, 0, 0)) seen.insert(s.At(x, y));  // the selection's ants left out
    return seen.size();
  };
  {
    Screen s(p);
    EXPECT_TRUE(s.Black(f.left + 1, midY));
    EXPECT_TRUE(s.Black(f.right - 2, midY));
    EXPECT_TRUE(s.Black(midX, f.top + 1));
    EXPECT_EQ(s.At(midX, midY), RGB(255, 255, 255));
  }
  EXPECT_EQ(colours(), 1u);
  Press(p, IDC_PREVIEW_PRESCAN);
  ASSERT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  UpdateWindow(p);
  EXPECT_GT(colours(), 20u) << "the test chart";
  EXPECT_TRUE(Screen(p).Black(f.left + 1, midY));

  // An adjustment change repaints through the tone tables: brightness lifts the image.
  auto blockSum = [&] {
    Screen s(p);
    long sum = 0;
    for (int y = midY; y < midY + 12; ++y)
      for (int x = midX; x < midX + 12; ++x) {
        const COLORREF c = s.At(x, y);
        sum += GetRValue(c) + GetGValue(c) + GetBValue(c);
      }
    return sum;
  };
  const long before = blockSum();
  gAdjust.brightness = 60;
  RedrawPreviewImage();
  EXPECT_GT(blockSum(), before);
  gAdjust.brightness = 0;
  RedrawPreviewImage();
  EXPECT_EQ(blockSum(), before);

  Press(p, IDC_PREVIEW_CLEAR);
  UpdateWindow(p);
  EXPECT_FALSE(hvtest::FileExists(ImagePath()));
  EXPECT_EQ(colours(), 1u);
}

// The Auto mode's tables come from the prescan: a page of two levels, 20 and 200, gives the
// black point 20 and the white point 208 (the least allowed), stretched with the 0.85 gamma,
// and saturation +10 for every scan.
TEST_F(PreviewPaneTest, AutoModeTablesFromAKnownPrescan) {
  StartSim();
  gSettings.automatic = kFormAuto;
  gSettings.scanMode = 0;
  gSettings.scanModeIndex = 0;
  Enable();
  const hvtest::Bytes file = hvtest::PrescanFile(30, 40, [](int x, int, int) { return uint8_t(x < 20 ? 20 : 200); });
  ASSERT_TRUE(hvtest::WriteFileBytes(ImagePath(), file.data(), file.size()));
  RedrawPreviewImage();
  auto expectedAt = [](int i, int w, int k) {
    const float s = 255.0f / float(w - k);
    const int v = int(float(i) * s - float(k) * s);
    const int index = v <= 0 ? 1 : v > 255 ? 255 : v;
    int g = int(std::trunc(255.0 * std::pow(index / 255.0, 0.85) + 0.5));
    return g <= 0 ? 1 : g > 255 ? 255 : g;
  };
  auto expected = [&](int i) { return expectedAt(i, 208, 20); };
  const ToneLut& bank = gAdjust.banks[0];
  for (int i : {0, 10, 20, 21, 60, 114, 180, 207, 230, 255})
    for (int t = 0; t < 4; ++t) EXPECT_EQ(bank.table[t][i], expected(i)) << "table " << t << " entry " << i;
  for (const HueSatSet& h : gAdjust.hueSat) {
    EXPECT_EQ(h.hue, 0);
    EXPECT_EQ(h.saturation, 10);
    EXPECT_EQ(h.lightness, 0);
  }
  // Without a prescan: the stretch 8..240.
  DeleteFileA(ImagePath().c_str());
  RedrawPreviewImage();
  for (int i : {0, 8, 9, 100, 200, 240, 255}) EXPECT_EQ(gAdjust.banks[0].table[0][i], expectedAt(i, 240, 8)) << i;
}

// On a display of 256 colours the preview paints the thumbnail through the colour cube: every
// pixel of the image on the screen is one of its 8 x 8 x 4 colours, and a flat mid-grey comes
// out dithered between two levels.
TEST_F(PreviewPaneTest, EightBitDisplayPaintsTheDitheredThumbnail) {
  StartSim();
  gSettings.scanMode = gSettings.scanModeIndex = 0;  // a colour thumbnail: grey ones carry a palette
  Enable();
  const hvtest::Bytes file = hvtest::PrescanFile(300, 200, [](int x, int y, int c) {
    return uint8_t(x < 100 ? 128 : (x * 3 + y * 5 + c * 40) & 255);
  });
  ASSERT_TRUE(hvtest::WriteFileBytes(ImagePath(), file.data(), file.size()));
  gThumbnails.displayBitsPerPixel = 8;
  RedrawPreviewImage();
  gThumbnails.displayBitsPerPixel = 24;
  const RECT f = Frame();
  auto level8 = [](int v) {
    for (int l : {0, 36, 73, 109, 146, 182, 219, 255})
      if (v == l) return true;
    return false;
  };
  Screen s(gDialogs.preview);
  std::set<COLORREF> grey;
  int checked = 0;
  for (int y = f.top + 2; y < f.bottom - 2; y += 2)
    for (int x = f.left + 2; x < f.right - 2; x += 2) {
      const COLORREF c = s.At(x, y);
      if (c == RGB(255, 255, 255)) continue;  // below the image
      ++checked;
      EXPECT_TRUE(level8(GetRValue(c)) && level8(GetGValue(c)) && GetBValue(c) % 85 == 0)
          << std::hex << c << " at " << std::dec << x << "," << y;
      if (::testing::Test::HasFailure()) return;
    }
  EXPECT_GT(checked, 1000);
  // Every pixel of a block of the flat grey: the dither's cells take both levels.
  for (int y = f.top + 10; y < f.top + 26; ++y)
    for (int x = f.left + 4; x < f.left + 20; ++x) grey.insert(s.At(x, y));
  EXPECT_EQ(grey.size(), 2u) << "128 lies between the levels 109 and 146";
}

// Help opens the guide installed beside the driver in HTML Help, owned by the preview.
TEST_F(PreviewPaneTest, HelpOpensTheGuide) {
  char path[MAX_PATH];
  HelpFilePath(path, sizeof path);
  std::string p(path);
  EXPECT_EQ(p.substr(p.size() - 27), "\\TWAIN_32\\HVSCANDS\\QPLX.CHM");
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, sizeof windows);
  EXPECT_EQ(p.substr(0, strlen(windows)), windows);
  // The installer puts it there; this prefix gets the built file.
  char exe[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string built(exe, n);
  built = built.substr(0, built.find_last_of("\\/")) + "\\QPLX.CHM";
  CreateDirectoryA((std::string(windows) + "\\TWAIN_32").c_str(), nullptr);
  CreateDirectoryA((std::string(windows) + "\\TWAIN_32\\HVSCANDS").c_str(), nullptr);
  ASSERT_TRUE(CopyFileA(built.c_str(), path, FALSE)) << built;

  StartSim();
  Enable();
  constexpr char kTitle[] = "HALDEN VIRKOSA Q72 PCL TWAIN Help";
  ASSERT_EQ(FindWindowA(nullptr, kTitle), nullptr);
  Press(gDialogs.preview, IDC_PREVIEW_HELP);
  HWND viewer = nullptr;
  EXPECT_TRUE(PumpUntil([&] { return (viewer = FindWindowA(nullptr, kTitle)) != nullptr; }, 60000));
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  if (viewer) DestroyWindow(viewer);
}

}  // namespace
