// The dialogs as a user meets them, in process and through their controls: the prescan picture
// kept through every change, the rulers inside their white margins, the dialog keys of every
// modeless window through MSG_PROCESSEVENT, the close boxes, the tool buttons' focus, the scan
// dialog active again after a tool, the duplex colon, the size readout against the delivered
// page, the whole outline, the cursor over the scan dialog, and a tooltip that paints itself.
// Pixels are read from the windows' own surfaces.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "area_selection_fixture.h"
#include "device/scan_job.h"
#include "device/transport.h"
#include "dialog_driver.h"
#include "dialog_script.h"
#include "resources/resource.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "tone_tool_driver.h"
#include "twain/twain_types.h"
#include "dialogs/preview_pane.h"
#include "dialogs/tool_dialog.h"

using hvtest::PumpFor;
using hvtest::PumpUntil;
using hvtest::WindowText;
using namespace hv;

namespace {

// The picture of the prescan file: one colour the preview can show unchanged.
constexpr COLORREF kPicture = RGB(200, 60, 40);

bool Near(COLORREF a, COLORREF b, int tolerance = 24) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(GetRValue(a), GetRValue(b)) <= tolerance && d(GetGValue(a), GetGValue(b)) <= tolerance &&
         d(GetBValue(a), GetBValue(b)) <= tolerance;
}

// A window's client pixels, read from its own surface in one go.
struct Surface {
  HWND window;
  HDC dc;
  explicit Surface(HWND w) : window(w), dc(GetDC(w)) {}
  ~Surface() { ReleaseDC(window, dc); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  // Pixels of r (right and bottom excluded) that satisfy is.
  int Count(const RECT& r, const std::function<bool(COLORREF)>& is, int step = 1) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; y += step)
      for (int x = r.left; x < r.right; x += step) n += is(At(x, y)) ? 1 : 0;
    return n;
  }
};

bool Black(COLORREF c) { return c == RGB(0, 0, 0); }
bool White(COLORREF c) { return c == RGB(255, 255, 255); }

std::string Text(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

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

// A choice in a list as a person makes it: the selection, then the list's notification.
void Choose(HWND dialog, int id, const std::string& text) {
  const std::vector<std::string> items = Items(dialog, id);
  int row = -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) row = int(i);
  ASSERT_GE(row, 0) << text;
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, WPARAM(row), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(dialog, id)));
}

// What the application's loop does with a key: the message handed to MSG_PROCESSEVENT.
TW_UINT16 KeyThroughTheSource(TW_IDENTITY* app, HWND to, WPARAM key, TW_UINT16* twMessage) {
  MSG msg{to, WM_KEYDOWN, key, 1, GetTickCount(), {}};
  TW_EVENT event{&msg, 0xBEEF};
  const TW_UINT16 rc = DS_Entry(app, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
  *twMessage = event.TWMessage;
  return rc;
}

// The pointer moved by the display itself: the tooltip reads the cursor position.
void MovePointer(POINT p) {
  ASSERT_TRUE(hvtest::RunUnixCommand("/usr/bin/xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y)));
  ASSERT_TRUE(PumpUntil([p] {
    POINT now;
    GetCursorPos(&now);
    return now.x == p.x && now.y == p.y;
  }, 10000));
}

POINT CentreOf(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

struct DialogUseTest : areasel::AreaSelectionTest {
  void SetUp() override {
    AreaSelectionTest::SetUp();
    gDevice.duplexUnitFitted = 1;
    gSettings.scanMode = gSettings.scanModeIndex = 0;
    lstrcpyA(gDevice.prescanFileName, "A3QDRS.TMP");
  }
  // The dialogs up with the scan dialog at the screen's left edge and the preview beside it,
  // both on the screen, so that every pixel of theirs is on their surfaces.
  void Enable() {
    AreaSelectionTest::Enable();
    if (HasFatalFailure()) return;
    PlaceOnScreen();
  }
  void PlaceOnScreen() {
    RECT r;
    GetWindowRect(CurrentScanDialog(), &r);
    SetWindowPos(gDialogs.preview, HWND_TOPMOST, r.right - r.left, 120, 0, 0, SWP_NOSIZE);
    SetWindowPos(CurrentScanDialog(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    SetActiveWindow(CurrentScanDialog());
    UpdateWindow(gDialogs.preview);
    UpdateWindow(CurrentScanDialog());
  }
  std::string PrescanPath() const { return temp.Path("A3QDRS.TMP"); }
  // A prescan picture (after the enable, which deletes the last one) and the preview showing it.
  void ShowPicture() {
    const hvtest::Bytes file = hvtest::PrescanFile(170, 117, [](int, int, int c) {
      return uint8_t(c == 0 ? GetRValue(kPicture) : c == 1 ? GetGValue(kPicture) : GetBValue(kPicture));
    });
    ASSERT_TRUE(hvtest::WriteFileBytes(PrescanPath(), file.data(), file.size()));
    InvalidateRect(gDialogs.preview, nullptr, TRUE);
    UpdateWindow(gDialogs.preview);
  }
  // The inside of the image frame, clear of its border.
  RECT FrameInside() const { return {frame.left + 4, frame.top + 4, frame.right - 4, frame.bottom - 4}; }
  // How much of the frame shows the picture (every fourth pixel looked at).
  double PictureShare() const {
    Surface s(gDialogs.preview);
    const RECT r = FrameInside();
    const int all = s.Count(r, [](COLORREF) { return true; }, 4);
    return all ? double(s.Count(r, [](COLORREF c) { return Near(c, kPicture); }, 4)) / all : 0.0;
  }
  // Runs a tool from its button, ended by the button given once it stands.
  void RunTool(int toolButton, int endButton) {
    hvtest::DialogScript script;
    script.steps = {[&] {
      if (!gToolDialog.dialog || !IsWindowVisible(gToolDialog.dialog)) return false;
      script.dialogs.push_back(gToolDialog.dialog);
      hvtest::ClickButton(gToolDialog.dialog, endButton);
      return true;
    }};
    hvtest::RunScript(script, [&] { OpenToolDialog(gDialogs.manualScan, toolButton); });
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.timedOut);
  }
};

// The preview keeps the prescan picture through every change of the document size, the mode,
// the resolution and the unit, and through a tool's OK and Cancel.
TEST_F(DialogUseTest, PrescanPictureStaysThroughEveryChange) {
  gSettings.paperSize = 2;  // A4 SEF
  Enable();
  ShowPicture();
  PumpFor(300);
  ASSERT_GT(PictureShare(), 0.8) << "the picture after the first paint";
  HWND d = gDialogs.manualScan;
  ASSERT_NE(d, nullptr);
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"Letter SEF", [d] { Choose(d, IDC_SCAN_PAPER, "Letter SEF"); }},
      {"A3 SEF", [d] { Choose(d, IDC_SCAN_PAPER, "A3 SEF"); }},
      {"Gray", [d] { Choose(d, IDC_SCAN_MODE, "Gray"); }},
      {"Full Color", [d] { Choose(d, IDC_SCAN_MODE, "Full Color"); }},
      {"150 dpi", [d] { Choose(d, IDC_SCAN_RESOLUTION, "150dpi x 150dpi"); }},
      {"cm", [] { Choose(gDialogs.preview, IDC_PREVIEW_UNIT, "cm"); }},
      {"pixel", [] { Choose(gDialogs.preview, IDC_PREVIEW_UNIT, "pixel"); }},
      {"in", [] { Choose(gDialogs.preview, IDC_PREVIEW_UNIT, "in"); }},
      {"a tool's OK", [this] { RunTool(IDC_TOOL_BRIGHTNESS_CONTRAST, IDOK); }},
      {"a tool's Cancel", [this] { RunTool(IDC_TOOL_SHARP, IDCANCEL); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    change();
    PumpFor(300);
    const double share = PictureShare();
    // The grey mode shows the picture in grey: anything but the white of an empty frame.
    if (what == "Gray") {
      Surface s(gDialogs.preview);
      const RECT r = FrameInside();
      EXPECT_LT(s.Count(r, White, 4), s.Count(r, [](COLORREF) { return true; }, 4) / 5);
    } else {
      EXPECT_GT(share, 0.8);
    }
  }
}

// The rulers erase and draw inside the white area: no label or fragment on the grey dialog
// around it, nothing left of the last unit after a change, the labels whole in their band.
TEST_F(DialogUseTest, RulersStayInsideTheirWhiteBands) {
  Enable();
  PumpFor(200);
  HWND p = gDialogs.preview;
  const RECT& a = gPreviewPane.areaRect;
  const RECT& f = gPreviewPane.frameRect;
  const RECT aboveArea{0, 0, a.right + 4, a.top}, leftOfArea{0, 0, a.left, a.bottom + 4};
  auto expectNothingOutside = [&](const char* when) {
    Surface s(p);
    EXPECT_EQ(s.Count(aboveArea, Black), 0) << when << ": ink above the white area";
    EXPECT_EQ(s.Count(leftOfArea, Black), 0) << when << ": ink left of the white area";
  };
  // Runs of ink along the top band's rows above the longest ticks: the labels, one run or two each.
  auto topLabelRuns = [&] {
    Surface s(p);
    int runs = 0;
    bool in = false;
    for (int x = a.left; x < a.right; ++x) {
      bool ink = false;
      for (int y = a.top; y < f.top - 16 && !ink; ++y) ink = Black(s.At(x, y));
      runs += ink && !in;
      in = ink;
    }
    return runs;
  };
  expectNothingOutside("first paint in inches");
  EXPECT_GE(topLabelRuns(), 6) << "0, 2, 4, 6, 8 and 10 inches";
  Choose(p, IDC_PREVIEW_UNIT, "cm");
  expectNothingOutside("inches to centimetres");
  EXPECT_GE(topLabelRuns(), 8);
  Choose(p, IDC_PREVIEW_UNIT, "pixel");
  expectNothingOutside("centimetres to pixels");
  {
    Surface s(p);
    const RECT topBand{a.left, a.top, a.right, f.top}, leftBand{a.left, a.top, f.left, a.bottom};
    EXPECT_EQ(s.Count(topBand, [](COLORREF c) { return !White(c); }), 0) << "the top band is clear";
    EXPECT_EQ(s.Count(leftBand, [](COLORREF c) { return !White(c); }), 0) << "the side band is clear";
  }
  Choose(p, IDC_PREVIEW_UNIT, "in");
  expectNothingOutside("pixels to inches");
  EXPECT_GE(topLabelRuns(), 6);
  // A repaint of the whole dialog draws the same.
  RedrawWindow(p, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpFor(100);
  expectNothingOutside("a repaint");
}

// Enter and Esc reach the source's modeless windows through the application's loop: the About
// box, the push-scan dialog and a tool, each answered as the source's event.
TEST_F(DialogUseTest, DialogKeysReachEveryModelessWindow) {
  StartSim();
  Enable();
  HWND scan = gDialogs.manualScan;
  TW_UINT16 twMessage = 0;
  for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
    SCOPED_TRACE(key == VK_RETURN ? "Enter" : "Esc");
    HWND about = nullptr;
    catcher.onDialog = [&](HWND w) {
      if (GetDlgItem(w, IDC_ABOUT_VERSION)) about = w;
    };
    hvtest::Press(scan, IDC_SCAN_ABOUT);
    ASSERT_TRUE(PumpUntil([&] { return about != nullptr; }, 10000));
    catcher.onDialog = nullptr;
    SetFocus(GetDlgItem(about, IDOK));
    EXPECT_EQ(KeyThroughTheSource(&app, GetDlgItem(about, IDOK), key, &twMessage), TWRC_DSEVENT);
    EXPECT_EQ(twMessage, MSG_NULL);
    EXPECT_FALSE(IsWindow(about)) << "the About box ended";
    EXPECT_TRUE(IsWindowEnabled(scan));

    gSettings.pushScan = 1;
    hvtest::Press(scan, IDC_SCAN_SCAN);
    ASSERT_NE(gDialogs.push, nullptr);
    HWND close = GetDlgItem(gDialogs.push, IDCANCEL);
    SetFocus(close);
    EXPECT_EQ(KeyThroughTheSource(&app, close, key, &twMessage), TWRC_DSEVENT);
    EXPECT_EQ(gScanJob.pushWaiting, 0) << "the push wait ended";
    EXPECT_EQ(gDialogs.push, nullptr);
    EXPECT_TRUE(IsWindowEnabled(scan));
    gSettings.pushScan = 0;

    HWND tool = tonetest::OpenTool(ids::kDlgBrightnessContrast, BrigCont);
    ASSERT_NE(tool, nullptr);
    SetFocus(GetDlgItem(tool, IDOK));
    EXPECT_EQ(KeyThroughTheSource(&app, GetDlgItem(tool, IDOK), key, &twMessage), TWRC_DSEVENT);
    EXPECT_FALSE(IsWindowVisible(tool)) << "the tool ended";
    DestroyWindow(tool);
  }
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  // A window of the application's own is not the source's.
  HWND own = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  twMessage = 0xBEEF;
  EXPECT_EQ(KeyThroughTheSource(&app, own, VK_ESCAPE, &twMessage), TWRC_NOTDSEVENT);
  EXPECT_EQ(twMessage, 0xBEEF);
  DestroyWindow(own);
}

// The title-bar close box of either window asks the application to close, as Close does.
TEST_F(DialogUseTest, CloseBoxesOfBothWindowsAskTheApplicationToClose) {
  for (bool preview : {true, false}) {
    SCOPED_TRACE(preview ? "the preview" : "the scan dialog");
    manager.reset();
    Enable();
    HWND w = preview ? gDialogs.preview : gDialogs.manualScan;
    SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpFor(100);
    EXPECT_EQ(Notified(MSG_CLOSEDSREQ), 1u);
    Disable();
  }
}

// A tool button with the keyboard's focus shows the focus rectangle, as push buttons do.
TEST_F(DialogUseTest, ToolButtonShowsTheKeyboardFocus) {
  Enable();
  HWND d = gDialogs.manualScan;
  HWND button = GetDlgItem(d, IDC_TOOL_SHARP);
  ASSERT_TRUE(IsWindowVisible(button));
  // The focus reached by the keyboard: focus cues shown.
  SendMessageA(d, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
  auto ring = [button] {
    RECT r;
    GetClientRect(button, &r);
    InflateRect(&r, -3, -3);
    std::vector<COLORREF> px;
    Surface s(button);
    for (int x = r.left; x < r.right; ++x) px.push_back(s.At(x, r.top)), px.push_back(s.At(x, r.bottom - 1));
    for (int y = r.top; y < r.bottom; ++y) px.push_back(s.At(r.left, y)), px.push_back(s.At(r.right - 1, y));
    return px;
  };
  SetFocus(GetDlgItem(d, IDC_SCAN_SCAN));
  UpdateWindow(button);
  PumpFor(50);
  const std::vector<COLORREF> plain = ring();
  SetFocus(button);
  UpdateWindow(button);
  PumpFor(50);
  const std::vector<COLORREF> focused = ring();
  ASSERT_EQ(plain.size(), focused.size());
  size_t changed = 0;
  for (size_t i = 0; i < plain.size(); ++i) changed += plain[i] != focused[i];
  EXPECT_GT(changed, plain.size() / 4) << "the dotted rectangle";
  SetFocus(GetDlgItem(d, IDC_SCAN_SCAN));
  UpdateWindow(button);
  PumpFor(50);
  EXPECT_EQ(ring(), plain) << "and gone with the focus";
}

// When a tool closes the scan dialog is the active window again and the ants march on. Read at
// once: the display's focus is shared with the other tests' windows, whose coming up makes
// another window the foreground one whenever this process next reads its input.
TEST_F(DialogUseTest, ScanDialogActiveAgainAfterATool) {
  Enable();
  for (int end : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(end == IDOK ? "OK" : "Cancel");
    SetForegroundWindow(gDialogs.manualScan);
    RunTool(IDC_TOOL_BRIGHTNESS_CONTRAST, end);
    EXPECT_EQ(GetActiveWindow(), gDialogs.manualScan);
    EXPECT_TRUE(IsWindowVisible(gDialogs.preview));
    // One tick of the preview's timer: the ants step while one of the dialogs is active.
    const int phase = gAreaSelection.antsPhase;
    SendMessageA(gDialogs.preview, WM_TIMER, gScanDialog.previewTimer, 0);
    EXPECT_NE(gAreaSelection.antsPhase, phase) << "the ants march";
  }
}

// The colon beside Duplex Scanning, in both forms of the scan dialog.
TEST_F(DialogUseTest, DuplexLabelHasItsColon) {
  Enable();
  EXPECT_EQ(Text(gDialogs.manualScan, IDC_SCAN_DUPLEX_COLON), ":");
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(gDialogs.manualScan, IDC_SCAN_DUPLEX_COLON)));
  hvtest::Press(gDialogs.manualScan, IDC_SCAN_AUTO);
  ASSERT_NE(gDialogs.autoScan, nullptr);
  EXPECT_EQ(Text(gDialogs.autoScan, IDC_SCAN_DUPLEX_COLON), ":");
}

// The readout in pixels of a dragged area is the page the scan delivers, at each resolution.
TEST_F(DialogUseTest, SizeReadoutInPixelsIsTheDeliveredPage) {
  StartSim();
  gSettings.unit = kUnitPixels;
  Enable();
  struct Drag {
    POINT from, to;
    const char* resolution;
    int dpi;
  };
  const Drag drags[] = {
      {{20, 30}, {131, 111}, "150dpi x 150dpi", 150}, {{7, 9}, {90, 200}, "150dpi x 150dpi", 150},
      {{40, 12}, {151, 97}, "300dpi x 300dpi", 300},  {{3, 50}, {77, 61}, "300dpi x 300dpi", 300},
  };
  bool roundedUpBefore = false;  // a case where rounding up would have shown one pixel more
  // The readout, then the page the device will deliver: the job prepared as the application's
  // image info has it.
  auto expectReadoutIsThePage = [&] {
    const std::string width = Text(gDialogs.preview, IDC_PREVIEW_WIDTH), height = Text(gDialogs.preview, IDC_PREVIEW_HEIGHT);
    gScanJob.prepared = 0;
    gSession.state = kStateXferReady;
    TW_IMAGEINFO info{};
    ASSERT_EQ(HandleImageInfo({nullptr, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info}), TWRC_SUCCESS);
    gSession.state = kStateEnabled;
    EXPECT_EQ(width, std::to_string(info.ImageWidth));
    EXPECT_EQ(height, std::to_string(info.ImageLength));
    EXPECT_EQ(info.ImageWidth, gScanJob.geometry.imageWidth);
    EXPECT_EQ(info.ImageLength, gScanJob.geometry.imageHeight);
    CloseScanner();
  };
  for (const Drag& g : drags) {
    SCOPED_TRACE(std::to_string(g.to.x) + "," + std::to_string(g.to.y) + " at " + std::to_string(g.dpi));
    Choose(gDialogs.manualScan, IDC_SCAN_RESOLUTION, g.resolution);
    this->Drag(At(g.from.x, g.from.y), At(g.to.x, g.to.y));
    roundedUpBefore |= (gSettings.areaWidth * g.dpi) % 100 != 0 || (gSettings.areaLength * g.dpi) % 100 != 0;
    expectReadoutIsThePage();
  }
  EXPECT_TRUE(roundedUpBefore) << "the cases include a fraction of a pixel";
  // Standard sizes: A4 is scanned as its table page, Letter as the area laid for it.
  for (const char* size : {"A4 SEF", "Letter SEF", "A5 LEF"}) {
    SCOPED_TRACE(size);
    Choose(gDialogs.manualScan, IDC_SCAN_PAPER, size);
    expectReadoutIsThePage();
  }
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
}

// Every pixel of the outline is drawn, the bottom-right corner too: over a picture of one
// colour each one is black or white.
TEST_F(DialogUseTest, OutlineCoversItsWholeRectangle) {
  hvtest::SetScan(0, 150, {200, 300, 700, 900});
  gSettings.automatic = kFormManual;  // neutral tables: the picture shows as it is
  Enable();
  StopPreviewTimer();
  ShowPicture();
  PumpFor(200);
  const SelectionRect& r = gAreaSelection.selection;
  const int x0 = std::min(r.left, r.right), x1 = std::max(r.left, r.right) - 1;
  const int y0 = std::min(r.top, r.bottom), y1 = std::max(r.top, r.bottom) - 1;
  Surface s(gDialogs.preview);
  ASSERT_TRUE(Near(s.At((x0 + x1) / 2, (y0 + y1) / 2), kPicture)) << "the picture inside";
  auto drawn = [&](int x, int y) {
    const COLORREF c = s.At(x, y);
    return Black(c) || White(c);
  };
  for (int x = x0; x <= x1; ++x) {
    EXPECT_TRUE(drawn(x, y0)) << x << "," << y0;
    EXPECT_TRUE(drawn(x, y1)) << x << "," << y1;
  }
  for (int y = y0; y <= y1; ++y) {
    EXPECT_TRUE(drawn(x0, y)) << x0 << "," << y;
    EXPECT_TRUE(drawn(x1, y)) << x1 << "," << y;
  }
}

// Over the scan dialog and its controls the system's cursor comes back; over the preview the
// selection's cursor stays.
TEST_F(DialogUseTest, CursorOverTheScanDialogIsTheSystemOne) {
  Enable();
  HWND d = gDialogs.manualScan;
  const HCURSOR cross = gEnvironment.areaCursors[0];
  ASSERT_NE(cross, nullptr);
  const HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  const LPARAM overClient = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  for (int id : {IDC_SCAN_SCAN, IDC_SCAN_PAPER, IDC_TOOL_CURVES, 0}) {
    SCOPED_TRACE(id);
    HWND under = id ? GetDlgItem(d, id) : d;  // 0: the dialog itself, as under its labels
    SetCursor(cross);
    SendMessageA(under, WM_SETCURSOR, WPARAM(under), overClient);
    EXPECT_EQ(GetCursor(), arrow);
  }
  SetCursor(cross);
  SendMessageA(gDialogs.preview, WM_SETCURSOR, WPARAM(gDialogs.preview), overClient);
  EXPECT_EQ(GetCursor(), cross) << "the selection chose it";
}

// The tooltip paints itself at every repaint, and a Space press of a tool button leaves the
// tooltips working.
TEST_F(DialogUseTest, ToolTipRepaintsAndSurvivesASpacePress) {
  Enable();
  HWND d = gDialogs.manualScan;
  // In the bottom right corner, on top, where no other test's window takes the pointer's input.
  RECT r;
  GetWindowRect(d, &r);
  SetWindowPos(d, HWND_TOPMOST, GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left),
               GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top), 0, 0, SWP_NOSIZE);
  SetActiveWindow(d);
  HWND button = GetDlgItem(d, IDC_TOOL_BRIGHTNESS_CONTRAST);
  // Space on the focused button: pressed, released, the tool opens and is cancelled.
  SetFocus(button);
  hvtest::DialogScript script;
  script.steps = {[&] {
    if (!gToolDialog.dialog || !IsWindowVisible(gToolDialog.dialog)) return false;
    script.dialogs.push_back(gToolDialog.dialog);
    hvtest::ClickButton(gToolDialog.dialog, IDCANCEL);
    return true;
  }};
  hvtest::RunScript(script, [&] {
    SendMessageA(button, WM_KEYDOWN, VK_SPACE, 0x00390001);
    UpdateWindow(button);
    SendMessageA(button, WM_KEYUP, VK_SPACE, LPARAM(0xC0390001));
  });
  ASSERT_TRUE(script.Done());
  PumpFor(100);
  EXPECT_EQ(gScanDialog.toolTip.mouseHeld, 0) << "no mouse button is held";
  SetActiveWindow(d);

  MovePointer(CentreOf(GetDlgItem(d, IDC_TOOL_SHARP)));
  // Tips show only while a dialog of the source is active: a window of another test coming up
  // on the shared display takes that away, and the wait takes it back.
  ASSERT_TRUE(PumpUntil([d] {
    if (GetActiveWindow() != d) SetForegroundWindow(d);
    return gScanDialog.toolTip.tipWindow != nullptr;
  })) << "a tip after the Space press";
  HWND tip = gScanDialog.toolTip.tipWindow;
  auto yellowShare = [tip] {
    RECT c;
    GetClientRect(tip, &c);
    Surface s(tip);
    const int all = s.Count(c, [](COLORREF) { return true; });
    return all ? double(s.Count(c, [](COLORREF k) { return k == RGB(255, 255, 0); })) / all : 0.0;
  };
  // Read without running the queue (whose ticks would take the tip away if another window
  // became the active one): the repaints happen inside these calls.
  UpdateWindow(tip);
  EXPECT_GT(yellowShare(), 0.3) << "the tip as it opened";
  RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ASSERT_EQ(gScanDialog.toolTip.tipWindow, tip);
  EXPECT_GT(yellowShare(), 0.3) << "the tip after the scan dialog repainted";
  {
    RECT c;
    GetClientRect(tip, &c);
    Surface s(tip);
    EXPECT_GT(s.Count(c, Black), 5) << "its text";
  }
  MovePointer(CentreOf(GetDlgItem(d, IDC_SCAN_IMAGE_SIZE_LABEL)));
  EXPECT_TRUE(PumpUntil([] { return gScanDialog.toolTip.tipWindow == nullptr; }));
}

}  // namespace
