// The source's dialogs on a real 256-colour display (an 8-bit PseudoColor Xvfb of each case's
// own): labels and tool buttons paint the colours a plain Wine dialog's do, the preview and the
// tool thumbnails are the ordered dither through the colour cube, and both paint their picture
// again when another window changes the system palette or one of ours is activated. Pixels are
// read from the windows' own surfaces (what X shows of Wine's 8-bit colours is Wine's business).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "adjust/adjustment_state.h"
#include "adjust/dither.h"
#include "adjust/thumbnail_image.h"
#include "adjust/thumbnails.h"
#include "common/dib.h"
#include "dialog_driver.h"
#include "dialog_fixture.h"
#include "resources/resource.h"
#include "settings/scan_settings.h"
#include "settings/paper_table.h"
#include "settings/settings_store.h"
#include "tone_tool_driver.h"
#include "dialogs/curves_dialog.h"
#include "ui/dialog_windows.h"
#include "dialogs/preview_pane.h"

using namespace hv;
using hvtest::PumpFor;
using hvtest::PumpUntil;

namespace {

RECT ClientRectOf(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  return r;
}

// The colours of a rectangle of a window's surface, with how often each occurs.
std::map<COLORREF, int> Colours(HWND w, const RECT& r) {
  std::map<COLORREF, int> out;
  HDC dc = GetDC(w);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) ++out[GetPixel(dc, x, y)];
  ReleaseDC(w, dc);
  return out;
}

COLORREF MostCommon(const std::map<COLORREF, int>& colours) {
  COLORREF best = CLR_INVALID;
  int count = -1;
  for (const auto& [c, n] : colours)
    if (n > count) best = c, count = n;
  return best;
}

// Where the colour cube's 256 colours land on this display: the system colour each is shown
// with once the cube is realised.
std::set<COLORREF> ShownCubeColours(HWND w) {
  uint8_t header[kDibHeaderBytes + kDibPaletteBytes];
  DitheredPaintHeader(1, 1, header);
  HPALETTE cube = CreateDibPalette(header);
  HDC dc = GetDC(w);
  HPALETTE old = SelectPalette(dc, cube, FALSE);
  RealizePalette(dc);
  std::set<COLORREF> out;
  for (int i = 0; i < 256; ++i) {
    uint8_t r, g, b;
    ColourCubeEntry(i, &r, &g, &b);
    out.insert(GetNearestColor(dc, RGB(r, g, b)));
  }
  SelectPalette(dc, old, FALSE);
  ReleaseDC(w, dc);
  DeleteObject(cube);
  return out;
}

// The text rectangle of a static control: where its text (and its opaque background) is drawn.
RECT TextRect(HWND label) {
  char text[256] = "";
  GetWindowTextA(label, text, sizeof text);
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32A(dc, text, lstrlenA(text), &extent);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  const RECT client = ClientRectOf(label);
  return {0, 0, std::min<LONG>(extent.cx, client.right), std::min<LONG>(extent.cy, client.bottom)};
}

// Another application's window that realises a palette of its own (a grey ramp) in the
// foreground, as an image viewer would.
struct OtherApplication {
  HWND window = nullptr;
  HPALETTE palette = nullptr;
  OtherApplication() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "HvOtherApplication";
    RegisterClassA(&wc);
    window = CreateWindowA(wc.lpszClassName, "other", WS_POPUP | WS_VISIBLE, 1000, 800, 100, 100, nullptr, nullptr,
                           wc.hInstance, nullptr);
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    palette = CreatePalette(lp);
  }
  ~OtherApplication() {
    if (window) DestroyWindow(window);
    if (palette) DeleteObject(palette);
  }
  // Realises its palette and tells the top-level windows, as the system does after a change.
  void ChangeThePalette(HWND listener) const {
    HDC dc = GetDC(window);
    HPALETTE old = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    SelectPalette(dc, old, FALSE);
    ReleaseDC(window, dc);
    SendMessageA(listener, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(window), 0);
  }
};

struct EightBitDisplayTest : hvtest::DialogSessionTest {
  void SetUp() override {
    DialogSessionTest::SetUp();
    gDevice.duplexUnitFitted = 0;
    hvtest::SetScan(0, 150, {10, 20, 300, 400});
    gSettings.paperSize = kPaperSizeCustom;
    gSettings.unit = 0;
    gSettings.automatic = kFormManual;
    ResetAdjustmentTables(gAdjust);
    ResetAdjustmentMap(gAdjust);
  }
  // A colour prescan: the left third a flat mid-grey, the rest a colour pattern.
  void WritePrescan() {
    const std::vector<uint8_t> f = hvtest::PrescanFile(300, 200, [](int x, int y, int c) {
      return uint8_t(x < 100 ? 128 : (x * 3 + y * 5 + c * 40) & 255);
    });
    ASSERT_TRUE(hvtest::WriteFileBytes(temp.Path("A3QDRS.TMP"), f.data(), f.size()));
  }
  void EnableWithPicture() {
    Enable();
    ASSERT_FALSE(HasFatalFailure());
    UpdateWindow(gDialogs.preview);
    PumpFor(50);
    // The enable removes any earlier prescan: the picture comes after it.
    ASSERT_NO_FATAL_FAILURE(WritePrescan());
    RedrawPreviewImage();
  }
  RECT Frame() const { return ControlRect(gDialogs.preview, IDC_PREVIEW_FRAME); }
  // The right half of the picture, away from the selection and its marching outline.
  RECT PictureBlock() const {
    const RECT f = Frame();
    return {f.left + (f.right - f.left) / 2, f.top + 20, f.right - 10, f.top + 120};
  }
  void Scribble(HWND w, const RECT& r) const {
    HDC dc = GetDC(w);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(w, dc);
  }
};

TEST_F(EightBitDisplayTest, TheDisplayIsOneOf256Colours) {
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES), 8);
  EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
  ReleaseDC(nullptr, dc);
  Enable();
  EXPECT_EQ(gThumbnails.displayBitsPerPixel, 8) << "the preview records the display's depth";
}

// The labels' black boxes and black tool buttons seen on such a screen are not our painting: a
// label's text background is what a plain Wine message box's label has (the face colour as the
// display maps it), and a tool button shows its bitmap's colours as the display maps them.
DWORD WINAPI PlainMessageBox(void*) {
  MessageBoxA(nullptr, "A plain message box of Wine's own", "plain", MB_OK | MB_ICONWARNING);
  return 0;
}
BOOL CALLBACK FindPlainBox(HWND w, LPARAM out) {
  char title[16] = "";
  GetWindowTextA(w, title, sizeof title);
  if (lstrcmpA(title, "plain") != 0) return TRUE;
  *reinterpret_cast<HWND*>(out) = w;
  return FALSE;
}

TEST_F(EightBitDisplayTest, LabelsPaintAsAPlainWineDialogsAndToolButtonsShowTheDialogsFace) {
  Enable();
  HWND scan = gDialogs.manualScan;
  ASSERT_NE(scan, nullptr);
  RedrawWindow(scan, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HANDLE thread = CreateThread(nullptr, 0, PlainMessageBox, nullptr, 0, nullptr);
  HWND box = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    EnumWindows(FindPlainBox, reinterpret_cast<LPARAM>(&box));
    return box && IsWindowVisible(box);
  }));
  PumpFor(200);
  HWND boxText = GetDlgItem(box, 0xFFFF) ? GetDlgItem(box, 0xFFFF) : GetDlgItem(box, 100);
  ASSERT_NE(boxText, nullptr);
  const COLORREF plain = MostCommon(Colours(boxText, TextRect(boxText)));
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  WaitForSingleObject(thread, 10000);
  CloseHandle(thread);

  HWND label = GetDlgItem(scan, IDC_SCAN_MODE_LABEL);
  ASSERT_NE(label, nullptr);
  const COLORREF ours = MostCommon(Colours(label, TextRect(label)));
  EXPECT_EQ(ours, plain) << std::hex << ours << " against Wine's own " << plain;
  HDC dc = GetDC(scan);
  EXPECT_EQ(ours, GetNearestColor(dc, GetSysColor(COLOR_BTNFACE))) << "the face colour as the display shows it";
  ReleaseDC(scan, dc);

  // A tool button's face is the dialog's own face (the system's face brush, dithered on this
  // display), not the nearest palette colour of its bitmap's face, money green.
  std::set<COLORREF> dialogFace;
  for (const auto& [c, n] : Colours(scan, {2, 2, 10, 10})) dialogFace.insert(c);
  for (int id : {IDC_TOOL_BRIGHTNESS_CONTRAST, IDC_TOOL_SHARP, IDC_TOOL_CURVES}) {
    HWND button = GetDlgItem(scan, id);
    ASSERT_NE(button, nullptr);
    for (const auto& [c, n] : Colours(button, {2, 2, 5, 5}))
      EXPECT_TRUE(dialogFace.count(c)) << id << ": " << std::hex << c << " is not the dialog's face";
  }
}

// The preview's picture on this display is the ordered dither through the colour cube: every
// pixel one of the cube's colours as the display shows them, the flat grey in more than one.
TEST_F(EightBitDisplayTest, PreviewIsTheDitherThroughTheColourCube) {
  ASSERT_NO_FATAL_FAILURE(EnableWithPicture());
  const RECT f = Frame();
  const std::set<COLORREF> cube = ShownCubeColours(gDialogs.preview);
  int checked = 0;
  for (const auto& [c, n] : Colours(gDialogs.preview, {f.left + 3, f.top + 3, f.right - 3, f.top + 200})) {
    if (c == RGB(255, 255, 255) || c == RGB(0, 0, 0)) continue;  // the frame, the outline
    checked += n;
    EXPECT_TRUE(cube.count(c)) << std::hex << c << " is no colour of the cube";
  }
  EXPECT_GT(checked, 5000);
  // The flat grey left third, below the selection.
  const std::map<COLORREF, int> grey = Colours(gDialogs.preview, {f.left + 4, f.top + 120, f.left + 20, f.top + 136});
  EXPECT_GE(grey.size(), 2u) << "128 lies between two levels of the cube";
}

// Another application changes the system palette: the preview realises its colour cube again
// and paints its picture anew (here over a picture made white, so that the repaint shows).
TEST_F(EightBitDisplayTest, PreviewPaintsItsPictureAgainAfterAnotherWindowChangesThePalette) {
  ASSERT_NO_FATAL_FAILURE(EnableWithPicture());
  const RECT block = PictureBlock();
  const std::map<COLORREF, int> before = Colours(gDialogs.preview, block);
  ASSERT_GT(before.size(), 4u) << "the picture is painted";
  OtherApplication other;
  ASSERT_NE(other.window, nullptr);
  Scribble(gDialogs.preview, block);
  other.ChangeThePalette(gDialogs.preview);
  PumpFor(100);
  EXPECT_EQ(Colours(gDialogs.preview, block), before);
  // Its own realisation, told back to it, is no change it repaints for.
  Scribble(gDialogs.preview, block);
  SendMessageA(gDialogs.preview, WM_PALETTECHANGED,
               reinterpret_cast<WPARAM>(GetDlgItem(gDialogs.preview, IDC_PREVIEW_FRAME)), 0);
  PumpFor(50);
  EXPECT_EQ(Colours(gDialogs.preview, block).size(), 1u);
}

// A source dialog about to be activated (WM_QUERYNEWPALETTE) realises the picture's colour cube
// in the foreground, says so, and the picture is painted with it.
TEST_F(EightBitDisplayTest, ActivationRealisesThePicturesPalette) {
  ASSERT_NO_FATAL_FAILURE(EnableWithPicture());
  const RECT block = PictureBlock();
  const std::map<COLORREF, int> before = Colours(gDialogs.preview, block);
  OtherApplication other;
  other.ChangeThePalette(other.window);
  for (HWND w : {gDialogs.manualScan, gDialogs.preview}) {
    SCOPED_TRACE(w == gDialogs.preview ? "preview" : "scan dialog");
    Scribble(gDialogs.preview, block);
    EXPECT_EQ(SendMessageA(w, WM_QUERYNEWPALETTE, 0, 0), TRUE);
    PumpFor(50);
    EXPECT_EQ(Colours(gDialogs.preview, block), before);
  }
}

// The tools' thumbnails: dithered through the cube, and painted again after a palette change.
TEST_F(EightBitDisplayTest, ToolThumbnailsAreDitheredAndPaintedAgainAfterAPaletteChange) {
  ASSERT_NO_FATAL_FAILURE(WritePrescan());
  gThumbnails.displayBitsPerPixel = 8;
  HWND tool = tonetest::OpenTool(IDD_CURVES, Curve);
  ASSERT_NE(tool, nullptr);
  RedrawWindow(tool, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  PumpFor(50);
  HWND before = GetDlgItem(tool, IDC_TOOL_BEFORE);
  const RECT r = ClientRectOf(before);
  const RECT block = {r.left + 4, r.top + 4, r.right - 4, r.top + 60};
  const std::map<COLORREF, int> painted = Colours(before, block);
  const std::set<COLORREF> cube = ShownCubeColours(before);
  for (const auto& [c, n] : painted) EXPECT_TRUE(cube.count(c)) << std::hex << c;
  EXPECT_GT(painted.size(), 4u);
  OtherApplication other;
  Scribble(before, block);
  other.ChangeThePalette(tool);
  PumpFor(100);
  EXPECT_EQ(Colours(before, block), painted);
  tonetest::Finish(tool, IDCANCEL);
}

}  // namespace
