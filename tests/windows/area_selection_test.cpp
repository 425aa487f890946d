// The scan area over the preview, in process through mouse messages: the selection from the area
// and from a document size, hover states and cursors, the mouse ignored for a standard size, the
// ants read back from the window between two ticks, the erase, the double click, the smallest
// size in the corner, a drag that loses the mouse, the layout after a drag, and a scan of a drawn
// area that delivers exactly that area.
#include "area_selection_fixture.h"

using namespace hv;
using namespace areasel;

namespace {

TEST_F(AreaSelectionTest, SelectionStartsFromTheAreaAndFromADocumentSize) {
  Enable();
  // The frame is control 653 in the preview's client coordinates.
  RECT r = FrameOnScreen();
  MapWindowPoints(nullptr, gDialogs.preview, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(Str(frame), Str({r.left, r.top, r.right, r.bottom}));
  ASSERT_GT(frame.right - frame.left, 100);
  // The whole glass fills the frame inside its border.
  EXPECT_EQ(Str(gAreaSelection.selection), Str({frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1}));
  EXPECT_EQ(Str(gAreaSelection.selectionBounds), Str(frame));

  // A4 SEF: from the glass origin over 827/1170 of the usable width and 1170/1700 of the height.
  HWND scan = CurrentScanDialog();
  SendDlgItemMessageA(scan, IDC_SCAN_PAPER, CB_SETCURSEL, 2, 0);
  SendMessageA(scan, WM_COMMAND, MAKEWPARAM(IDC_SCAN_PAPER, CBN_SELCHANGE), LPARAM(GetDlgItem(scan, IDC_SCAN_PAPER)));
  ASSERT_EQ(gSettings.paperSize, 2);
  const int32_t w = frame.right - frame.left - 2, h = frame.bottom - frame.top - 2;
  EXPECT_EQ(Str(gAreaSelection.selection),
            Str({frame.left + 1, frame.top + 1, frame.left + 1 + w * 827 / 1170, frame.top + 1 + h * 1170 / 1700}));
  EXPECT_NE(gScanDialog.previewTimer, 0u) << "the timer runs again after the change";
  EXPECT_NE(gScanDialog.previewTimer, gScanDialog.pollTimer);
}

TEST_F(AreaSelectionTest, HoverStatesAndCursorsThroughMouseMessages) {
  Enable();
  const SelectionRect sel{frame.left + 40, frame.top + 50, frame.left + 140, frame.top + 200};
  gAreaSelection.selection = sel;
  RefreshHandleZone(gAreaSelection);
  struct Case {
    POINT at;
    int state;
    HCURSOR cursor;
  };
  const int midY = (sel.top + sel.bottom) / 2, midX = (sel.left + sel.right) / 2;
  const Case cases[] = {
      {{midX, midY}, kHoverInside, gEnvironment.areaCursors[1]},
      {{sel.right + 2, midY}, kHoverLeftRight, System(32644)},
      {{sel.left - 3, midY}, kHoverLeftRight, System(32644)},
      {{midX, sel.top - 4}, kHoverTopBottom, System(32645)},
      {{sel.left - 2, sel.top - 2}, kHoverDownRight, System(32642)},
      {{sel.right + 3, sel.bottom + 3}, kHoverDownRight, System(32642)},
      {{sel.right + 3, sel.top - 3}, kHoverUpRight, System(32643)},
      {{sel.left - 3, sel.bottom + 1}, kHoverUpRight, System(32643)},
      {{frame.right - 3, frame.bottom - 3}, kHoverFrame, gEnvironment.areaCursors[0]},
      {{frame.left - 5, frame.top + 20}, kHoverOutside, gEnvironment.arrowCursor},
  };
  ASSERT_NE(gEnvironment.areaCursors[0], nullptr);
  ASSERT_NE(gEnvironment.areaCursors[1], nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x - frame.left) + "," + std::to_string(c.at.y - frame.top));
    EXPECT_EQ(Mouse(WM_MOUSEMOVE, c.at), 1);
    EXPECT_EQ(gAreaSelection.hoverState, c.state);
    EXPECT_EQ(GetCursor(), c.cursor);
  }
  // The side of the selection a resize will take.
  Mouse(WM_MOUSEMOVE, {sel.right + 2, midY - 10});
  EXPECT_TRUE(gAreaSelection.sideRight);
  EXPECT_FALSE(gAreaSelection.sideBottom);

  // Over a scan dialog and over any frame the arrow comes back.
  Mouse(WM_MOUSEMOVE, {midX, midY});
  ASSERT_EQ(gAreaSelection.hoverState, kHoverInside);
  EXPECT_EQ(Mouse(WM_MOUSEMOVE, {10, 10}, CurrentScanDialog()), 1);
  EXPECT_EQ(gAreaSelection.hoverState, kHoverOutside);
  EXPECT_EQ(GetCursor(), gEnvironment.arrowCursor);
  Mouse(WM_MOUSEMOVE, {midX, midY});
  EXPECT_EQ(Setting(gDialogs.preview, WM_NCMOUSEMOVE, HTCAPTION, 0), 0) << "the frame still hears the pointer";
  EXPECT_EQ(gAreaSelection.hoverState, kHoverOutside);
  EXPECT_EQ(GetCursor(), gEnvironment.arrowCursor);
  // The dialog keeps the cursor the selection chose.
  Mouse(WM_MOUSEMOVE, {midX, midY});
  EXPECT_EQ(Setting(gDialogs.preview, WM_SETCURSOR, WPARAM(gDialogs.preview), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);
  SendMessageA(gDialogs.preview, WM_SETCURSOR, WPARAM(gDialogs.preview), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), gEnvironment.areaCursors[1]);
}

TEST_F(AreaSelectionTest, StandardSizeIgnoresTheMouse) {
  gSettings.paperSize = kPaperA4Sef;
  Enable();
  const SelectionRect before = gAreaSelection.selection;
  const UINT_PTR timer = gScanDialog.previewTimer;
  ASSERT_NE(timer, 0u);
  HCURSOR marker = gEnvironment.areaCursors[2];
  SetCursor(marker);
  const int state = gAreaSelection.hoverState;
  const POINT inside = At(20, 30), elsewhere = At(120, 200);
  for (UINT m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
    EXPECT_EQ(Mouse(m, m == WM_MOUSEMOVE ? elsewhere : inside), 1) << "answered as handled: " << m;
  Drag(At(5, 5), At(100, 100));
  EXPECT_EQ(Mouse(WM_MOUSEMOVE, {10, 10}, CurrentScanDialog()), 0);
  EXPECT_EQ(Str(gAreaSelection.selection), Str(before));
  EXPECT_EQ(GetCursor(), marker) << "the cursor keeps its shape";
  EXPECT_EQ(gAreaSelection.hoverState, state);
  EXPECT_FALSE(gAreaSelection.buttonDown);
  EXPECT_EQ(gScanDialog.previewTimer, timer);
  EXPECT_EQ(GetCapture(), nullptr);

  // Without a device nothing is edited either, whatever the size.
  gSettings.paperSize = kPaperSizeCustom;
  gDevice.opticalResolution = kNoDevice;
  Drag(At(5, 5), At(100, 100));
  EXPECT_EQ(Str(gAreaSelection.selection), Str(before));
}

// The client area of the preview as 0x00RRGGBB pixels, top row first.
std::vector<uint32_t> Snapshot(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  const int width = r.right, height = r.bottom;
  std::vector<uint32_t> px(size_t(width) * size_t(height));
  HDC dc = GetDC(w);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  GetDIBits(memory, bitmap, 0, UINT(height), px.data(), &info, DIB_RGB_COLORS);
  for (uint32_t& p : px) p &= 0xFFFFFF;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(w, dc);
  return px;
}

// A selection of its own on the preview as it is without any outline; what the preview shows
// then.
std::vector<uint32_t> LayOwnSelection(const SelectionRect& sel) {
  EraseSelection();
  gAreaSelection.selection = sel;
  RefreshHandleZone(gAreaSelection);
  return Snapshot(gDialogs.preview);
}

// The outline's pixels from (x, y) on, dx/dy a step: 1 black, 0 white, ? anything else.
std::string Edge(int x, int y, int dx, int dy, int n) {
  HDC dc = GetDC(gDialogs.preview);
  std::string s;
  for (int i = 0; i < n; ++i) {
    const COLORREF c = GetPixel(dc, x + i * dx, y + i * dy);
    s += c == RGB(0, 0, 0) ? '1' : c == RGB(255, 255, 255) ? '0' : '?';
  }
  ReleaseDC(gDialogs.preview, dc);
  return s;
}

// Sixteen pixels of a pattern byte, first bit first.
std::string Pattern(uint8_t bits, int firstBit = 0) {
  std::string s;
  for (int i = firstBit; i < firstBit + 16; ++i) s += bits & (0x80 >> (i % 8)) ? '1' : '0';
  return s;
}

TEST_F(AreaSelectionTest, AntsMarchBetweenTwoTicksAndTheEraseRestoresWhatWasUnder) {
  Enable();
  const SelectionRect sel{frame.left + 30, frame.top + 40, frame.left + 130, frame.top + 160};
  const std::vector<uint32_t> clean = LayOwnSelection(sel);

  gAreaSelection.antsPhase = 0;
  DrawSelection();
  EXPECT_EQ(Edge(sel.left, sel.top, 1, 0, 16), Pattern(0x0F)) << "top edge, still";
  EXPECT_EQ(Edge(sel.left, sel.top + 1, 0, 1, 16), Pattern(0x0F)) << "left edge, pattern begun anew";
  EXPECT_NE(Snapshot(gDialogs.preview), clean);

  // Each tick draws the marching pattern of the phase it found and moves the phase on.
  std::vector<std::string> seen;
  for (int tick = 0; tick < 2; ++tick) {
    const int phase = gAreaSelection.antsPhase;
    ASSERT_TRUE(PumpUntil([phase] { return gAreaSelection.antsPhase != phase; })) << "no tick of the preview timer";
    const int drawn = (gAreaSelection.antsPhase + 7) & 7;
    seen.push_back(Edge(sel.left, sel.top, 1, 0, 16));
    EXPECT_EQ(seen.back(), Pattern(kAntsPatterns[8 + drawn])) << "phase " << drawn;
    // The bottom edge goes on with the pattern where the left edge left it.
    const int leftEdge = (sel.bottom - 1) - (sel.top + 1);
    EXPECT_EQ(Edge(sel.left, sel.bottom - 1, 1, 0, 16), Pattern(kAntsPatterns[8 + drawn], leftEdge % 8)) << "bottom edge";
  }
  EXPECT_NE(seen[0], seen[1]) << "the ants moved";

  EraseSelection();
  EXPECT_EQ(Snapshot(gDialogs.preview), clean) << "the erase leaves what lay under the outline";
}

TEST_F(AreaSelectionTest, DoubleClickSelectsTheWholeFrameAndTheOldOutlineGoes) {
  Enable();
  const SelectionRect sel{frame.left + 30, frame.top + 40, frame.left + 130, frame.top + 160};
  const std::vector<uint32_t> clean = LayOwnSelection(sel);
  DrawSelection();

  const POINT p = At(60, 100);
  Mouse(WM_MOUSEMOVE, p);
  Mouse(WM_LBUTTONDOWN, p);
  Mouse(WM_LBUTTONUP, p);
  EXPECT_NE(gScanDialog.previewTimer, 0u);
  Mouse(WM_LBUTTONDBLCLK, p);
  Mouse(WM_LBUTTONUP, p);
  EXPECT_EQ(Str(gAreaSelection.selection), Str({frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1}));
  EXPECT_EQ(Str(gAreaSelection.handleZone), Str({frame.left - 5, frame.top - 5, frame.right + 5, frame.bottom + 5}));
  EXPECT_EQ(Edge(frame.left + 1, frame.top + 1, 1, 0, 16), Pattern(kAntsPatterns[gAreaSelection.antsPhase]));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_NE(gScanDialog.previewTimer, 0u);
  // The old rectangle's outline went with the double click: erasing the new one leaves the
  // preview as it was before any.
  EraseSelection();
  EXPECT_EQ(Snapshot(gDialogs.preview), clean);
}

TEST_F(AreaSelectionTest, DragEndsWhenAnotherWindowTakesTheMouse) {
  Enable();
  gAreaSelection.selection = {frame.left + 10, frame.top + 10, frame.left + 40, frame.top + 40};
  RefreshHandleZone(gAreaSelection);
  const RECT onScreen = FrameOnScreen();
  Mouse(WM_MOUSEMOVE, At(100, 120));
  Mouse(WM_LBUTTONDOWN, At(100, 120));
  ASSERT_TRUE(gAreaSelection.buttonDown);
  EXPECT_EQ(GetCapture(), gDialogs.preview);
  EXPECT_EQ(gScanDialog.previewTimer, 0u);
  SetCapture(CurrentScanDialog());
  EXPECT_FALSE(gAreaSelection.buttonDown);
  EXPECT_NE(gScanDialog.previewTimer, 0u);
  RECT clip{};
  GetClipCursor(&clip);
  EXPECT_FALSE(EqualRect(&clip, &onScreen)) << "the pointer is free again";
  ReleaseCapture();
  // What was drawn stays a selection inside the frame.
  const SelectionRect& r = gAreaSelection.selection;
  EXPECT_LT(r.left, r.right);
  EXPECT_GT(r.left, frame.left);
  EXPECT_LT(r.bottom, frame.bottom);
}

TEST_F(AreaSelectionTest, ClickWithoutMovementNearTheCornerStaysInsideTheFrame) {
  Enable();
  gAreaSelection.selection = {frame.left + 10, frame.top + 10, frame.left + 40, frame.top + 40};
  RefreshHandleZone(gAreaSelection);
  const POINT corner = At(frame.right - frame.left - 1, frame.bottom - frame.top - 1);
  Drag(corner, corner);
  const int32_t w = 1170 / (frame.right - frame.left), h = 1700 / (frame.bottom - frame.top);
  EXPECT_EQ(Str(gAreaSelection.selection), Str({frame.right - 1 - w, frame.bottom - 1 - h, frame.right - 1, frame.bottom - 1}));
  ScanSettings area = gSettings;
  AreaFromSelection(gAreaSelection, area);
  EXPECT_EQ(area.areaRight, 1170);
  EXPECT_EQ(area.areaBottom, 1700);
}

// ---- what the application sees --------------------------------------------------------------

int32_t Hundredths(TW_FIX32 f) {
  return int32_t(std::lround((f.Whole + f.Frac / 65536.0) * 100));
}

TEST_F(AreaSelectionTest, LayoutAndScanAfterADragAreTheDrawnArea) {
  StartSim();
  Enable();
  gAreaSelection.selection = {frame.right - 30, frame.bottom - 30, frame.right - 10, frame.bottom - 10};
  RefreshHandleZone(gAreaSelection);
  // Drawn up and to the left.
  Drag(At(130, 200), At(30, 40));
  const SelectionRect drawn{frame.left + 30, frame.top + 40, frame.left + 130, frame.top + 200};
  ASSERT_EQ(Str(gAreaSelection.selection), Str(drawn));
  ScanSettings want = gSettings;
  AreaFromSelection(gAreaSelection, want);
  EXPECT_EQ(gSettings.areaLeft, want.areaLeft);
  EXPECT_EQ(gSettings.areaTop, want.areaTop);
  EXPECT_EQ(gSettings.areaWidth, want.areaWidth);
  EXPECT_EQ(gSettings.areaLength, want.areaLength);
  EXPECT_GT(gSettings.areaLeft, 0);
  EXPECT_GT(gSettings.areaWidth, 300);

  TW_IMAGELAYOUT layout{};
  ASSERT_EQ(HandleImageLayout({nullptr, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout}), TWRC_SUCCESS);
  // The layout reports its edges 0.01 inch right and 0.03 inch down.
  EXPECT_EQ(Hundredths(layout.Frame.Left), gSettings.areaLeft + 1);
  EXPECT_EQ(Hundredths(layout.Frame.Top), gSettings.areaTop + 3);
  EXPECT_EQ(Hundredths(layout.Frame.Right), gSettings.areaRight + 1);
  EXPECT_EQ(Hundredths(layout.Frame.Bottom), gSettings.areaBottom + 3);

  // The scan the application gets is the device's page over exactly that area.
  Setting(CurrentScanDialog(), WM_COMMAND, MAKEWPARAM(IDC_SCAN_SCAN, BN_CLICKED), LPARAM(GetDlgItem(CurrentScanDialog(), IDC_SCAN_SCAN)));
  ASSERT_EQ(Notified(MSG_XFERREADY), 1u) << (catcher.boxes.empty() ? "" : catcher.boxes[0].text);
  ASSERT_TRUE(PumpUntil([] { return IsWindowEnabled(CurrentScanDialog()) != 0; }));
  TW_MEMREF out = nullptr;
  ASSERT_EQ(HandleImageNativeXfer({nullptr, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &out}), TWRC_XFERDONE);
  const ScanParams sent = LoadScanParams(std::span<const uint8_t, kScanParamsBytes>(gScanJob.scanParams, kScanParamsBytes));
  EXPECT_EQ(sent.left, gSettings.areaLeft * 6);
  EXPECT_EQ(sent.top, gSettings.areaTop * 6);
  EXPECT_EQ(sent.width, gSettings.areaWidth * 6);
  EXPECT_EQ(sent.length, gSettings.areaLength * 6);
  EXPECT_EQ(gScanJob.geometry.imageWidth, sent.width / 4) << "150 dpi";
  EXPECT_EQ(gScanJob.geometry.imageHeight, sent.length / 4);
  HGLOBAL dib = static_cast<HGLOBAL>(out);
  hvtest::Pnm page;
  ASSERT_TRUE(hvtest::RenderPreparedPage(*sim, &page));
  ASSERT_EQ(page.width, gScanJob.geometry.imageWidth);
  ASSERT_EQ(page.height, gScanJob.geometry.imageHeight);
  const size_t rowBytes = gScanJob.geometry.imageRowBytes;
  const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(dib));
  ASSERT_NE(p, nullptr);
  hvtest::Bytes expected = xfer::DibPixels(xfer::DeliveredRows(page, rowBytes), rowBytes, false);
  EXPECT_EQ(xfer::FirstDifference(p + 40 + 1024, expected.data(), expected.size()), -1);
  GlobalUnlock(dib);
  GlobalFree(dib);
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
}

}  // namespace
