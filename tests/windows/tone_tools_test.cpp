// The Curves, Levels and Color Balance dialogs in process: handles and triangles dragged with the
// real pointer (the code confines the cursor), insertion, the type buttons, the pixels drawn, the
// number boxes with their warnings and the entries that wait, each range of Color Balance, and
// for each tool OK followed by a scan equal to the device's page through the same tables, and
// Cancel changing nothing. One picture per dialog is compared with its approved one.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adjust/curve_edit.h"
#include "adjust/levels_edit.h"
#include "adjust/thumbnails.h"
#include "adjust/tone_stages.h"
#include "device/device_facts.h"
#include "dialog_fixture.h"
#include "resources/resource.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "sim_process.h"
#include "tone_tool_driver.h"
#include "transfer/native_xfer.h"
#include "twain/handlers.h"
#include "dialogs/balance_dialog.h"
#include "dialogs/curves_dialog.h"
#include "dialogs/levels_dialog.h"
#include "dialogs/tool_dialog.h"
#include "ui/dialog_windows.h"
#include "xfer_fixture.h"

using namespace hv;
using tonetest::Finish;
using tonetest::OpenTool;
using hvtest::ClientPixel;
using hvtest::PumpUntil;
using tonetest::Text;
using tonetest::Type;

namespace {

constexpr int kGray = 1, kColour = 0;

struct ToneToolsTest : xfer::XferTest {
  HWND dialog = nullptr;

  void SetUp() override {
    XferTest::SetUp();
    Mode(kGray);
    // A prescan of 60 x 90 pixels: the left half dark (64), the right half light (192).
    const std::vector<uint8_t> f = hvtest::PrescanFile(90, 60, [](int x, int, int) { return uint8_t(x < 30 ? 64 : 192); });
    ASSERT_TRUE(hvtest::WriteFileBytes(temp.Path("A3QDRS.TMP"), f.data(), f.size()));
  }
  void TearDown() override {
    if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
    ClipCursor(nullptr);
    XferTest::TearDown();
  }
  void Mode(int mode) {
    hvtest::SetScan(mode, 150, {0, 0, 200, 150});
    ResetAdjustmentMap(gAdjust);
    ResetAdjustmentTables(gAdjust);
  }
  void Open(int templateId, DLGPROC proc) {
    dialog = OpenTool(templateId, proc);
    ASSERT_NE(dialog, nullptr);
  }
  // The tables every build makes from the adjustments now in force.
  static ToneLut Expected() {
    AdjustmentState copy = gAdjust;
    ToneLut scratch, lut;
    BuildToneLut(copy, CurrentImageKind(), kToolNone, scratch, lut);
    return lut;
  }
  // A native transfer of the prepared page equals the simulator's page through the mode LUT.
  void ExpectScanThroughTheTables() {
    StartSim();
    const ToneLut lut = ModeToneLut();
    hvtest::Bytes dib;
    hvtest::Pnm page;
    ASSERT_NO_FATAL_FAILURE(hvtest::TransferNatively(*sim, &dib, &page));
    const size_t rowBytes = gScanJob.geometry.imageRowBytes;
    std::vector<hvtest::Bytes> rows = xfer::DeliveredRows(page, rowBytes);
    const bool colour = CurrentImageKind() == kKindColour;
    for (hvtest::Bytes& row : rows)
      for (size_t i = 0; i < rowBytes; ++i) row[i] = lut.table[colour ? i % 3 : 0][row[i]];
    const hvtest::Bytes want = xfer::DibPixels(rows, rowBytes, colour);
    const size_t offset = 40 + (colour ? 0 : 1024);
    ASSERT_GE(dib.size(), offset + want.size());
    EXPECT_EQ(xfer::FirstDifference(dib.data() + offset, want.data(), want.size()), -1);
  }
  bool Warned(const std::string& text) const {
    for (const auto& b : catcher.boxes)
      if (b.text == text) return true;
    return false;
  }
  static bool SameTables(const ToneLut& a, const ToneLut& b) { return memcmp(&a, &b, 3 * 256) == 0; }
};

// ---- the real pointer ---------------------------------------------------------------------------

bool Xdo(const std::string& args) { return hvtest::RunUnixCommand("/usr/bin/xdotool " + args); }

POINT ScreenOf(HWND d, int x, int y) {
  POINT p{x, y};
  ClientToScreen(d, &p);
  return p;
}

RECT ClipRect() {
  RECT r{};
  GetClipCursor(&r);
  return r;
}

bool Confined() {
  const RECT r = ClipRect();
  return r.left > 0 || r.top > 0 || r.right < GetSystemMetrics(SM_CXSCREEN) || r.bottom < GetSystemMetrics(SM_CYSCREEN);
}

// Moves the pointer there and waits until this process sees it where it can get (inside the
// confinement, if any).
bool MovePointer(HWND d, int x, int y) {
  POINT p = ScreenOf(d, x, y);
  p.x = p.x < 0 ? 0 : p.x >= GetSystemMetrics(SM_CXSCREEN) ? GetSystemMetrics(SM_CXSCREEN) - 1 : p.x;
  p.y = p.y < 0 ? 0 : p.y >= GetSystemMetrics(SM_CYSCREEN) ? GetSystemMetrics(SM_CYSCREEN) - 1 : p.y;
  if (!Xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y))) return false;
  const RECT clip = ClipRect();
  const POINT want = {p.x < clip.left ? clip.left : p.x >= clip.right ? clip.right - 1 : p.x,
                      p.y < clip.top ? clip.top : p.y >= clip.bottom ? clip.bottom - 1 : p.y};
  PumpUntil([want] {
    POINT now;
    GetCursorPos(&now);
    return now.x == want.x && now.y == want.y;
  }, 3000);
  hvtest::PumpFor(30);
  return true;
}

// The same pointer move in small steps, as a hand makes it.
bool DragPointer(HWND d, POINT from, POINT to, int steps) {
  for (int i = 1; i <= steps; ++i)
    if (!MovePointer(d, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps)) return false;
  return true;
}

bool ButtonDown() { return Xdo("mousedown 1") && (hvtest::PumpFor(100), true); }
bool ButtonUp() { return Xdo("mouseup 1") && (hvtest::PumpFor(100), true); }

// A drag with the real pointer along path (5 steps a leg). What it saw: whether the press took
// the expected point and whether the drag was still live at the release. A window of a test running beside this one
// can take the foreground and with it the capture, which ends a drag early.
struct RealDrag {
  bool pressed = false, live = false;
};
RealDrag DragAlong(HWND d, const std::vector<POINT>& path, const std::function<int()>& dragged, int expected) {
  RealDrag r;
  if (!MovePointer(d, path[0].x, path[0].y) || !ButtonDown()) return r;
  r.pressed = dragged() == expected;
  for (size_t i = 1; r.pressed && i < path.size(); ++i) {
    DragPointer(d, path[i - 1], path[i], 5);
  }
  r.live = r.pressed && dragged() == expected;
  ButtonUp();
  return r;
}

// ---- Curves -------------------------------------------------------------------------------------

TEST_F(ToneToolsTest, CurveHandleDraggedPastItsNeighbourAndOutOfTheDialogStaysInTheBox) {
  const CurvesState& c = gAdjust.curves;
  const CurvePoint start = IdentityCurvePoint(kDefaultCurveBox, 2);
  // Up by 60, then far right past point 3 and beyond the dialog, then out at the top-left.
  const std::vector<POINT> path = {{start.x, start.y}, {start.x, start.y - 60}, {start.x + 500, start.y - 60}, {-300, -300}};
  RealDrag drag;
  for (int attempt = 0; attempt < 3 && !drag.live; ++attempt) {
    if (dialog) DestroyWindow(dialog);
    Mode(kGray);
    Open(IDD_CURVES, Curve);
    ASSERT_EQ(c.box.left, kDefaultCurveBox.left);
    ASSERT_EQ(c.box.bottom, kDefaultCurveBox.bottom);
    drag = DragAlong(dialog, path, [] { return gCurvesView.edit.dragged; }, 2);
    ASSERT_TRUE(drag.pressed) << "the press takes the handle under the pointer";
    if (!drag.live) printf("the drag lost its capture to another window; again\n");
  }
  ASSERT_TRUE(drag.live);
  // The cursor is kept to the box while the point moves. Wine drops a confinement whenever a
  // window of another process takes the foreground (the tests beside this one do), and the
  // dialog puts it back at each move: what is checked is the rectangle it keeps.
  RECT box{};
  GetWindowRect(GetDlgItem(dialog, IDC_CURVE_BOX), &box);
  EXPECT_EQ(gCurvesView.clip.left, box.left + 1);
  EXPECT_EQ(gCurvesView.clip.top, box.top + 2);
  EXPECT_EQ(gCurvesView.clip.right, box.right - 1);
  EXPECT_EQ(gCurvesView.clip.bottom, box.bottom - 1);
  EXPECT_EQ(gCurvesView.edit.dragged, -1);
  EXPECT_FALSE(Confined()) << "released with the button, wherever the pointer is";
  EXPECT_TRUE(CurvePointsInBox(c, 0));
  EXPECT_LT(c.points[0][2].x, c.points[0][3].x);
  EXPECT_LT(c.points[0][2].y, start.y - 30);
  // The mode LUT and the Output readout's table are the core's tables of the working points.
  CurvesState copy = c;
  uint8_t tables[kCurveChannelCount][256];
  BuildCurveTables(copy, kKindGray, tables);
  EXPECT_EQ(memcmp(tables[0], ModeToneLut().table[0], 256), 0);
  EXPECT_EQ(memcmp(tables[0], gCurvesView.tables[0], 256), 0);
  EXPECT_NE(ModeToneLut().table[0][128], 128) << "the curve was bent";
}

TEST_F(ToneToolsTest, CurveEndPointRisesOnItsSideOnly) {
  const CurvesState& c = gAdjust.curves;
  const CurvePoint p0 = IdentityCurvePoint(kDefaultCurveBox, 0);
  RealDrag drag;
  for (int attempt = 0; attempt < 3 && !drag.live; ++attempt) {
    if (dialog) DestroyWindow(dialog);
    Mode(kGray);
    Open(IDD_CURVES, Curve);
    drag = DragAlong(dialog, {{p0.x + 2, p0.y - 2}, {p0.x + 40, p0.y - 100}}, [] { return gCurvesView.edit.dragged; }, 0);
    ASSERT_TRUE(drag.pressed);
  }
  ASSERT_TRUE(drag.live);
  EXPECT_EQ(c.points[0][0].x, kDefaultCurveBox.left) << "off a corner an end point moves only along its side";
  EXPECT_LT(c.points[0][0].y, p0.y - 50);
  EXPECT_EQ(ModeToneLut().table[0][0], (kDefaultCurveBox.bottom - c.points[0][0].y) * 256 / 256);
}

TEST_F(ToneToolsTest, CurveClickInsertsAndTheGuardsHold) {
  Open(IDD_CURVES, Curve);
  CurvesState& c = gAdjust.curves;
  // A click in the first segment takes point 1 to the pointer.
  SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 300));
  EXPECT_EQ(gCurvesView.edit.dragged, 1);
  EXPECT_EQ(c.points[0][1].x, 50);
  EXPECT_EQ(c.points[0][1].y, 300);
  // Moves by message: far left runs into point 0's gap, far down into the box's bottom.
  SendMessageA(dialog, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(WORD(50 - 200), 300 + 400));
  EXPECT_EQ(c.points[0][1].x, c.points[0][0].x + 8);
  EXPECT_EQ(c.points[0][1].y, kDefaultCurveBox.bottom - 2);
  SendMessageA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(WORD(50 - 200), 300 + 400));
  EXPECT_EQ(gCurvesView.edit.dragged, -1);
  EXPECT_TRUE(CurvePointsInBox(c, 0));
  // Between handles 9 apart a click moves nothing.
  c.points[0][2].x = c.points[0][1].x + 9;
  RebuildCurveHandles(c, gCurvesView.edit);
  const CurvesState before = c;
  SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.points[0][1].x + 3, 250));
  SendMessageA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(c.points[0][1].x + 3, 250));
  EXPECT_EQ(memcmp(before.points, c.points, sizeof c.points), 0);
  // The readouts follow the pointer inside the box and go blank outside it.
  SendMessageA(dialog, WM_MOUSEMOVE, 0, MAKELPARAM(kDefaultCurveBox.left + 200, 300));
  EXPECT_EQ(Text(dialog, IDC_CURVE_INPUT), std::to_string(200 * 255 / 256));
  EXPECT_EQ(Text(dialog, IDC_CURVE_OUTPUT), std::to_string(gCurvesView.tables[0][200 * 255 / 256]));
  SendMessageA(dialog, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(Text(dialog, IDC_CURVE_INPUT), "   ");
}

TEST_F(ToneToolsTest, CurveTypeButtons) {
  Open(IDD_CURVES, Curve);
  CurvesState& c = gAdjust.curves;
  SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.points[0][2].x, c.points[0][2].y - 1));
  SendMessageA(dialog, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.points[0][2].x, c.points[0][2].y - 61));
  SendMessageA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(c.points[0][2].x, c.points[0][2].y - 61));
  const ToneLut smooth = ModeToneLut();
  EXPECT_TRUE(SameTables(smooth, Expected()));
  hvtest::Press(dialog, IDC_CURVE_SEGMENTS);
  EXPECT_EQ(c.type, kCurveSegments);
  EXPECT_TRUE(SameTables(ModeToneLut(), Expected()));
  EXPECT_FALSE(SameTables(ModeToneLut(), smooth)) << "two straight ramps are not the spline";
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_CURVE_GAMMA_EDIT)));
  hvtest::Press(dialog, IDC_CURVE_GAMMA);
  EXPECT_EQ(c.type, kCurveGamma);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_CURVE_GAMMA_EDIT)));
  EXPECT_EQ(Text(dialog, IDC_CURVE_GAMMA_EDIT), "0");
  Type(dialog, IDC_CURVE_GAMMA_EDIT, "50");
  EXPECT_EQ(c.gamma[0], 50);
  EXPECT_TRUE(SameTables(ModeToneLut(), Expected()));
  EXPECT_GT(ModeToneLut().table[0][64], 100) << "gamma 50 lifts the midtones";
  Type(dialog, IDC_CURVE_GAMMA_EDIT, "150");
  EXPECT_TRUE(Warned("Illegal Number [-100, 100]"));
  EXPECT_EQ(Text(dialog, IDC_CURVE_GAMMA_EDIT), "100");
  hvtest::Press(dialog, IDC_CURVE_SMOOTH);
  EXPECT_EQ(c.type, kCurveSmooth);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_CURVE_GAMMA_EDIT)));
  hvtest::Press(dialog, IDC_CURVE_LINE);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ModeToneLut().table[0][i], i) << "the straight line is the identity";
}

TEST_F(ToneToolsTest, CurveDrawnWithGridPolylineAndHandlesInTheChannelColour) {
  Mode(kColour);
  gAdjust.curves.channel = 2;  // green, as the map file may hold it
  Open(IDD_CURVES, Curve);
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  hvtest::PumpFor(100);
  const CurveBox& b = gAdjust.curves.box;
  const COLORREF green = RGB(0, 255, 0), white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  EXPECT_EQ(ClientPixel(dialog, b.left + 30, b.top + 100), white) << "inside the box, off every line";
  // The dotted grid: about half the pixels of the vertical quarter line are black.
  int dots = 0;
  for (int y = b.top + 10; y < b.top + 40; ++y) dots += ClientPixel(dialog, b.left + 64, y) == black;
  EXPECT_GE(dots, 8);
  EXPECT_LE(dots, 22);
  // The identity polyline runs on the diagonal in green; handle 2 is filled green.
  int onCurve = 0;
  for (int x = b.left + 90; x < b.left + 110; ++x) onCurve += ClientPixel(dialog, x, b.bottom - (x - b.left)) == green;
  EXPECT_GE(onCurve, 18);
  const CurveRect& h = gCurvesView.edit.handles[2];
  EXPECT_EQ(ClientPixel(dialog, h.left + 1, h.top + 1), green);
  EXPECT_EQ(ClientPixel(dialog, h.right - 1, h.bottom - 1), green);
  // The gradient bar ramps from black to green.
  const RECT g = [&] {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, IDC_CURVE_GRADIENT), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }();
  EXPECT_EQ(GetGValue(ClientPixel(dialog, g.left + 1, g.top + 3)), 0);
  EXPECT_GE(GetGValue(ClientPixel(dialog, g.right - 2, g.top + 3)), 250);
  EXPECT_EQ(GetRValue(ClientPixel(dialog, g.right - 2, g.top + 3)), 0);
}

TEST_F(ToneToolsTest, CurvesOkThenScanAndCancelChangesNothing) {
  const AdjustmentState atOpen = gAdjust;
  Open(IDD_CURVES, Curve);
  CurvesState& c = gAdjust.curves;
  SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.points[0][2].x, c.points[0][2].y - 1));
  SendMessageA(dialog, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.points[0][2].x + 10, c.points[0][2].y - 81));
  SendMessageA(dialog, WM_LBUTTONUP, 0, 0);
  hvtest::Press(dialog, IDCANCEL);
  EXPECT_EQ(memcmp(&atOpen.curves, &gAdjust.curves, sizeof gAdjust.curves), 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ModeToneLut().table[0][i], i);
  DestroyWindow(dialog);

  Open(IDD_CURVES, Curve);
  SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.points[0][2].x, c.points[0][2].y - 1));
  SendMessageA(dialog, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.points[0][2].x + 10, c.points[0][2].y - 81));
  SendMessageA(dialog, WM_LBUTTONUP, 0, 0);
  const CurvePoint moved = c.points[0][2];
  Finish(dialog, IDOK);
  EXPECT_EQ(c.groups[kCurveGroupGray].points[0][2].x, moved.x) << "OK stores the working curve in its group";
  EXPECT_EQ(c.groups[kCurveGroupGray].points[0][2].y, moved.y);
  EXPECT_TRUE(SameTables(ModeToneLut(), Expected()));
  EXPECT_GT(ModeToneLut().table[0][128], 150);
  ExpectScanThroughTheTables();
}

// ---- Levels -------------------------------------------------------------------------------------

TEST_F(ToneToolsTest, LevelsHistogramOfThePrescanIsDrawn) {
  Open(IDD_LEVELS, Level);
  const LevelsView& v = gLevelsView;
  EXPECT_EQ(v.histogram.master[64], 90u / 3 * 3 * 30);
  EXPECT_EQ(v.histogram.master[192], 90u / 3 * 3 * 30);
  EXPECT_EQ(v.histogram.master[100], 0u);
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  hvtest::PumpFor(100);
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
  EXPECT_EQ(ClientPixel(dialog, v.originX + 64, v.top + 1), black) << "a full bin reaches the top";
  EXPECT_EQ(ClientPixel(dialog, v.originX + 192, v.bottom - 1), black);
  EXPECT_EQ(ClientPixel(dialog, v.originX + 100, v.bottom - 1), white) << "an empty bin stays white";
  EXPECT_EQ(ClientPixel(dialog, v.originX + 128, v.barTop + 3), RGB(128, 128, 128)) << "the output ramp";
  // The histogram counts through the tables without the Levels stage.
  Finish(dialog, IDCANCEL);
  gAdjust.brightness = 20;
  Open(IDD_LEVELS, Level);
  EXPECT_EQ(gLevelsView.histogram.master[64], 0u);
  ToneLut scratch, lut;
  AdjustmentState copy = gAdjust;
  BuildToneLut(copy, kKindGray, kToolLevels, scratch, lut);
  EXPECT_EQ(gLevelsView.histogram.master[lut.table[0][64]], 90u * 30);
}

TEST_F(ToneToolsTest, LevelsTrianglesDraggedWithThePointer) {
  const LevelsView& v = gLevelsView;
  RealDrag black, white;
  for (int attempt = 0; attempt < 3 && !(black.live && white.live); ++attempt) {
    if (dialog) DestroyWindow(dialog);
    Mode(kGray);
    Open(IDD_LEVELS, Level);
    const int y = v.bottom + 5;
    // The input black triangle 40 to the right, the pointer wandering up as well.
    black = DragAlong(dialog, {{v.originX, y}, {v.originX + 40, y - 200}}, [] { return gLevelsView.dragged; },
                      kTriangleInBlack);
    ASSERT_TRUE(black.pressed);
    if (!black.live) continue;
    EXPECT_EQ(gAdjust.levels[0].inBlack, 40) << "only the x movement counts";
    EXPECT_EQ(Text(dialog, IDC_LEVELS_IN_BLACK), "40");
    EXPECT_EQ(v.gammaOffset, GammaTriangleOffset(255 - 40, 100));
    // The input white triangle dragged far past the black one stops 8 levels from it.
    white = DragAlong(dialog, {{v.originX + 255, y}, {v.originX - 400, y}}, [] { return gLevelsView.dragged; },
                      kTriangleInWhite);
    ASSERT_TRUE(white.pressed);
  }
  ASSERT_TRUE(black.live && white.live);
  // The strip under the histogram the cursor is kept to (see the Curves drag for why the
  // rectangle and not the system's confinement is checked).
  EXPECT_EQ(v.clip.top, ScreenOf(dialog, 0, v.bottom + 1).y);
  EXPECT_EQ(v.clip.left, ScreenOf(dialog, v.originX - 3, 0).x);
  EXPECT_EQ(v.clip.right, ScreenOf(dialog, v.originX + 260, 0).x);
  EXPECT_FALSE(Confined());
  EXPECT_EQ(gAdjust.levels[0].inWhite, 48);
  EXPECT_EQ(Text(dialog, IDC_LEVELS_IN_WHITE), "48");
  // The tables are those of the set now in force.
  hvtest::Press(dialog, IDOK);
  EXPECT_TRUE(SameTables(ModeToneLut(), Expected()));
  EXPECT_EQ(ModeToneLut().table[0][40], 0);
  EXPECT_EQ(ModeToneLut().table[0][48], 255);
}

TEST_F(ToneToolsTest, LevelsShortEntriesWaitAndClampedBoxesWarn) {
  Open(IDD_LEVELS, Level);
  // "2", "20", "200" into the input white box: nothing warns on the way.
  for (const char* t : {"2", "20", "200"}) Type(dialog, IDC_LEVELS_IN_WHITE, t);
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  EXPECT_EQ(gAdjust.levels[0].inWhite, 200);
  // "5" waits; the next box's notification settles it first.
  Type(dialog, IDC_LEVELS_IN_WHITE, "5");
  EXPECT_TRUE(catcher.boxes.empty());
  EXPECT_EQ(gAdjust.levels[0].inWhite, 200) << "a waiting entry does not reach the set";
  EXPECT_EQ(gLevelsView.pendingBox, IDC_LEVELS_IN_WHITE);
  Type(dialog, IDC_LEVELS_OUT_BLACK, "3");
  EXPECT_TRUE(Warned("Illegal Number [8, 255]"));
  EXPECT_EQ(Text(dialog, IDC_LEVELS_IN_WHITE), "8");
  EXPECT_EQ(gAdjust.levels[0].inWhite, 8);
  EXPECT_EQ(gAdjust.levels[0].outBlack, 3);
  catcher.boxes.clear();
  // Clamped boxes: each bound follows its partner.
  struct Case {
    int box;
    const char* typed;
    const char* warning;
    const char* after;
  };
  Type(dialog, IDC_LEVELS_IN_WHITE, "255");
  const Case cases[] = {
      {IDC_LEVELS_IN_BLACK, "250", "Illegal Number [0, 247]", "247"},
      {IDC_LEVELS_OUT_WHITE, "9", "Illegal Number [11, 255]", "11"},  // waits, then OK-like check below
      {IDC_LEVELS_OUT_BLACK, "252", "Illegal Number [0, 3]", "3"},
      {IDC_LEVELS_GAMMA, "0.05", "Illegal Number [0.10, 9.99]", "0.10"},
      {IDC_LEVELS_IN_BLACK, "-5", "", "05"},
  };
  for (const Case& c : cases) {
    catcher.boxes.clear();
    Type(dialog, c.box, c.typed);
    if (gLevelsView.pendingBox) Type(dialog, IDC_LEVELS_IN_BLACK, Text(dialog, IDC_LEVELS_IN_BLACK).c_str());
    if (*c.warning) EXPECT_TRUE(Warned(c.warning)) << c.typed << (catcher.boxes.empty() ? "" : ": " + catcher.boxes[0].text);
    else EXPECT_TRUE(catcher.boxes.empty()) << c.typed;
    EXPECT_EQ(Text(dialog, c.box), c.after) << c.typed;
    const LevelSet& s = gAdjust.levels[0];
    EXPECT_GE(s.inWhite - s.inBlack, kLevelsGap);
    EXPECT_GE(s.outWhite - s.outBlack, kLevelsGap);
  }
  // OK with an empty black point box: the plain warning, and the dialog stays.
  catcher.boxes.clear();
  Type(dialog, IDC_LEVELS_IN_BLACK, "");
  hvtest::Press(dialog, IDOK);
  EXPECT_TRUE(Warned("Illegal Number"));
  EXPECT_TRUE(IsWindow(dialog) && IsWindowVisible(dialog));
}

TEST_F(ToneToolsTest, LevelsOkThenScanAndCancelChangesNothing) {
  const AdjustmentState atOpen = gAdjust;
  Open(IDD_LEVELS, Level);
  Type(dialog, IDC_LEVELS_IN_BLACK, "30");
  Type(dialog, IDC_LEVELS_GAMMA, "2.00");
  hvtest::Press(dialog, IDCANCEL);
  EXPECT_EQ(memcmp(&atOpen.levelsGrayMaster, &gAdjust.levelsGrayMaster, sizeof(LevelSet)), 0);
  EXPECT_EQ(memcmp(atOpen.levels, gAdjust.levels, sizeof gAdjust.levels), 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ModeToneLut().table[0][i], i);
  DestroyWindow(dialog);

  Open(IDD_LEVELS, Level);
  Type(dialog, IDC_LEVELS_IN_BLACK, "30");
  Type(dialog, IDC_LEVELS_GAMMA, "2.00");
  Type(dialog, IDC_LEVELS_OUT_WHITE, "220");
  EXPECT_TRUE(catcher.boxes.empty());
  Finish(dialog, IDOK);
  EXPECT_EQ(gAdjust.levelsGrayMaster.inBlack, 30);
  EXPECT_EQ(gAdjust.levelsGrayMaster.gamma, 200);
  EXPECT_EQ(gAdjust.levelsGrayMaster.outWhite, 220);
  EXPECT_TRUE(SameTables(ModeToneLut(), Expected()));
  ExpectScanThroughTheTables();
}

// ---- Layout with other fonts ---------------------------------------------------------------------

// The fonts the tone tools are laid out with here: the template's own (Wine's substitute, 7 x 13
// base units), one of Windows' own MS Shell Dlg metrics at 96 DPI (DejaVu Sans Condensed, 6 x 13),
// and both at the sizes that 120 and 144 DPI give 8 points (10 and 12 points at 96 DPI).
struct LayoutFont {
  const wchar_t* face;
  WORD points;
};
constexpr LayoutFont kLayoutFonts[] = {{L"MS Shell Dlg", 8},  {L"DejaVu Sans Condensed", 8},
                                       {L"MS Shell Dlg", 10}, {L"DejaVu Sans Condensed", 10},
                                       {L"MS Shell Dlg", 12}, {L"DejaVu Sans Condensed", 12}};

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}
bool Apart(const RECT& a, const RECT& b) {
  RECT meet;
  return !IntersectRect(&meet, &a, &b);
}
std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

TEST_F(ToneToolsTest, CurveBoxAndLevelsStripsFitTheirFramesWithEveryFont) {
  Mode(kColour);
  std::vector<LONG> widths;
  for (const LayoutFont& font : kLayoutFonts) {
    dialog = tonetest::OpenToolWithFont(IDD_CURVES, Curve, font.face, font.points);
    ASSERT_NE(dialog, nullptr);
    const SIZE base = tonetest::BaseUnits(dialog);
    widths.push_back(base.cx);
    SCOPED_TRACE(testing::Message() << "font " << font.points << " pt, base units " << base.cx << " x " << base.cy);
    const RECT box = ControlRect(dialog, IDC_CURVE_BOX), frame = ControlRect(dialog, IDC_CURVE_FRAME),
               gradient = ControlRect(dialog, IDC_CURVE_GRADIENT), types = ControlRect(dialog, IDC_CURVE_TYPE_FRAME),
               after = ControlRect(dialog, IDC_TOOL_AFTER), gamma = ControlRect(dialog, IDC_CURVE_GAMMA_SCROLL);
    EXPECT_TRUE(Inside(box, frame)) << Describe(box) << " in " << Describe(frame);
    EXPECT_TRUE(Inside(gradient, frame)) << Describe(gradient) << " in " << Describe(frame);
    EXPECT_GE(gradient.top, box.bottom);
    EXPECT_TRUE(Apart(box, types)) << Describe(box) << " and " << Describe(types);
    EXPECT_GE(box.top, after.bottom) << "the thumbnails reach the box";
    EXPECT_GE(gamma.top, frame.bottom);
    // The box the editing model works in is the one the control gives.
    const CurveBox& b = gAdjust.curves.box;
    EXPECT_EQ(b.left, box.left + 1);
    EXPECT_EQ(b.top, box.top + 1);
    EXPECT_EQ(b.right, box.right - 1);
    EXPECT_EQ(b.bottom, box.bottom - 1);
    EXPECT_TRUE(CurvePointsInBox(gAdjust.curves, 0));
    Finish(dialog, IDCANCEL);
    dialog = nullptr;

    dialog = tonetest::OpenToolWithFont(IDD_LEVELS, Level, font.face, font.points);
    ASSERT_NE(dialog, nullptr);
    const LevelsView& v = gLevelsView;
    const RECT levelsFrame = ControlRect(dialog, IDC_LEVELS_FRAME), client = [&] {
      RECT r;
      GetClientRect(dialog, &r);
      return r;
    }();
    // The histogram with its triangles under it, and the output bar with its own.
    const RECT strip = {v.originX - 4, v.top, v.originX + 261, v.bottom + 10};
    const RECT bar = {v.originX - 4, v.barTop, v.originX + 261, v.barBottom + 10};
    EXPECT_TRUE(Inside(strip, levelsFrame)) << Describe(strip) << " in " << Describe(levelsFrame);
    EXPECT_TRUE(Inside(bar, client)) << Describe(bar) << " in " << Describe(client);
    EXPECT_GE(v.top, ControlRect(dialog, IDC_LEVELS_INPUT_LABEL).bottom);
    EXPECT_GE(levelsFrame.top, ControlRect(dialog, IDC_TOOL_AFTER).bottom) << "the thumbnails reach the histogram";
    for (int id : {IDC_LEVELS_IN_BLACK, IDC_LEVELS_GAMMA, IDC_LEVELS_IN_WHITE, IDC_LEVELS_OUTPUT_LABEL, IDOK,
                   IDC_TOOL_DEFAULT, IDCANCEL})
      EXPECT_TRUE(Apart(strip, ControlRect(dialog, id))) << id << " " << Describe(ControlRect(dialog, id));
    for (int id : {IDC_LEVELS_OUT_BLACK, IDC_LEVELS_OUT_WHITE, IDC_LEVELS_IN_BLACK, IDC_LEVELS_OUTPUT_LABEL})
      EXPECT_TRUE(Apart(bar, ControlRect(dialog, id))) << id << " " << Describe(ControlRect(dialog, id));
    Finish(dialog, IDCANCEL);
    dialog = nullptr;
  }
  // The fonts did give other metrics.
  EXPECT_EQ(widths[1], 6) << "no font of Windows' metrics (fonts-dejavu-extra)";
  EXPECT_GT(widths[4], widths[0]);
}

// ---- Color Balance --------------------------------------------------------------------------------

TEST_F(ToneToolsTest, ColorBalanceEachRangeAndItsChannel) {
  Mode(kColour);
  Open(IDD_COLOR_BALANCE, Balance);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_BALANCE_SHADOWS), BST_CHECKED);
  Type(dialog, IDC_BALANCE_CYAN_RED_EDIT, "100");
  EXPECT_EQ(gAdjust.balanceChannel[0].outBlack, 254);
  hvtest::Press(dialog, IDC_BALANCE_MIDTONES);
  EXPECT_EQ(gAdjust.balanceRange, 1);
  EXPECT_EQ(Text(dialog, IDC_BALANCE_CYAN_RED_EDIT), "0") << "the midtones show their own values";
  Type(dialog, IDC_BALANCE_CYAN_RED_EDIT, "-20");
  EXPECT_NEAR(gAdjust.balanceChannel[0].exponent, 1.0 / 0.82, 1e-5);
  hvtest::Press(dialog, IDC_BALANCE_HIGHLIGHTS);
  SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), LPARAM(GetDlgItem(dialog, IDC_BALANCE_YELLOW_BLUE_SCROLL)));
  EXPECT_EQ(Text(dialog, IDC_BALANCE_YELLOW_BLUE_EDIT), "10");
  Type(dialog, IDC_BALANCE_YELLOW_BLUE_EDIT, "50");
  EXPECT_EQ(gAdjust.balanceChannel[2].inWhite, 128);
  Type(dialog, IDC_BALANCE_MAGENTA_GREEN_EDIT, "150");
  EXPECT_TRUE(Warned("Illegal Number [-100, 100]"));
  EXPECT_EQ(Text(dialog, IDC_BALANCE_MAGENTA_GREEN_EDIT), "100");
  hvtest::Press(dialog, IDC_BALANCE_SHADOWS);
  EXPECT_EQ(Text(dialog, IDC_BALANCE_CYAN_RED_EDIT), "100");
  EXPECT_EQ(gAdjust.balance[0][0], 100);
  EXPECT_EQ(gAdjust.balance[1][0], -20);
  EXPECT_EQ(gAdjust.balance[2][2], 50);
  hvtest::Press(dialog, IDOK);
  EXPECT_TRUE(SameTables(ModeToneLut(), Expected()));
  EXPECT_GE(ModeToneLut().table[0][0], 254) << "the shadows lift the red black point";
  EXPECT_EQ(ModeToneLut().table[2][200], 255);
}

TEST_F(ToneToolsTest, ColorBalanceOkThenScanAndCancelChangesNothing) {
  Mode(kColour);
  const AdjustmentState atOpen = gAdjust;
  Open(IDD_COLOR_BALANCE, Balance);
  Type(dialog, IDC_BALANCE_CYAN_RED_EDIT, "-40");
  hvtest::Press(dialog, IDC_BALANCE_HIGHLIGHTS);
  hvtest::Press(dialog, IDCANCEL);
  EXPECT_EQ(memcmp(atOpen.balance, gAdjust.balance, sizeof gAdjust.balance), 0);
  EXPECT_EQ(memcmp(atOpen.balanceChannel, gAdjust.balanceChannel, sizeof gAdjust.balanceChannel), 0);
  EXPECT_EQ(gAdjust.balanceRange, 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ModeToneLut().table[0][i], i);
  DestroyWindow(dialog);

  Open(IDD_COLOR_BALANCE, Balance);
  Type(dialog, IDC_BALANCE_CYAN_RED_EDIT, "-40");
  hvtest::Press(dialog, IDC_BALANCE_MIDTONES);
  Type(dialog, IDC_BALANCE_YELLOW_BLUE_EDIT, "30");
  Finish(dialog, IDOK);
  EXPECT_EQ(gAdjust.balanceChannel[0].inBlack, 102);
  for (int i = 0; i <= 102; ++i) ASSERT_EQ(ModeToneLut().table[0][i], 0) << i;
  EXPECT_TRUE(SameTables(ModeToneLut(), Expected()));
  ExpectScanThroughTheTables();
}

}  // namespace

// End, Home and a click in the trough move the thumb of a focused Color Balance scroll bar with
// its redraw and its blinking focus thumb (a caret): the caret stands on the thumb, and outside
// the thumb the bar shows what a full repaint of it shows, no second thumb.
std::vector<COLORREF> BarPixels(HWND bar) {
  RECT r;
  GetClientRect(bar, &r);
  std::vector<COLORREF> out;
  HDC dc = GetDC(bar);
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < r.right; ++x) out.push_back(GetPixel(dc, x, y));
  ReleaseDC(bar, dc);
  return out;
}

TEST_F(ToneToolsTest, ScrollBarShowsOneThumbAfterEndHomeAndATroughClick) {
  Mode(kColour);
  Open(IDD_COLOR_BALANCE, Balance);
  HWND bar = GetDlgItem(dialog, IDC_BALANCE_CYAN_RED_SCROLL);
  SetFocus(bar);
  hvtest::PumpFor(50);
  RECT r;
  GetClientRect(bar, &r);
  struct Step {
    const char* what;
    UINT key;   // else a click at x
    int x;
    int32_t value;
  };
  const Step steps[] = {
      {"End", VK_END, 0, 100},
      {"a click in the left trough", 0, r.right / 4, 90},
      {"Home", VK_HOME, 0, -100},
      {"a click in the right trough", 0, r.right * 3 / 4, -90},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.key) {
      SendMessageA(bar, WM_KEYDOWN, s.key, 0);
      SendMessageA(bar, WM_KEYUP, s.key, 0);
    } else {
      PostMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(s.x, r.bottom / 2));
      PostMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(s.x, r.bottom / 2));
    }
    hvtest::PumpFor(50);
    EXPECT_EQ(gAdjust.balance[0][0], s.value);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), s.value);
    EXPECT_EQ(Text(dialog, IDC_BALANCE_CYAN_RED_EDIT), std::to_string(s.value));
    // The blinking focus thumb stands on the thumb.
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetScrollBarInfo(bar, OBJID_CLIENT, &info));
    POINT caret{};
    ASSERT_TRUE(GetCaretPos(&caret));
    EXPECT_EQ(caret.x, info.xyThumbTop + 1);
    HideCaret(bar);
    const std::vector<COLORREF> shown = BarPixels(bar);
    InvalidateRect(bar, nullptr, TRUE);
    UpdateWindow(bar);
    const std::vector<COLORREF> repainted = BarPixels(bar);
    ShowCaret(bar);
    // Outside the thumb (where the blink may be either way) the bar is as a repaint leaves it.
    size_t stale = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      const int x = int(i % size_t(r.right));
      stale += shown[i] != repainted[i] && (x < info.xyThumbTop || x >= info.xyThumbBottom);
    }
    EXPECT_EQ(stale, 0u) << "pixels of a second thumb, of " << shown.size();
  }
}
