// The source's own dialogs, in process and driven through their controls: what the enable
// creates and shows, the lists for the pixel types an application allows, the Auto/Manual
// switch and Default, the two windows moving together, Scan and Close with what the manager
// hears, the device checks of Scan, push scanning with the simulator's Start key, About.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "adjust/adjustment_state.h"
#include "device/scan_job.h"
#include "device/transport.h"
#include "dialog_driver.h"
#include "dialog_fixture.h"
#include "fake_dsm/fake_manager.h"
#include "resources/resource.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "source_session.h"
#include "twain/capability.h"
#include "device/device_facts.h"
#include "twain/handlers.h"
#include "twain/session.h"
#include "twain/user_interface.h"
#include "ui/dialog_windows.h"
#include "dialogs/scan_dialog.h"
#include "xfer_fixture.h"

using hvtest::Press;
using hvtest::PumpUntil;
using hvtest::WindowText;
using namespace hv;

namespace {

// The list's rows in their order on screen. A control that is missing gives a count of zero and so
// an empty list, which then fails the caller's comparison.
std::vector<std::string> Items(HWND dialog, int id) {
  std::vector<std::string> out;
  const int n = int(SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[128] = "";
    SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

std::string Chosen(HWND dialog, int id) {
  const int row = int(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
  std::vector<std::string> items = Items(dialog, id);
  return row >= 0 && row < int(items.size()) ? items[size_t(row)] : "<none>";
}

std::string Text(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

// A choice in a list as a person makes it: the selection, then the list's notification.
void Choose(HWND dialog, int id, const std::string& text) {
  std::vector<std::string> items = Items(dialog, id);
  auto at = std::find(items.begin(), items.end(), text);
  // A fatal check returns from this helper only; the test that called it goes on.
  ASSERT_NE(at, items.end()) << text;
  // CB_SETCURSEL does not raise CBN_SELCHANGE by itself, so without the message that follows the
  // dialog would never hear of the choice.
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, WPARAM(at - items.begin()), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(dialog, id)));
}

// Screen coordinates. A window that does not exist leaves the rectangle at zero.
RECT WindowRect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

// Each test begins with a duplex unit fitted, Gray at 150 dpi, an area of 200 x 300, pull scanning
// and duplex off. Tests change the globals before Enable, because the dialogs take their lists and
// states from them as they open.
struct ScanDialogTest : hvtest::DialogSessionTest {

  void SetUp() override {
    // The base goes first, so that the values below stand over whatever it sets.
    DialogSessionTest::SetUp();
    gDevice.duplexUnitFitted = 1;
    hvtest::SetScan(1, 150, {0, 0, 200, 300});
    // The adjustments as a fresh map file holds them: the preview builds its tables from them.
    ResetAdjustmentMap(gAdjust);
    gSettings.pushScan = 0;
    gSettings.duplex = 0;
  }
};

TEST_F(ScanDialogTest, EnableShowsThePreviewAndTheScanDialogWithTheirTexts) {
  StartSim();
  gSettings.automatic = 0;
  Enable();
  EXPECT_EQ(gSession.state, kStateEnabled);
  ASSERT_NE(gDialogs.preview, nullptr);
  ASSERT_NE(gDialogs.autoScan, nullptr);
  EXPECT_EQ(gDialogs.manualScan, nullptr);
  EXPECT_TRUE(IsWindowVisible(gDialogs.autoScan));
  EXPECT_TRUE(IsWindowVisible(gDialogs.preview));
  EXPECT_EQ(GetWindow(gDialogs.autoScan, GW_OWNER), gDialogs.preview);
  EXPECT_NE(gScanDialog.mouseHook, nullptr);

  EXPECT_EQ(WindowText(gDialogs.autoScan), "Q72 test device");
  EXPECT_EQ(WindowText(gDialogs.preview), "HALDEN VIRKOSA Q72 PCL TWAIN");
  const std::pair<int, const char*> texts[] = {
      {IDC_SCAN_PAPER_LABEL, "D&ocument Size"}, {IDC_SCAN_MODE_LABEL, "Scan &Mode"},
      {IDC_SCAN_RESOLUTION_LABEL, "&Resolution"}, {IDC_SCAN_TYPE_LABEL, "Scan &Type"},
      {IDC_SCAN_DUPLEX_LABEL, "&Duplex Scanning"}, {IDC_SCAN_MODE_GROUP, "Scanning mode"},
      {IDC_SCAN_AUTO, "A&uto"}, {IDC_SCAN_MANUAL, "Ma&nual"}, {IDC_SCAN_IMAGE_SIZE_LABEL, "Image size"},
      {IDC_SCAN_LAN_USB, "&LAN/USB"}, {IDC_SCAN_SCAN, "&Scan"}, {IDC_SCAN_ABOUT, "&About"},
      {IDCANCEL, "&Close"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(Text(gDialogs.autoScan, id), text) << id;
  EXPECT_EQ(Text(gDialogs.preview, IDC_PREVIEW_PRESCAN), "&Prescan");
  EXPECT_EQ(Text(gDialogs.preview, IDC_PREVIEW_CLEAR), "&Clear");
  EXPECT_EQ(Text(gDialogs.preview, IDC_PREVIEW_HELP), "&Help");
  EXPECT_EQ(Text(gDialogs.preview, IDC_PREVIEW_WIDTH_LABEL), "Width");

  std::vector<std::string> papers = Items(gDialogs.autoScan, IDC_SCAN_PAPER);
  ASSERT_EQ(papers.size(), 22u) << "Custom is never listed";
  EXPECT_EQ(papers.front(), "A3 SEF");
  EXPECT_EQ(papers.back(), "16K LEF");
  EXPECT_EQ(Items(gDialogs.autoScan, IDC_SCAN_TYPE), (std::vector<std::string>{"Pull Scan", "Push Scan"}));
  EXPECT_EQ(Items(gDialogs.autoScan, IDC_SCAN_DUPLEX), (std::vector<std::string>{"OFF", "ON"}));
  EXPECT_EQ(Items(gDialogs.preview, IDC_PREVIEW_UNIT), (std::vector<std::string>{"in", "cm", "pixel"}));
  EXPECT_EQ(IsDlgButtonChecked(gDialogs.autoScan, IDC_SCAN_AUTO), BST_CHECKED);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(gDialogs.autoScan, IDC_SCAN_DUPLEX)));

  // The pair sits side by side: the scan dialog's right edge on the preview's left edge.
  RECT scan = WindowRect(gDialogs.autoScan), preview = WindowRect(gDialogs.preview);
  EXPECT_EQ(scan.right, preview.left);
  EXPECT_EQ(scan.top, preview.top);

  Disable();
  EXPECT_EQ(gDialogs.preview, nullptr);
  EXPECT_EQ(gDialogs.autoScan, nullptr);
  EXPECT_EQ(gScanDialog.mouseHook, nullptr);
  EXPECT_EQ(gSession.state, kStateOpen);
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
}

// One opening of the Manual form. The allowed types, mode and dpi go in; modes and resolutions are
// the expected rows, mode2 and dpi2 the expected selections, and the stored values are what
// gSettings must hold afterwards.
struct ListCase {
  const char* what;
  std::vector<int16_t> allowed;
  int32_t mode;
  uint16_t dpi;
  std::vector<std::string> modes;
  const char* mode2;
  std::vector<std::string> resolutions;
  const char* dpi2;
  int32_t storedMode;
  uint16_t storedDpi;
};

TEST_F(ScanDialogTest, ListsOpenByTheRulesForTheAllowedPixelTypes) {
  const std::vector<std::string> all = {"Full Color", "Gray", "B/W(Photo)", "Text"};
  const std::vector<std::string> two = {"150dpi x 150dpi", "300dpi x 300dpi"};
  const std::vector<std::string> three = {"150dpi x 150dpi", "300dpi x 300dpi", "600dpi x 600dpi"};
  const ListCase cases[] = {
      {"RGB not allowed", {0, 1}, 0, 300, {"Gray", "B/W(Photo)", "Text"}, "Gray", two, "300dpi x 300dpi", 1, 300},
      {"only black and white", {0}, 1, 300, {"B/W(Photo)", "Text"}, "B/W(Photo)", three, "300dpi x 300dpi", 2, 300},
      {"Full Color stored with 600", {0, 1, 2}, 0, 600, all, "Full Color", two, "300dpi x 300dpi", 0, 300},
      {"Text at 600", {0, 1, 2}, 5, 600, {"B/W(Photo)", "Text"}, "Text", three, "600dpi x 600dpi", 5, 600},
      {"an INI resolution of 200", {0, 1, 2}, 1, 200, all, "Gray", two, "300dpi x 300dpi", 1, 300},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(std::begin(gCapability.allowedPixelTypes), std::end(gCapability.allowedPixelTypes), int16_t(-1));
    std::copy(c.allowed.begin(), c.allowed.end(), gCapability.allowedPixelTypes);
    gSettings.scanMode = c.mode;
    gSettings.resolution = c.dpi;
    gSettings.automatic = 1;
    Enable();
    ASSERT_NE(gDialogs.manualScan, nullptr);
    EXPECT_EQ(Items(gDialogs.manualScan, IDC_SCAN_MODE), c.modes);
    EXPECT_EQ(Chosen(gDialogs.manualScan, IDC_SCAN_MODE), c.mode2);
    EXPECT_EQ(Items(gDialogs.manualScan, IDC_SCAN_RESOLUTION), c.resolutions);
    EXPECT_EQ(Chosen(gDialogs.manualScan, IDC_SCAN_RESOLUTION), c.dpi2);
    EXPECT_EQ(gSettings.scanMode, c.storedMode);
    EXPECT_EQ(gSettings.resolution, c.storedDpi);
    EXPECT_EQ(gSettings.xResolution, c.storedDpi);
    Disable();
  }
}

TEST_F(ScanDialogTest, ChoicesCoupleModeAndResolutionAndTheToolButtons) {
  StartSim();
  gSettings.automatic = 1;
  gSettings.scanMode = 5;
  gSettings.resolution = 300;
  Enable();
  HWND d = gDialogs.manualScan;
  ASSERT_NE(d, nullptr);
  // Counts by walking the ids from the first tool to the last, so those ids must stay consecutive
  // in the resource header. IsWindowVisible is also false for a child of a hidden dialog, so the
  // form has to be on screen.
  auto shownTools = [d] {
    int n = 0;
    for (int id = IDC_TOOL_BRIGHTNESS_CONTRAST; id <= IDC_TOOL_HUE_SATURATION; ++id)
      n += IsWindowVisible(GetDlgItem(d, id)) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(shownTools(), 1) << "a bi-level mode shows Brightness/Contrast only";
  // The coupling works both ways: choosing 600 dpi takes Full Color and Gray out of the mode list,
  // and choosing a colour mode later takes 600 out of the resolutions.
  Choose(d, IDC_SCAN_RESOLUTION, "600dpi x 600dpi");
  EXPECT_EQ(Items(d, IDC_SCAN_MODE), (std::vector<std::string>{"B/W(Photo)", "Text"}));
  EXPECT_EQ(gSettings.resolution, 600);
  // The row and the value are stored separately: 600 dpi is the third row, index 2.
  EXPECT_EQ(gSettings.resolutionIndex, 2);
  // Going back to 300 dpi must restore the modes that 600 removed.
  Choose(d, IDC_SCAN_RESOLUTION, "300dpi x 300dpi");
  EXPECT_EQ(Items(d, IDC_SCAN_MODE).size(), 4u);
  Choose(d, IDC_SCAN_MODE, "Full Color");
  EXPECT_EQ(gSettings.scanMode, 0);
  // A mode's value is not its row in general: Text has the value 5 but stands fourth in the full
  // list. For Full Color both are 0.
  EXPECT_EQ(gSettings.scanModeIndex, 0);
  EXPECT_EQ(Items(d, IDC_SCAN_RESOLUTION).size(), 2u) << "no 600 dpi in colour";
  EXPECT_EQ(shownTools(), 6);
  Choose(d, IDC_SCAN_MODE, "Gray");
  EXPECT_EQ(shownTools(), 4);
  Choose(d, IDC_SCAN_PAPER, "Letter SEF");
  // One choice of paper sets two different numbers, the size and the code, and both must change
  // together.
  EXPECT_EQ(gSettings.paperSize, 15);
  EXPECT_EQ(gSettings.paperCode, 12);
  Choose(d, IDC_SCAN_TYPE, "Push Scan");
  EXPECT_EQ(gSettings.pushScan, 1);
  Choose(d, IDC_SCAN_DUPLEX, "ON");
  EXPECT_EQ(gSettings.duplex, 1);
}

TEST_F(ScanDialogTest, DuplexControlsHiddenWithoutADuplexUnitAndNoDeviceDisablesScan) {
  gDevice.duplexUnitFitted = 0;
  Enable();
  for (int id : {IDC_SCAN_DUPLEX_LABEL, IDC_SCAN_DUPLEX_COLON, IDC_SCAN_DUPLEX})
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(gDialogs.autoScan, id))) << id;
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(gDialogs.autoScan, IDC_SCAN_SCAN)));
  // The dialogs are closed and opened again because the changed device facts take effect on
  // opening.
  Disable();
  // An optical resolution of zero is how the dialogs know that there is no device.
  gDevice.opticalResolution = 0;
  Enable();
  for (int id : {IDC_SCAN_PAPER, IDC_SCAN_MODE, IDC_SCAN_AUTO, IDC_SCAN_MANUAL, IDC_SCAN_LAN_USB, IDC_SCAN_SCAN})
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(gDialogs.autoScan, id))) << id;
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(gDialogs.autoScan, IDCANCEL))) << "the user can still close";
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(gDialogs.preview, IDC_PREVIEW_PRESCAN)));
}

TEST_F(ScanDialogTest, SwitchingFormsClearsWhatTheOtherFormSetAndDefaultResets) {
  gSettings.automatic = 0;
  gSettings.scanMode = 0;
  Enable();
  // Fills every tone table with 0x33, that is 51 for every input, so a table put back to neutral
  // is easy to tell: entry 200 must read 200 again.
  for (ToneLut& bank : gAdjust.banks) memset(&bank, 0x33, sizeof bank);
  for (HueSatSet& s : gAdjust.hueSat) s = {20, 10, 0};
  gSettings.sharp = 2;
  Press(gDialogs.autoScan, IDC_SCAN_MANUAL);
  ASSERT_NE(gDialogs.manualScan, nullptr);
  EXPECT_EQ(gSettings.automatic, 1);
  EXPECT_TRUE(IsWindowVisible(gDialogs.manualScan));
  // The Auto form is hidden, not replaced: its position is still read below, and it is shown again
  // when the user switches back.
  EXPECT_FALSE(IsWindowVisible(gDialogs.autoScan));
  EXPECT_EQ(CurrentScanDialog(), gDialogs.manualScan);
  EXPECT_EQ(gAdjust.banks[0].table[0][200], 200) << "the automatic tone tables are gone";
  EXPECT_EQ(gAdjust.hueSat[3].hue, 0);
  EXPECT_EQ(gSettings.sharp, 0);
  EXPECT_EQ(WindowRect(gDialogs.manualScan).left, WindowRect(gDialogs.autoScan).left);
  EXPECT_EQ(Chosen(gDialogs.manualScan, IDC_SCAN_MODE), "Full Color");

  gAdjust.brightness = 40;
  gAdjust.levels[1].inBlack = 30;
  // The same trick for Default with another filler: 0x44 is 68, so entry 7 reading 7 proves the
  // bank was rebuilt.
  memset(&gAdjust.banks[1], 0x44, sizeof gAdjust.banks[1]);
  gSettings.rotation = 2;
  Press(gDialogs.manualScan, IDC_SCAN_DEFAULT);
  EXPECT_EQ(gAdjust.brightness, 0);
  EXPECT_EQ(gAdjust.levels[1].inBlack, 0);
  EXPECT_EQ(gAdjust.banks[1].table[0][7], 7);
  EXPECT_EQ(gSettings.rotation, 0);

  // Set again because Default and the first switch have cleared them; the way back to Auto must
  // clear them as well.
  gSettings.sharp = 3;
  gSettings.rotation = 1;
  Press(gDialogs.manualScan, IDC_SCAN_AUTO);
  EXPECT_EQ(gSettings.automatic, 0);
  EXPECT_EQ(gSettings.sharp, 0);
  EXPECT_EQ(gSettings.rotation, 0);
  EXPECT_TRUE(IsWindowVisible(gDialogs.autoScan));
  EXPECT_FALSE(IsWindowVisible(gDialogs.manualScan));
  EXPECT_EQ(IsDlgButtonChecked(gDialogs.autoScan, IDC_SCAN_AUTO), BST_CHECKED);
}

TEST_F(ScanDialogTest, TheTwoWindowsMoveTogether) {
  Enable();
  RECT scan = WindowRect(gDialogs.autoScan);
  // SetWindowPos delivers its move messages before it returns, so the other window's place can be
  // read at once, without pumping.
  SetWindowPos(gDialogs.preview, nullptr, 500, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  scan = WindowRect(gDialogs.autoScan);
  RECT preview = WindowRect(gDialogs.preview);
  EXPECT_EQ(preview.left, 500);
  EXPECT_EQ(scan.right, 500);
  EXPECT_EQ(scan.top, 120);
  // Now the scan dialog leads. The preview must line up with its right edge, which depends on the
  // dialog's width, so no fixed number is expected.
  SetWindowPos(gDialogs.autoScan, nullptr, 40, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  scan = WindowRect(gDialogs.autoScan);
  preview = WindowRect(gDialogs.preview);
  EXPECT_EQ(scan.left, 40);
  EXPECT_EQ(preview.left, scan.right);
  EXPECT_EQ(preview.top, 60);
}

TEST_F(ScanDialogTest, ScanTellsTheApplicationAndItsTransferIsTheDevicePage) {
  StartSim();
  Enable();
  Press(gDialogs.autoScan, IDC_SCAN_SCAN);
  EXPECT_EQ(Notified(MSG_XFERREADY), 1u);
  EXPECT_EQ(gSession.state, kStateXferReady);
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  // The busy window keeps the dialogs disabled until the message loop runs again.
  EXPECT_FALSE(IsWindowEnabled(gDialogs.autoScan));
  ASSERT_TRUE(PumpUntil([] { return IsWindowEnabled(gDialogs.autoScan) != 0; }));
  EXPECT_EQ(hvtest::ReadSetting(temp, "Scan Mode"), "1") << "Scan saves the settings first";

  hvtest::Bytes dib;
  hvtest::Pnm page;
  ASSERT_NO_FATAL_FAILURE(hvtest::TransferNatively(*sim, &dib, &page));
  const size_t rowBytes = gScanJob.geometry.imageRowBytes;
  ASSERT_EQ(page.width, gScanJob.geometry.imageWidth);
  // The Auto form's tone table (no prescan: the stretch 8..240 with its gamma) is in the scan.
  std::vector<hvtest::Bytes> rows = xfer::DeliveredRows(page, rowBytes);
  for (hvtest::Bytes& row : rows)
    for (uint8_t& v : row) v = gAdjust.banks[1].table[0][v];
  EXPECT_EQ(gAdjust.banks[1].table[0][8], 2);
  hvtest::Bytes want = xfer::DibPixels(rows, rowBytes, false);
  ASSERT_GE(dib.size(), 40 + 1024 + want.size());
  EXPECT_EQ(xfer::FirstDifference(dib.data() + 40 + 1024, want.data(), want.size()), -1);
  EXPECT_TRUE(IsWindowVisible(gDialogs.autoScan)) << "the dialogs come back after the transfer";

  Press(gDialogs.autoScan, IDCANCEL);
  EXPECT_EQ(Notified(MSG_CLOSEDSREQ), 1u);
  EXPECT_EQ(ScannerChannelOpen(), 0);
}

// The page of one session through the dialogs of `form`: Scan, then the native transfer.
void ScanOnce(hvtest::DialogSessionTest& t, int32_t form, hvtest::Bytes* dib) {
  gSettings.automatic = form;
  t.Enable();
  HWND scan = form == kFormManual ? gDialogs.manualScan : gDialogs.autoScan;
  ASSERT_NE(scan, nullptr);
  // The preview painted, as the user sees it before Scan: it builds the form's tables.
  UpdateWindow(gDialogs.preview);
  hvtest::PumpPending();
  if (form == kFormAuto) EXPECT_EQ(gAdjust.hueSat[0].saturation, 10) << "the Auto form scans with its saturation";
  Press(scan, IDC_SCAN_SCAN);
  ASSERT_EQ(t.Notified(MSG_XFERREADY), 1u);
  hvtest::Pnm page;
  ASSERT_NO_FATAL_FAILURE(hvtest::TransferNatively(*t.sim, dib, &page));
  t.Disable();
  t.manager.reset();
}

// What the Auto form applies (saturation +10) is its own: an Auto scan saves the map file, and
// the next session, opening in Manual, scans and shows the user's own Hue/Saturation, the page
// of a fresh map file.
TEST_F(ScanDialogTest, AutoScanLeavesTheStoredManualHueSaturationAlone) {
  StartSim();
  hvtest::SetScan(0, 150, {0, 0, 200, 300});
  DeleteFileA(temp.Path("QC2270.MAP").c_str());
  ResetAdjustmentTables(gAdjust);
  hvtest::Bytes fresh, afterAuto, autoPage;
  ASSERT_NO_FATAL_FAILURE(ScanOnce(*this, kFormManual, &fresh));
  ASSERT_NO_FATAL_FAILURE(ScanOnce(*this, kFormAuto, &autoPage));
  // The next open reads the map file again.
  LoadAdjustmentMap();
  ASSERT_NO_FATAL_FAILURE(ScanOnce(*this, kFormManual, &afterAuto));
  for (const HueSatSet& set : gAdjust.hueSat) EXPECT_EQ(set.saturation, 0);
  ASSERT_EQ(afterAuto.size(), fresh.size());
  EXPECT_EQ(xfer::FirstDifference(afterAuto.data(), fresh.data(), fresh.size()), -1);
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
}

struct RefusedScan {
  const char* what;
  std::vector<std::string> simOptions;
  int width, duplex;
  const char* text;
  // Whether the refusal comes after the device was asked for its status. The area check needs no
  // device, so its case must leave the simulator's log without that command.
  bool channelUsed;
  bool absent = false;  // the settings point where no device listens
};

TEST_F(ScanDialogTest, ScanRefusalsShowTheirMessageAndLeaveTheDialogUsable) {
  const RefusedScan cases[] = {
      {"an area of 9 x 900", {}, 9, 0, "Scan Area Too Small", false},
      {"duplex with an empty feeder", {}, 200, 1, "ADF (duplex) No Paper", true},
      {"a jammed device", {"--status", "1"}, 200, 0, "Document JAM on machine", true},
      {"a device in error", {"--status", "2"}, 200, 0, "Machine error", true},
      {"a busy device", {"--status", "3"}, 200, 0, "Scanner Busy", true},
      {"no device at the address", {}, 200, 0, "Scanner not ready", false, true},
  };
  // All refusals share one outcome: a single message, no notice to the application, the session
  // still enabled, the channel closed and the dialog usable for another try.
  for (const RefusedScan& c : cases) {
    SCOPED_TRACE(c.what);
    catcher.boxes.clear();
    // A new simulator for every case, since the options are fixed at its start and the log must
    // hold this case alone.
    StartSim(c.simOptions);
    hvtest::SetScan(1, 150, {0, 0, c.width, 900});
    gSettings.duplex = c.duplex;
    // The simulator runs in this case too, so a log without a status request shows that the scan
    // went to the other address.
    if (c.absent) gSettings.autoIp = 0x7F006301;  // 127.0.99.1
    Enable();
    Press(gDialogs.autoScan, IDC_SCAN_SCAN);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, c.text);
    EXPECT_EQ(Notified(MSG_XFERREADY), 0u);
    EXPECT_EQ(gSession.state, kStateEnabled);
    EXPECT_EQ(ScannerChannelOpen(), 0);
    EXPECT_TRUE(IsWindowEnabled(gDialogs.autoScan));
    EXPECT_EQ(hvtest::ReadSetting(temp, "Width"), std::to_string(c.width)) << "saved before the checks";
    // A command that is expected may take a while to reach the log, so up to 5000 is allowed. The
    // absence of one cannot be waited for, so those cases only give it a short 300 to turn up.
    sim->WaitLogLines(1, c.channelUsed ? 5000 : 300);
    EXPECT_EQ(Count("CMD_GET_STATUS") > 0, c.channelUsed);
    Disable();
    sim.reset();
  }
}

TEST_F(ScanDialogTest, PushScanWaitsForTheStartKeyAnyNumberOfTimesUntilClose) {
  StartSim();
  gSettings.pushScan = 1;
  Enable();
  Press(gDialogs.autoScan, IDC_SCAN_SCAN);
  ASSERT_NE(gDialogs.push, nullptr);
  EXPECT_EQ(gScanJob.pushWaiting, 1);
  EXPECT_EQ(WindowText(gDialogs.push), "Push Scan");
  EXPECT_EQ(Text(gDialogs.push, IDC_PUSH_PROMPT), "Press the Start-key to initiate scan");
  EXPECT_EQ(Text(gDialogs.push, IDCANCEL), "&Close");
  EXPECT_FALSE(IsWindowEnabled(gDialogs.autoScan));
  EXPECT_EQ(Notified(MSG_XFERREADY), 0u);
  for (size_t scan = 1; scan <= 2; ++scan) {
    SCOPED_TRACE(scan);
    sim->Signal("USR1");
    ASSERT_TRUE(PumpUntil([&] { return Notified(MSG_XFERREADY) == scan; }));
    EXPECT_EQ(gScanJob.pushWaiting, 1);
    TW_MEMREF out = nullptr;
    ASSERT_EQ(HandleImageNativeXfer({nullptr, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &out}), TWRC_XFERDONE);
    GlobalFree(static_cast<HGLOBAL>(out));
    EXPECT_TRUE(IsWindowVisible(gDialogs.push)) << "the transfer shows the push dialog again";
    EXPECT_FALSE(IsWindowEnabled(gDialogs.autoScan));
  }
  Press(gDialogs.push, IDCANCEL);
  EXPECT_EQ(gScanJob.pushWaiting, 0);
  EXPECT_EQ(gDialogs.push, nullptr);
  EXPECT_TRUE(IsWindowEnabled(gDialogs.autoScan));
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  std::vector<std::string> log = hvtest::WaitForLines(*sim, "CMD_PUSH_RELEASE");
  EXPECT_EQ(hvtest::CountLines(log, "CMD_PUSH_ARM"), 1u);
  EXPECT_GE(hvtest::CountLines(log, "CMD_PUSH_POLL"), 2u);
  EXPECT_EQ(hvtest::CountLines(log, "CMD_PUSH_RELEASE"), 1u);
}

TEST_F(ScanDialogTest, PushWaitEndsWithTheMessageWhenTheDeviceGoes) {
  StartSim();
  gSettings.pushScan = 1;
  Enable();
  Press(gDialogs.autoScan, IDC_SCAN_SCAN);
  ASSERT_EQ(gScanJob.pushWaiting, 1);
  sim->Stop();
  ASSERT_TRUE(PumpUntil([] { return gScanJob.pushWaiting == 0; }));
  ASSERT_EQ(catcher.boxes.size(), 1u);
  EXPECT_EQ(catcher.boxes[0].text, "Scanner not ready");
  EXPECT_EQ(gDialogs.push, nullptr);
  EXPECT_TRUE(IsWindowEnabled(gDialogs.autoScan));
}

TEST_F(ScanDialogTest, DisableWhileArmedReleasesTheDevice) {
  StartSim();
  gSettings.pushScan = 1;
  Enable();
  Press(gDialogs.autoScan, IDC_SCAN_SCAN);
  ASSERT_EQ(gScanJob.pushWaiting, 1);
  Disable();
  EXPECT_EQ(gScanJob.pushWaiting, 0);
  EXPECT_EQ(gDialogs.push, nullptr);
  EXPECT_EQ(hvtest::CountLines(hvtest::WaitForLines(*sim, "CMD_PUSH_RELEASE"), "CMD_PUSH_RELEASE"), 1u);
}

// However the wait ends (Close, or the device gone with its message), the push dialog goes only
// once the source's dialogs are enabled again, so that the activation passes back to the scan
// dialog: after Close it is the active window at once. (Whether the device-gone path ends with
// the scan dialog active depends on what is active when the poll notices, which another test's
// window in the same desktop can change; its order is what is checked there.)
HHOOK gDestroyWatch = nullptr;
int gEnabledWhenThePushDialogWent = -1;
LRESULT CALLBACK WatchPushDialogDestroyed(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_DESTROYWND && reinterpret_cast<HWND>(wParam) == gDialogs.push && gDialogs.push)
    gEnabledWhenThePushDialogWent = IsWindowEnabled(gDialogs.autoScan) && IsWindowEnabled(gDialogs.preview);
  return CallNextHookEx(gDestroyWatch, code, wParam, lParam);
}

TEST_F(ScanDialogTest, PushWaitEndsWithTheScanDialogActive) {
  gDestroyWatch = SetWindowsHookExA(WH_CBT, WatchPushDialogDestroyed, nullptr, GetCurrentThreadId());
  ASSERT_NE(gDestroyWatch, nullptr);
  for (bool deviceGoes : {false, true}) {
    SCOPED_TRACE(deviceGoes ? "device gone" : "Close");
    gEnabledWhenThePushDialogWent = -1;
    StartSim();
    gSettings.pushScan = 1;
    Enable();
    Press(gDialogs.autoScan, IDC_SCAN_SCAN);
    ASSERT_NE(gDialogs.push, nullptr);
    ASSERT_TRUE(PumpUntil([] { return GetActiveWindow() == gDialogs.push; }));
    if (deviceGoes) {
      sim->Stop();
      ASSERT_TRUE(PumpUntil([] { return gScanJob.pushWaiting == 0; }));
      EXPECT_EQ(catcher.boxes.size(), 1u);
    } else {
      Press(gDialogs.push, IDCANCEL);
      ASSERT_EQ(gScanJob.pushWaiting, 0);
      // The push dialog went inside the press: the activation has passed already.
      EXPECT_EQ(GetActiveWindow(), gDialogs.autoScan);
    }
    EXPECT_EQ(gEnabledWhenThePushDialogWent, 1) << "the push dialog went while the dialogs were disabled";
    Disable();
    catcher.boxes.clear();
  }
  UnhookWindowsHookEx(gDestroyWatch);
  gDestroyWatch = nullptr;
}

// A device that cannot be released at the disable leaves no wait behind: the next enable's
// Scan with Push Scan arms the device again and waits for its key, it does not scan at once.
TEST_F(ScanDialogTest, DisableWithTheDeviceGoneLeavesNoPushWaitForTheNextEnable) {
  StartSim();
  gSettings.pushScan = 1;
  Enable();
  Press(gDialogs.autoScan, IDC_SCAN_SCAN);
  ASSERT_EQ(gScanJob.pushWaiting, 1);
  sim->Stop();
  Disable();
  EXPECT_EQ(gScanJob.pushWaiting, 0);
  EXPECT_EQ(gDialogs.push, nullptr);
  StartSim();
  gSettings.pushScan = 1;
  Enable();
  Press(gDialogs.autoScan, IDC_SCAN_SCAN);
  EXPECT_NE(gDialogs.push, nullptr);
  EXPECT_EQ(gScanJob.pushWaiting, 1);
  EXPECT_EQ(Notified(MSG_XFERREADY), 0u) << "a pull scan ran at once";
  EXPECT_EQ(hvtest::CountLines(hvtest::WaitForLines(*sim, "CMD_PUSH_ARM"), "CMD_PUSH_ARM"), 1u);
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
}

TEST_F(ScanDialogTest, AboutBoxDisablesTheDialogsUntilOk) {
  Enable();
  HWND about = nullptr;
  // The catcher reports each dialog that appears; the version field is what tells the About box
  // from others.
  catcher.onDialog = [&](HWND w) {
    if (GetDlgItem(w, IDC_ABOUT_VERSION)) about = w;
  };
  Press(gDialogs.autoScan, IDC_SCAN_ABOUT);
  ASSERT_TRUE(PumpUntil([&] { return about != nullptr; }, 10000));
  EXPECT_EQ(Text(about, IDC_ABOUT_VERSION), "V1.02");
  EXPECT_EQ(Text(about, IDC_ABOUT_PRODUCT), "HALDEN VIRKOSA Q72 PCL TWAIN");
  EXPECT_FALSE(IsWindowEnabled(gDialogs.autoScan));
  EXPECT_FALSE(IsWindowEnabled(gDialogs.preview));
  Press(about, IDOK);
  EXPECT_FALSE(IsWindow(about));
  EXPECT_TRUE(IsWindowEnabled(gDialogs.autoScan));
  EXPECT_TRUE(IsWindowEnabled(gDialogs.preview));
}

// The application (here from a thread of its own) disables or closes while the page the user's
// Scan asked for is being transferred: both are out of sequence, and the transfer goes on to
// deliver the whole page.
TEST_F(ScanDialogTest, DisableAndCloseDuringATransferAreRefusedAndThePageArrives) {
  // The 300 x 450 grey page takes more than a second to arrive: time for the other thread to
  // call while the device is being read.
  StartSim({"--rate", "100000"});
  Enable();
  Press(gDialogs.autoScan, IDC_SCAN_SCAN);
  ASSERT_TRUE(PumpUntil([] { return IsWindowEnabled(gDialogs.autoScan) != 0; }));
  ASSERT_EQ(gSession.state, kStateXferReady);
  struct During {
    hv::TW_IDENTITY app;
    TW_UINT16 disable = 0xEEEE, disableCode = 0xEEEE, close = 0xEEEE, closeCode = 0xEEEE;
    bool sawTransfer = false;
    static TW_UINT16 Code(hv::TW_IDENTITY* app) {
      hv::TW_STATUS status = {};
      DS_Entry(app, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
      return status.ConditionCode;
    }
    static DWORD WINAPI Run(void* p) {
      auto* d = static_cast<During*>(p);
      // The transfer is under way once the device is being read.
      for (int i = 0; i < 4000 && !gScanJob.running; ++i) Sleep(5);
      d->sawTransfer = gScanJob.running != 0;
      hv::TW_USERINTERFACE ui = {1, 0, nullptr};
      d->disable = DS_Entry(&d->app, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
      d->disableCode = Code(&d->app);
      hv::TW_IDENTITY source = {};
      d->close = DS_Entry(&d->app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
      d->closeCode = Code(&d->app);
      return 0;
    }
  } during{app};
  HANDLE thread = CreateThread(nullptr, 0, During::Run, &during, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // Through the entry, as the application transfers.
  hv::TW_MEMREF out = nullptr;
  const TW_UINT16 rc = DS_Entry(&app, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &out);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  hv::GlobalBlock block;
  block.memory = static_cast<HGLOBAL>(out);  // freed at the end
  EXPECT_EQ(rc, TWRC_XFERDONE);
  ASSERT_NE(out, nullptr);
  hvtest::Bytes dib;
  {
    hv::GlobalLockScope lock(static_cast<HGLOBAL>(out));
    if (lock.data) dib.assign(lock.data, lock.data + lock.Size());
  }
  hvtest::Pnm page;
  ASSERT_TRUE(hvtest::RenderPreparedPage(*sim, &page));
  ASSERT_TRUE(during.sawTransfer);
  EXPECT_EQ(during.disable, TWRC_FAILURE);
  EXPECT_EQ(during.disableCode, TWCC_SEQERROR);
  EXPECT_EQ(during.close, TWRC_FAILURE);
  EXPECT_EQ(during.closeCode, TWCC_SEQERROR);
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  const ScanJob& job = gScanJob.geometry;
  ASSERT_EQ(page.width, job.imageWidth);
  ASSERT_GE(dib.size(), 40 + 1024 + size_t(job.imageHeight) * ((job.imageRowBytes + 3u) / 4 * 4));
  EXPECT_EQ(gSession.state, kStateXferReady);
  EXPECT_TRUE(IsWindowVisible(gDialogs.autoScan)) << "the dialogs come back after the transfer";
}

TEST_F(ScanDialogTest, CloseWithoutDisableRemovesTheHook) {
  Enable();
  ASSERT_NE(gScanDialog.mouseHook, nullptr);
  ASSERT_EQ(hvtest::Close(src, &app), TWRC_SUCCESS);
  enabled = false;
  EXPECT_EQ(gScanDialog.mouseHook, nullptr);
  EXPECT_EQ(gDialogs.preview, nullptr);
  EXPECT_EQ(gDialogs.autoScan, nullptr);
}

}  // namespace

namespace {

// The centre of a control in screen coordinates.
POINT CentreOf(HWND control) {
  RECT r = WindowRect(control);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The pointer moved by the display itself (the tooltip reads the cursor position, and the mouse
// hook sees only real input).
void MovePointer(POINT p) {
  // Fatal checks in here end only this helper, so a pointer that did not arrive shows up as a
  // failure while the calling test carries on.
  ASSERT_TRUE(hvtest::RunUnixCommand("/usr/bin/xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y)));
  // The display reports the move some time after the command has ended, so the position is polled
  // until Windows sees it too.
  ASSERT_TRUE(PumpUntil([p] {
    POINT now;
    GetCursorPos(&now);
    return now.x == p.x && now.y == p.y;
  }, 10000));
}

TEST_F(ScanDialogTest, ToolTipAfterHoveringAndGoneWhenTheButtonIsPressed) {
  gSettings.automatic = 1;
  gSettings.scanMode = 0;
  Enable();
  HWND d = gDialogs.manualScan;
  ASSERT_NE(d, nullptr);
  // The display is shared with the other tests of the run, whose windows open centred or beside
  // their owners: in the bottom right corner, on top, no other window takes the pointer's input.
  RECT r;
  GetWindowRect(d, &r);
  SetWindowPos(d, HWND_TOPMOST, GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left),
               GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top), 0, 0, SWP_NOSIZE);
  SetActiveWindow(d);
  MovePointer(CentreOf(GetDlgItem(d, IDC_TOOL_SHARP)));
  ASSERT_TRUE(PumpUntil([] { return gScanDialog.toolTip.hovering == 1; }));
  EXPECT_EQ(gScanDialog.toolTip.tipWindow, nullptr) << "no tip before the pointer has stayed";
  ASSERT_TRUE(PumpUntil([] { return gScanDialog.toolTip.tipWindow != nullptr; }));
  EXPECT_GE(GetTickCount() - gScanDialog.toolTip.hoverStart, 600u);
  EXPECT_EQ(gScanDialog.toolTip.tipIndex, 1);
  EXPECT_EQ(GetParent(gScanDialog.toolTip.tipWindow), d);

  // The next button starts its own wait.
  MovePointer(CentreOf(GetDlgItem(d, IDC_TOOL_CURVES)));
  ASSERT_TRUE(PumpUntil([] { return gScanDialog.toolTip.tipIndex == 2; }));
  EXPECT_EQ(gScanDialog.toolTip.tipWindow, nullptr);
  ASSERT_TRUE(PumpUntil([] { return gScanDialog.toolTip.tipWindow != nullptr; }));

  // A press of the left button, seen by the hook, takes the tip away.
  ASSERT_TRUE(hvtest::RunUnixCommand("/usr/bin/xdotool mousedown 1"));
  ASSERT_TRUE(PumpUntil([] { return gScanDialog.toolTip.mouseHeld == 1; }, 10000));
  EXPECT_EQ(gScanDialog.toolTip.tipWindow, nullptr);
  // Released off the button, so that the press opens no tool.
  MovePointer(CentreOf(GetDlgItem(d, IDC_SCAN_IMAGE_SIZE_LABEL)));
  ASSERT_TRUE(hvtest::RunUnixCommand("/usr/bin/xdotool mouseup 1"));
  ASSERT_TRUE(PumpUntil([] { return gScanDialog.toolTip.mouseHeld == 0; }, 10000));

  // A hidden button shows nothing: in a bi-level mode only the first one is there.
  Choose(d, IDC_SCAN_MODE, "Text");
  POINT hidden = CentreOf(GetDlgItem(d, IDC_TOOL_SHARP));
  MovePointer({hidden.x + 1, hidden.y});
  const DWORD start = GetTickCount();
  PumpUntil([start] { return GetTickCount() - start > 1500; });
  EXPECT_EQ(gScanDialog.toolTip.tipWindow, nullptr);
  EXPECT_EQ(gScanDialog.toolTip.tipIndex, -1);
}

}  // namespace

namespace {

TEST_F(ScanDialogTest, DialogsComeBackWhenTheApplicationLeavesAPreparedPage) {
  Enable();
  // Sets up by hand the state of a page announced but never fetched: both windows hidden and the
  // job prepared.
  ShowWindow(gDialogs.autoScan, SW_HIDE);
  ShowWindow(gDialogs.preview, SW_HIDE);
  gScanJob.phase = kJobPrepared;
  gScanJob.preparedTick = GetTickCount() - 1000;
  // Sent directly, so the check runs before the call returns and the test needs no real waiting.
  SendMessageA(gDialogs.autoScan, WM_USER + 7, 0, 0);
  EXPECT_FALSE(IsWindowVisible(gDialogs.autoScan)) << "one second is not yet unanswered";
  // Only the recorded tick is moved back. One second must change nothing and six must give up, so
  // the limit lies between them.
  gScanJob.preparedTick = GetTickCount() - 6000;
  SendMessageA(gDialogs.autoScan, WM_USER + 7, 0, 0);
  // The abandoned job has to go back to idle together with the windows, so that the user can start
  // a new scan.
  EXPECT_EQ(gScanJob.phase, kJobIdle);
  EXPECT_TRUE(IsWindowVisible(gDialogs.autoScan));
  EXPECT_TRUE(IsWindowVisible(gDialogs.preview));
}

}  // namespace
