// The preview dialog's contents: paint, the prescan image with the adjustments, rulers, the
// size readout, and the Prescan, Clear, Unit and Help buttons.
#include "dialogs/preview_pane.h"

#include "adjust/thumbnails.h"
#include "common/global_block.h"
#include "common/text.h"
#include "device/device_facts.h"
#include "device/scan_job.h"
#include "job/prescan_job.h"
#include "resources/resource.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "dialogs/area_selection.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/push_scan_dialog.h"
#include "resources/string_ids.h"
#include "ui/dialog_windows.h"
#include "ui/fault_report.h"
#include "ui/gdi_guards.h"
#include "dialogs/preview_readout.h"
#include "ui/message_box.h"
#include "ui/progress.h"
#include "dialogs/scan_dialog.h"

namespace hv {

PreviewPaneState gPreviewPane = {};

namespace {

constexpr UINT kPreviewTickMs = 100;

constexpr ControlText kPreviewTexts[] = {
    {IDC_PREVIEW_WIDTH_LABEL, IDS_LABEL_WIDTH}, {IDC_PREVIEW_HEIGHT_LABEL, IDS_LABEL_HEIGHT},
    {IDC_PREVIEW_PRESCAN, IDS_BUTTON_PRESCAN}, {IDC_PREVIEW_HELP, IDS_BUTTON_HELP},
    {IDC_PREVIEW_CLEAR, IDS_BUTTON_CLEAR},
};

bool IsSourceDialog(HWND w) {
  return w && (w == gDialogs.preview || w == gDialogs.autoScan || w == gDialogs.manualScan);
}

// The first timer id from 1 to 15 that the system accepts on the window, 0 when none.
UINT_PTR StartTimer(HWND window, UINT_PTR first, UINT periodMs) {
  for (UINT_PTR id = first; id <= 15; ++id)
    if (SetTimer(window, id, periodMs, nullptr)) return id;
  return 0;
}

constexpr UINT kHelpDisplayTopic = 0;
constexpr char kHelpControlKey[] = "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";
constexpr char kHelpFileTail[] = "\\TWAIN_32\\HVSCANDS\\QPLX.CHM";

using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
HtmlHelpFn htmlHelp = nullptr;

void FillWhite(HDC dc, const RECT& r) {
  if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

void SetControlText(HWND dialog, int id, const char* text) {
  if (HWND c = GetDlgItem(dialog, id)) SetWindowTextA(c, text);
}

HtmlHelpFn LoadHtmlHelp() {
  // The library registered for the HTML Help control, else the usual one by name.
  char registered[MAX_PATH] = "";
  LONG size = sizeof registered;
  HMODULE module = nullptr;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, kHelpControlKey, registered, &size) == ERROR_SUCCESS && registered[0]) {
    char expanded[MAX_PATH] = "";
    const DWORD n = ExpandEnvironmentStringsA(registered, expanded, sizeof expanded);
    if (n > 0 && n <= sizeof expanded) module = LoadLibraryA(expanded);
  }
  if (!module) module = LoadLibraryA("hhctrl.ocx");
  if (!module) return nullptr;
  return reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(14))));
}

void HelpButton(HWND preview) {
  if (!htmlHelp && !gPreviewPane.helpUnavailable) {
    htmlHelp = LoadHtmlHelp();
    if (!htmlHelp) gPreviewPane.helpUnavailable = 1;
  }
  if (!htmlHelp) return;
  char path[MAX_PATH + sizeof kHelpFileTail];
  HelpFilePath(path, sizeof path);
  htmlHelp(preview, path, kHelpDisplayTopic, 0);
}

void PrescanButton(HWND preview) {
  SetFocus(GetDlgItem(preview, IDC_PREVIEW_PRESCAN));
  StopPreviewTimer();
  // One message for the whole press: what band processing has shown is not shown again.
  FaultScope scope;
  if (ScanStatus status = CheckPrescanDevice(); status != StatusOk) {
    ReportStatus(status);
    StartPreviewTimer();
    return;
  }
  gScanJob.feederLoaded = 0;
  HWND scan = CurrentScanDialog();
  if (scan) ShowWindow(scan, SW_HIDE);
  ShowWindow(preview, SW_HIDE);
  ShowBusyWindow(scan ? scan : preview);
  Prescan(scan ? scan : preview);
  ResetSelectionBounds();
  StartPreviewTimer();
  EnableSourceDialogs(TRUE);
  if (scan) ShowWindow(scan, SW_SHOW);
  ShowWindow(preview, SW_SHOW);
  InvalidateRect(preview, nullptr, TRUE);
}

void ClearButton(HWND preview) {
  SetFocus(GetDlgItem(preview, IDC_PREVIEW_CLEAR));
  ShowWindow(preview, SW_HIDE);
  char path[kPathSize + 16];
  if (PrescanFilePath(path, sizeof path)) DeleteFileA(path);
  ResetSelectionBounds();
  ShowWindow(preview, SW_SHOW);
  InvalidateRect(preview, nullptr, TRUE);
}

void UnitChosen(HWND preview) {
  const int row = int(SendDlgItemMessageA(preview, IDC_PREVIEW_UNIT, CB_GETCURSEL, 0, 0));
  if (row < kUnitInch || row > kUnitPixel || row == gSettings.unit) return;
  gSettings.unit = row;
  DrawRulers();
  UpdateSizeReadout();
}

// The two bands the rulers own inside the white area: the strip above the frame and the strip
// left of it, each with the corner they share. A ruler erases its band and draws inside it.
void RulerBands(RECT* top, RECT* left) {
  const RECT& a = gPreviewPane.areaRect;
  const RECT& f = gPreviewPane.frameRect;
  *top = RECT{a.left, a.top, a.right, f.top};
  *left = RECT{a.left, a.top, f.left, a.bottom};
}

// Where a label of width x height whose place is at stays whole inside band.
POINT InsideBand(POINT at, SIZE extent, const RECT& band) {
  auto hold = [](LONG v, LONG low, LONG high) { return v > high ? (high < low ? low : high) : v < low ? low : v; };
  return {hold(at.x, band.left, band.right - extent.cx), hold(at.y, band.top, band.bottom - extent.cy)};
}

}  // namespace

void HelpFilePath(char* out, size_t size) {
  char windows[255] = "";
  const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  if (n == 0 || n >= sizeof windows) windows[0] = 0;
  CopyText(out, size, windows);
  AppendText(out, size, kHelpFileTail);
}

void InitPreviewDialog(HWND dialog) {
  ShowWindow(dialog, SW_HIDE);
  gDialogs.preview = dialog;
  SetWindowTextA(dialog, kMessageCaption);
  gAreaSelection.antsPhase = 0;
  ReadImageFrame(dialog);
  AreaToSelection();
  SetControlTexts(dialog, kPreviewTexts);
  constexpr int kUnits[] = {IDS_UNIT_INCH, IDS_UNIT_CENTIMETRE, IDS_UNIT_PIXEL};
  const int unit = gSettings.unit >= 0 && gSettings.unit <= 2 ? gSettings.unit : 0;
  FillList(dialog, IDC_PREVIEW_UNIT, kUnits, unit);
  InitPreviewPane(dialog);
  if (!DeviceFound())
    for (int id : {IDC_PREVIEW_PRESCAN, IDC_PREVIEW_HELP, IDC_PREVIEW_UNIT})
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
  RECT r;
  GetWindowRect(dialog, &r);
  gScanDialog.previewOrigin = {r.left, r.top};
  gScanDialog.previewTimer = StartTimer(dialog, 1, kPreviewTickMs);
  gScanDialog.pollTimer = StartTimer(dialog, gScanDialog.previewTimer + 1, kPushPollMs);
}

void PreviewTick() {
  if (HWND scan = CurrentScanDialog()) TrackToolTip(scan);
  if (DeviceFound() && IsSourceDialog(GetActiveWindow())) AnimateSelection();
}

void StopPreviewTimer() {
  if (gDialogs.preview && gScanDialog.previewTimer) KillTimer(gDialogs.preview, gScanDialog.previewTimer);
  gScanDialog.previewTimer = 0;
}

void StartPreviewTimer() {
  if (!gDialogs.preview || gScanDialog.previewTimer) return;
  // The poll timer lives on the same window: its id is not free.
  for (UINT_PTR id = 1; id <= 15; ++id)
    if (id != gScanDialog.pollTimer && SetTimer(gDialogs.preview, id, kPreviewTickMs, nullptr)) {
      gScanDialog.previewTimer = id;
      return;
    }
}

void InitPreviewPane(HWND preview) {
  if (WindowDc w(preview); w.dc) gThumbnails.displayBitsPerPixel = GetDeviceCaps(w.dc, BITSPIXEL) * GetDeviceCaps(w.dc, PLANES);
  gPreviewPane.areaRect = ControlRect(preview, IDC_PREVIEW_AREA);
  gPreviewPane.frameRect = ControlRect(preview, IDC_PREVIEW_FRAME);
  UpdateSizeReadout();
}

int Prescan(HWND) {
  const ScanStatus status = RunPrescan();
  if (status == StatusOk) return 1;
  ReportStatus(status);
  return 0;
}

void RedrawPreviewImage() {
  HWND preview = gDialogs.preview;
  if (!preview || gScanJob.running) return;
  if (gSettings.automatic == kFormManual) BuildToneLut(gThumbnails.scratchLut, ModeToneLut());
  else AutoToneTables();

  HWND frame = GetDlgItem(preview, IDC_PREVIEW_FRAME);
  if (!frame) return;
  RECT r;
  GetClientRect(frame, &r);
  {
    WindowDc w(frame);
    if (!w.dc) return;
    SelectGuard pen(w.dc, GetStockObject(BLACK_PEN));
    SelectGuard brush(w.dc, GetStockObject(WHITE_BRUSH));
    Rectangle(w.dc, 1, 1, r.right - 1, r.bottom - 1);
  }
  ThumbnailSize size{};
  if (LoadThumbnail(gPreviewPane.frameRect, &size, kThumbnailPreview)) {
    if (GlobalLockScope lock(gThumbnails.preview); lock.data)
      ApplyAdjustments(lock.data, gThumbnails.bytes, ModeToneLut());
    PaintThumbnail(preview, IDC_PREVIEW_FRAME, gThumbnails.preview, size);
    GlobalFree(gThumbnails.preview);
    gThumbnails.preview = nullptr;
  }
  DrawSelection();
}

void UpdateSizeReadout() {
  HWND preview = gDialogs.preview;
  if (!preview || gScanJob.running) return;
  // The selection is the area drawn at the frame's scale: taking the area back from a selection
  // nobody changed would round a typed or negotiated area to whole frame pixels.
  SelectionState image = gAreaSelection;
  SelectionFromArea(image, gSettings);
  const SelectionRect& a = image.selection;
  const SelectionRect& b = gAreaSelection.selection;
  if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom) SelectionToArea();
  const ReadoutInput in{gSettings.unit,       gSettings.scanModeIndex, gSettings.xResolution, gSettings.yResolution,
                        gSettings.areaWidth,  gSettings.areaLength,    gSettings.paperSize,   LocaleDecimalSeparator()};
  Readout r;
  ComputeReadout(in, &r);
  SetControlText(preview, IDC_PREVIEW_WIDTH, r.width);
  SetControlText(preview, IDC_PREVIEW_HEIGHT, r.height);
  for (HWND scan : {gDialogs.autoScan, gDialogs.manualScan})
    if (scan) SetControlText(scan, IDC_SCAN_IMAGE_SIZE, r.size);
  gPreviewPane.imageSizeKiB = r.imageSizeKiB;
}

void DrawRulers() {
  HWND preview = gDialogs.preview;
  if (!preview) return;
  RECT topBand, leftBand;
  RulerBands(&topBand, &leftBand);
  WindowDc w(preview);
  if (!w.dc) return;
  // The bands are cleared for every unit, so the labels of the last one go with their ticks.
  FillWhite(w.dc, topBand);
  FillWhite(w.dc, leftBand);
  RulerLayout ruler;
  if (!BuildRuler(gSettings.unit, &ruler)) return;
  const RECT& f = gPreviewPane.frameRect;
  const int saved = SaveDC(w.dc);
  SetMapMode(w.dc, MM_ANISOTROPIC);
  SetWindowOrgEx(w.dc, 0, 0, nullptr);
  SetWindowExtEx(w.dc, ruler.windowWidth, ruler.windowHeight, nullptr);
  SetViewportOrgEx(w.dc, f.left - 1, f.top - 1, nullptr);
  SetViewportExtEx(w.dc, f.right - f.left - 1, f.bottom - f.top - 1, nullptr);
  SetROP2(w.dc, R2_COPYPEN);
  SelectObject(w.dc, GetStockObject(BLACK_PEN));
  SelectObject(w.dc, GetStockObject(NULL_BRUSH));
  for (size_t i = 0; i < ruler.tickCount; ++i) {
    const RulerTick& t = ruler.ticks[i];
    MoveToEx(w.dc, t.x0, t.y0, nullptr);
    LineTo(w.dc, t.x1, t.y1);
  }
  // The labels are placed in the ruler's units but drawn in pixels, so the dialog's font keeps
  // its shape however the frame stretches the ruler.
  POINT at[std::size(RulerLayout{}.labels)];
  for (size_t i = 0; i < ruler.labelCount; ++i) at[i] = {ruler.labels[i].x, ruler.labels[i].y};
  LPtoDP(w.dc, at, int(ruler.labelCount));
  SetMapMode(w.dc, MM_TEXT);
  SetViewportOrgEx(w.dc, 0, 0, nullptr);
  SetWindowOrgEx(w.dc, 0, 0, nullptr);
  if (HFONT font = reinterpret_cast<HFONT>(SendMessageA(preview, WM_GETFONT, 0, 0))) SelectObject(w.dc, font);
  SetBkMode(w.dc, TRANSPARENT);
  SetTextColor(w.dc, RGB(0, 0, 0));
  // Nothing reaches past the two bands, whatever the font's size.
  HRGN bands = CreateRectRgnIndirect(&topBand);
  if (HRGN left = CreateRectRgnIndirect(&leftBand)) {
    if (bands) CombineRgn(bands, bands, left, RGN_OR);
    DeleteObject(left);
  }
  if (bands) {
    SelectClipRgn(w.dc, bands);
    DeleteObject(bands);
  }
  for (size_t i = 0; i < ruler.labelCount; ++i) {
    char text[4];
    const int v = ruler.labels[i].value;
    text[0] = char(v >= 10 ? '0' + v / 10 % 10 : '0' + v);
    text[1] = char('0' + v % 10);
    const int n = v >= 10 ? 2 : 1;
    SIZE extent{0, 0};
    GetTextExtentPoint32A(w.dc, text, n, &extent);
    // Each label stays whole in its ruler's band: a place the table gives above or left of the
    // white area moves in.
    const POINT p = InsideBand(at[i], extent, ruler.labels[i].side ? leftBand : topBand);
    TextOutA(w.dc, p.x, p.y, text, n);
  }
  RestoreDC(w.dc, saved);
}

void PaintPreview(HWND preview) {
  // The white area and the frame are static controls drawn after their parent: they paint
  // now, so that the rulers and the image drawn over them stay.
  for (int id : {IDC_PREVIEW_AREA, IDC_PREVIEW_FRAME})
    if (HWND c = GetDlgItem(preview, id)) UpdateWindow(c);
  PAINTSTRUCT paint;
  BeginPaint(preview, &paint);
  RECT meet;
  const bool touched = IntersectRect(&meet, &paint.rcPaint, &gPreviewPane.areaRect) != 0;
  EndPaint(preview, &paint);
  if (!touched || !DeviceFound()) return;
  {
    WindowDc w(preview);
    if (w.dc) FillWhite(w.dc, gPreviewPane.areaRect);
  }
  DrawRulers();
  UpdateSizeReadout();
  RedrawPreviewImage();
}

bool PreviewPaletteMessage(HWND window, UINT message, WPARAM wParam) {
  HWND preview = gDialogs.preview;
  if (!preview || !IsWindowVisible(preview) || !DeviceFound()) return false;
  if (message == WM_PALETTECHANGED) {
    // Our own realisation (the picture is painted through the frame's DC) is no change to
    // answer; every other one may have taken the picture's colours.
    HWND from = reinterpret_cast<HWND>(wParam);
    if (window != preview || from == preview || IsChild(preview, from)) return false;
    if (!RealizeThumbnailPalette(preview)) return false;
    RedrawPreviewImage();
    return true;
  }
  const int mapped = RealizeThumbnailPalette(preview);
  if (mapped > 0) RedrawPreviewImage();
  return mapped > 0;
}

bool PreviewPaneCommand(HWND preview, int id, int code) {
  switch (id) {
    case IDC_PREVIEW_PRESCAN:
      if (code == BN_CLICKED) PrescanButton(preview);
      return true;
    case IDC_PREVIEW_CLEAR:
      if (code == BN_CLICKED) ClearButton(preview);
      return true;
    case IDC_PREVIEW_HELP:
      if (code == BN_CLICKED) HelpButton(preview);
      return true;
    case IDC_PREVIEW_UNIT:
      if (code == CBN_SELCHANGE) UnitChosen(preview);
      return true;
    default:
      return false;
  }
}

}  // namespace hv
