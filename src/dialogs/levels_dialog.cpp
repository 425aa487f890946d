// The Levels dialog. It edits level set 0, the working copy of the current kind's master set,
// and copies it into the master before each refresh and at OK. A typed black or white point
// reaches the set only once it is in range (or pending), so a build never sees an empty range.
#include "dialogs/levels_dialog.h"

#include <cstdio>
#include <cstring>

#include "adjust/levels_edit.h"
#include "adjust/thumbnails.h"
#include "resources/resource.h"
#include "settings/environment.h"
#include "settings/hundredths.h"
#include "settings/settings_store.h"
#include "dialogs/tone_tool_parts.h"
#include "dialogs/tool_dialog.h"

namespace hv {

// Edits black point, white point and gamma through number boxes and draggable triangles that share
// one level set. Typed text is filtered, possibly held back as pending, checked against the set's
// bounds and then stored; a drag changes the set directly and rewrites the affected boxes. Both
// paths redraw and mark the tool dirty, and the working set reaches the master through the hook
// before a refresh. The view holds the layout, histogram, drag state and gamma triangle offset, so
// Init has to lay out and load the set before it fills the boxes.
LevelsView gLevelsView;

namespace {

// Indexed by field number: FieldOf turns a control id back into that index, and the change mask in
// MouseMoved uses it as the bit position.
constexpr int kBoxes[kLevelsFieldCount] = {IDC_LEVELS_IN_BLACK, IDC_LEVELS_GAMMA, IDC_LEVELS_IN_WHITE,
                                           IDC_LEVELS_OUT_BLACK, IDC_LEVELS_OUT_WHITE};
constexpr int kLevelsWidth = 256;  // a pixel a level
constexpr int kTriangleSize = 8;

struct LevelsSaved {
  LevelSet sets[4], gray, colour;
  int32_t triangles[4];
};

struct LevelsDialog {
  LevelsSaved saved;
  int32_t savedChannel;
  int validating;  // field being checked
  int forcing;     // a pending box being checked on the way to another control
  int lastX;       // pointer x at the previous drag message
};
LevelsDialog gLevels;

LevelSet& Set() { return gAdjust.levels[0]; }

int FieldOf(int id) {
  for (int f = 0; f < kLevelsFieldCount; ++f)
    if (kBoxes[f] == id) return f;
  return -1;
}

void CopyToMaster() {
  if (CurrentImageKind() == kKindColour) gAdjust.levelsColourMaster = Set();
  else gAdjust.levelsGrayMaster = Set();
}

void WriteBox(HWND dialog, int field) {
  LevelSet& s = Set();
  // The clamp works on the set itself, not just on the text shown, so writing a box also corrects
  // a stored value that is out of bounds.
  const int32_t v = ClampLevelsField(s, field);
  if (field == kLevelsGamma) {
    char text[16];
    FormatHundredths(text, sizeof text, v);
    SetDlgItemTextA(dialog, kBoxes[field], text);
  } else {
    WriteNumberBox(dialog, kBoxes[field], v);
  }
}

void WriteAllBoxes(HWND dialog) {
  for (int f = 0; f < kLevelsFieldCount; ++f) WriteBox(dialog, f);
}

void PlaceGammaTriangle() {
  // The offset depends on the distance between black and white as well as on gamma, so it has to
  // be recomputed when any of the three is typed.
  gLevelsView.gammaOffset = GammaTriangleOffset(Set().inWhite - Set().inBlack, Set().gamma);
}

// ---- Drawing ------------------------------------------------------------------------------------

COLORREF ChannelColour(int channel, int level) {
  switch (channel) {
    case 1: return RGB(level, 0, 0);
    case 2: return RGB(0, level, 0);
    case 3: return RGB(0, 0, level);
    default: return RGB(level, level, level);
  }
}

RECT TriangleRect(int triangle) {
  const LevelsView& v = gLevelsView;
  // The bitmap is 8 pixels wide and starts 3 to the left of its position: a LevelsTriangleX of 0
  // covers columns originX - 3 to originX + 4.
  const int32_t x = v.originX + LevelsTriangleX(Set(), triangle, v.gammaOffset) - 3;
  // The output triangles hang under the output bar, the input ones under the histogram, each
  // starting on the row just below.
  const int32_t y = (triangle == kTriangleOutWhite || triangle == kTriangleOutBlack ? v.barBottom : v.bottom) + 1;
  return {x, y, x + kTriangleSize, y + kTriangleSize};
}

void DrawLevels(HWND dialog, HDC dc) {
  const LevelsView& v = gLevelsView;
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  const RECT area = {v.originX, v.top, v.originX + 256, v.bottom + 1};
  FillRect(dc, &area, white);
  // Clears the previous triangles before the new ones are drawn. It spans columns originX - 4 to
  // originX + 260, while a triangle at position 255 reaches only originX + 259.
  const RECT inStrip = {v.originX - 4, v.bottom + 1, v.originX + 261, v.bottom + 1 + kTriangleSize + 1};
  FillRect(dc, &inStrip, white);
  const RECT outStrip = {v.originX - 4, v.barBottom + 1, v.originX + 261, v.barBottom + 1 + kTriangleSize + 1};
  FillRect(dc, &outStrip, white);

  const uint32_t* bins = v.histogram.master;
  if (v.channel == 1) bins = v.histogram.red;
  if (v.channel == 2) bins = v.histogram.green;
  if (v.channel == 3) bins = v.histogram.blue;
  // Without counted pixels the loop below does not run and the histogram area stays white.
  const bool counted = v.histogram.rowsCounted && v.histogram.pixels;
  {
    GdiObject pen(CreatePen(PS_SOLID, 1, ChannelColour(v.channel, v.channel ? 255 : 0)));
    SelectGuard p(dc, pen.object);
    for (int i = 0; i < 256 && counted; ++i) {
      int32_t y = HistogramBinY(bins[i], v.histogram, v.top, v.bottom);
      // A bin whose top is at the base line gets no line at all.
      if (y >= v.bottom) continue;
      // LineTo leaves out its end point, so ending at v.top - 1 lets the tallest bins fill row
      // v.top without passing it.
      if (y < v.top - 1) y = v.top - 1;
      MoveToEx(dc, v.originX + i, v.bottom, nullptr);
      LineTo(dc, v.originX + i, y);
    }
  }
  // Output bar: outline, then the ramp on every row but the first and last.
  {
    GdiObject pen(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    SelectGuard p(dc, pen.object);
    SelectGuard b(dc, GetStockObject(NULL_BRUSH));
    // The right and bottom arguments are exclusive, so the outline sits on columns originX - 1 and
    // originX + 256, leaving 256 columns inside for the ramp.
    Rectangle(dc, v.originX - 1, v.barTop, v.originX + 257, v.barBottom + 1);
  }
  for (int i = 0; i < 256; ++i) {
    GdiObject pen(CreatePen(PS_SOLID, 1, ChannelColour(v.channel, i)));
    SelectGuard p(dc, pen.object);
    MoveToEx(dc, v.originX + i, v.barTop + 1, nullptr);
    LineTo(dc, v.originX + i, v.barBottom);
  }
  // Indexed by triangle number, so the order has to match the numbering that TriangleRect and
  // HitTriangle use.
  const int bitmaps[kLevelsTriangleCount] = {IDB_TRIANGLE_WHITE, IDB_TRIANGLE_GRAY, IDB_TRIANGLE_BLACK,
                                             IDB_TRIANGLE_WHITE, IDB_TRIANGLE_BLACK};
  for (int t = 0; t < kLevelsTriangleCount; ++t) {
    const RECT r = TriangleRect(t);
    DrawSmallBitmap(dc, bitmaps[t], r.left, r.top);
  }
  (void)dialog;
}

void Redraw(HWND dialog) {
  WindowDc dc(dialog);
  if (dc.dc) DrawLevels(dialog, dc.dc);
}

// ---- Edit boxes -----------------------------------------------------------------------------------

void ClampAndShow() {
  // Relies on Accept having set validating to the field that failed.
  WriteBox(gLevelsView.dialog, gLevels.validating);
}

void GammaBounds(char* out, size_t size) {
  char low[16], high[16];
  FormatHundredths(low, sizeof low, kLevelsGammaLow);
  FormatHundredths(high, sizeof high, kLevelsGammaHigh);
  snprintf(out, size, "[%s, %s]", low, high);
}

void Warn(HWND dialog, int field) {
  HWND edit = GetDlgItem(dialog, kBoxes[field]);
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  (void)dialog;
}

// The box's text as a value; 0 with *bad set when the text had a character that is not allowed.
int32_t ReadField(HWND dialog, int field, int* present, int* bad) {
  *present = ReadNumberBox(dialog, kBoxes[field]);
  *bad = 0;
  // An empty box is reported through *present, since the 0 returned here could also be a typed
  // value.
  if (!*present) return 0;
  if (!FilterLevelsText(gThumbnails.numberText, field, LocaleDecimalSeparator())) {
    MessageBeep(MB_OK);
    HWND edit = GetDlgItem(dialog, kBoxes[field]);
    // Setting the text makes the edit control send EN_CHANGE, so the filtered text can be
    // processed by a nested BoxChanged while this call still reports the entry as bad.
    SetWindowTextA(edit, gThumbnails.numberText);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    *bad = 1;
    return 0;
  }
  if (field == kLevelsGamma) {
    char text[sizeof gThumbnails.numberText];
    // Parsing a copy leaves numberText as it was for BoxChanged, which passes it on to
    // LevelsEntryDeferred.
    memcpy(text, gThumbnails.numberText, sizeof text);
    const int v = ParseHundredths(text);
    // Unreadable text becomes 0, the gamma value that ValidateAll answers with a warning without
    // bounds.
    return v == kHundredthsBad ? 0 : v;
  }
  return CheckNumberField(gThumbnails.numberText, 0, 255).value;
}

// Validates a value for field against the set; the warning, the clamp and the focus on failure.
int Accept(HWND dialog, int field, int32_t value) {
  LevelSet& s = Set();
  // Read before the set changes, so the warning quotes the limits the entry was checked against.
  // If they are 0 and 198, a typed 250 is stored as 198 and the warning shows [0, 198].
  const LevelBounds b = LevelsFieldBounds(s, field);
  gLevels.validating = field;
  if (value >= b.low && value <= b.high) {
    LevelsFieldValue(s, field) = value;
    return 1;
  }
  // The set takes the nearest bound at once: no build, not even one run by the warning's own
  // message loop, sees a black point on or above its white point.
  LevelsFieldValue(s, field) = value;
  ClampLevelsField(s, field);
  if (field == kLevelsGamma) {
    char bounds[48];
    GammaBounds(bounds, sizeof bounds);
    ShowNumberWarning(dialog, kBoxes[field], bounds);
  } else {
    char bounds[48];
    snprintf(bounds, sizeof bounds, "[%d, %d]", int(b.low), int(b.high));
    ShowNumberWarning(dialog, kBoxes[field], bounds);
  }
  // Only now is the box rewritten, after the warning, so the user sees the rejected entry replaced
  // by the clamped value.
  ClampAndShow();
  Warn(dialog, field);
  return 0;
}

void BoxChanged(HWND dialog, int field, int force) {
  int present, bad;
  const int32_t value = ReadField(dialog, field, &present, &bad);
  // Empty or rejected text leaves the set as it was, so the user can clear a box and type a new
  // number.
  if (!present || bad) return;
  // A deferred entry is only remembered. It is checked when another box changes or at final
  // validation, so the user is not warned halfway through a number.
  if (!force && LevelsEntryDeferred(field, gThumbnails.numberText, value, Set())) {
    gLevelsView.pendingBox = kBoxes[field];
    return;
  }
  if (gLevelsView.pendingBox == kBoxes[field]) gLevelsView.pendingBox = 0;
  if (!Accept(dialog, field, value)) return;
  // The output points have no part in the gamma triangle's position, so they skip this.
  if (field == kLevelsInBlack || field == kLevelsInWhite || field == kLevelsGamma) PlaceGammaTriangle();
  Redraw(dialog);
  MarkToolDirty();
}

// A pending box is checked before any other control is handled.
void SettlePending(HWND dialog, int except) {
  const int pending = gLevelsView.pendingBox;
  // The forcing test stops recursion: BoxChanged may rewrite boxes or show a warning, and the
  // notifications from that come back through Message.
  if (!pending || pending == except || gLevels.forcing) return;
  gLevels.forcing = 1;
  // Cleared before the check, so a nested notification does not find the same box still pending.
  gLevelsView.pendingBox = 0;
  BoxChanged(dialog, FieldOf(pending), 1);
  gLevels.forcing = 0;
}

int ValidateAll(HWND dialog) {
  // Checking stops at the first failure, which keeps the focus and selection on that box.
  const int order[] = {kLevelsInBlack, kLevelsGamma, kLevelsInWhite, kLevelsOutBlack, kLevelsOutWhite};
  for (int field : order) {
    int present, bad;
    const int32_t value = ReadField(dialog, field, &present, &bad);
    if (bad) return 0;
    // An empty black point, or a gamma that is empty, unreadable or zero, gets the warning without
    // bounds and no clamping.
    const bool plain = (!present && (field == kLevelsInBlack || field == kLevelsOutBlack)) ||
                       (field == kLevelsGamma && value == 0);
    if (plain) {
      ShowNumberWarning(dialog, kBoxes[field], nullptr);
      Warn(dialog, field);
      return 0;
    }
    // Only the white points can still be empty here; the set keeps its current value for them.
    if (!present) continue;
    if (!Accept(dialog, field, value)) return 0;
  }
  gLevelsView.pendingBox = 0;
  return 1;
}

// ---- Mouse --------------------------------------------------------------------------------------------

int HitTriangle(int x, int y) {
  // Where triangles overlap, the one with the lowest number is taken.
  for (int t = 0; t < kLevelsTriangleCount; ++t) {
    const RECT r = TriangleRect(t);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return t;
  }
  return -1;
}

void ConfineToStrip(HWND dialog, int triangle) {
  const LevelsView& v = gLevelsView;
  const int32_t anchor = triangle == kTriangleOutWhite || triangle == kTriangleOutBlack ? v.barBottom : v.bottom;
  // Covers rows anchor + 1 to anchor + 8, the same eight rows that TriangleRect gives the
  // triangles.
  RECT r = {v.originX - 3, anchor + 1, v.originX + 260, anchor + 9};
  // The two corners are converted together to screen coordinates, which ClipCursor expects.
  MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&r), 2);
  gLevelsView.clip = r;
  ClipCursor(&r);
}

void EndDrag() {
  // Does not release the capture; that is left to the button up handler. Running it twice for one
  // drag has no further effect.
  gLevelsView.dragged = -1;
  ClipCursor(nullptr);
}

void MouseMoved(HWND dialog, int x) {
  KeepConfined(gLevelsView.clip);
  const int dx = x - gLevels.lastX;
  // Moves on even when no value changed; the distance of this step has already been handed to
  // MoveLevelsTriangle.
  gLevels.lastX = x;
  const int changed = MoveLevelsTriangle(Set(), gLevelsView.dragged, dx, &gLevelsView.gammaOffset);
  if (!changed) return;
  // Each set bit names a field whose box must be rewritten: a mask of 5 rewrites boxes 0 and 2.
  for (int f = 0; f < kLevelsFieldCount; ++f)
    if (changed & (1 << f)) WriteBox(dialog, f);
  Redraw(dialog);
  MarkToolDirty();
}

// ---- Life ------------------------------------------------------------------------------------------

void BuildHistogram() {
  // Cleared first, so without a prescan file the counts are zero and DrawLevels shows an empty
  // histogram.
  memset(&gLevelsView.histogram, 0, sizeof gLevelsView.histogram);
  ToneLut lut, scratch;
  BuildToneLut(gAdjust, CurrentImageKind(), kToolLevels, scratch, lut);
  PrescanFile file{};
  if (!ReadPrescanFile(&file)) return;
  CountLevelsHistogram({file.data, file.bytes}, lut, CurrentImageKind(), &gLevelsView.histogram);
  FreePrescanFile(&file);
}

void Layout(HWND dialog) {
  // The histogram and the output bar are a pixel a level wide, centred in the frame; their tops
  // and heights are their anchors' template rectangles in this dialog's own font and DPI.
  const RECT frame = ControlRect(dialog, IDC_LEVELS_FRAME);
  const RECT histogram = ControlRect(dialog, IDC_LEVELS_HISTOGRAM);
  const RECT bar = ControlRect(dialog, IDC_LEVELS_OUTPUT_BAR);
  LevelsView& v = gLevelsView;
  // A frame from 10 to 310 is 300 wide, so the origin is 10 + (300 - 256) / 2 = 32.
  v.originX = frame.left + (frame.right - frame.left - kLevelsWidth) / 2;
  v.top = histogram.top;
  // The last row inside the control, not the exclusive edge; the drawing code and TriangleRect
  // count from it.
  v.bottom = histogram.bottom - 1;
  PlaceControl(dialog, IDC_LEVELS_HISTOGRAM, v.originX, v.top, kLevelsWidth, histogram.bottom - histogram.top);
  v.barTop = bar.top;
  v.barBottom = bar.bottom - 1;
  PlaceControl(dialog, IDC_LEVELS_OUTPUT_BAR, v.originX, v.barTop, kLevelsWidth, bar.bottom - bar.top);
}

void Save() {
  for (int c = 0; c < 4; ++c) {
    gLevels.saved.sets[c] = gAdjust.levels[c];
    gLevels.saved.triangles[c] = gAdjust.levelsTriangle[c];
  }
  gLevels.saved.gray = gAdjust.levelsGrayMaster;
  gLevels.saved.colour = gAdjust.levelsColourMaster;
}

void Restore() {
  // Frees the cursor first, so that a cancel in the middle of a drag does not leave it confined.
  EndDrag();
  for (int c = 0; c < 4; ++c) {
    gAdjust.levels[c] = gLevels.saved.sets[c];
    gAdjust.levelsTriangle[c] = gLevels.saved.triangles[c];
  }
  gAdjust.levelsGrayMaster = gLevels.saved.gray;
  gAdjust.levelsColourMaster = gLevels.saved.colour;
  gLevelsView.channel = gLevels.savedChannel;
  gLevelsView.dialog = nullptr;
}

void Defaults() {
  // Colour images have a master and three channel sets to reset; for other kinds only the working
  // set is touched.
  const int sets = CurrentImageKind() == kKindColour ? 4 : 1;
  for (int c = 0; c < sets; ++c) gAdjust.levels[c] = kDefaultLevelSet;
  // Has to follow the reset, because the offset is computed from the set's new values.
  PlaceGammaTriangle();
  gLevelsView.channel = 0;
  gLevelsView.pendingBox = 0;
}

// After Default: the boxes rewritten and the triangles drawn where the defaults put them.
void Changed(HWND dialog) {
  WriteAllBoxes(dialog);
  Redraw(dialog);
}

void Accepted() {
  EndDrag();
  CopyToMaster();
  // Uses the channel being edited as index, so it must run before the next line replaces that
  // channel.
  gAdjust.levelsTriangle[gLevelsView.channel] = gLevelsView.gammaOffset;
  gLevelsView.channel = gLevels.savedChannel;
  gLevelsView.dialog = nullptr;
}

int Validate(HWND dialog) { return ValidateAll(dialog); }

void Paint(HWND dialog) { Redraw(dialog); }

void Init(HWND dialog) {
  gLevelsView = {};
  gLevelsView.dialog = dialog;
  // Zero is a valid triangle number, so the cleared view still needs -1 to mean that nothing is
  // dragged.
  gLevelsView.dragged = -1;
  gLevels.forcing = 0;
  Layout(dialog);
  gLevels.savedChannel = gLevelsView.channel;
  if (CurrentImageKind() == kKindColour) {
    gAdjust.levels[0] = gAdjust.levelsColourMaster;
  } else {
    gAdjust.levels[0] = gAdjust.levelsGrayMaster;
    gLevelsView.channel = 0;
  }
  // Master values may be out of bounds; clamping comes before the triangle and the boxes are
  // derived from them.
  ClampLevelSet(gAdjust.levels[0]);
  PlaceGammaTriangle();
  BuildHistogram();
  WriteAllBoxes(dialog);
}

INT_PTR Message(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  switch (message) {
    case WM_LBUTTONDOWN: {
      *handled = true;
      const int t = HitTriangle(short(LOWORD(lParam)), short(HIWORD(lParam)));
      // A click beside the triangles is used up without starting a drag or taking the capture.
      if (t < 0) return TRUE;
      gLevelsView.dragged = t;
      gLevels.lastX = short(LOWORD(lParam));
      SetCapture(dialog);
      ConfineToStrip(dialog, t);
      return TRUE;
    }
    case WM_MOUSEMOVE:
      *handled = true;
      if (gLevelsView.dragged >= 0) MouseMoved(dialog, short(LOWORD(lParam)));
      return TRUE;
    case WM_LBUTTONUP:
      *handled = true;
      // Releasing the capture sends WM_CAPTURECHANGED, which already ends the drag; the call below
      // then repeats it without effect.
      if (gLevelsView.dragged >= 0 && GetCapture() == dialog) ReleaseCapture();
      EndDrag();
      return TRUE;
    case WM_CAPTURECHANGED:
      *handled = true;
      EndDrag();
      return TRUE;
    case WM_COMMAND: {
      const int field = FieldOf(LOWORD(wParam));
      // Commands from controls other than the five boxes are reported as not handled.
      if (field < 0) return FALSE;
      *handled = true;
      if (HIWORD(wParam) != EN_CHANGE) return TRUE;
      // The box left pending is settled first, so this box is checked against bounds that already
      // include that value.
      SettlePending(dialog, LOWORD(wParam));
      // While SettlePending runs, forcing is 1, so a nested change notification is checked at once
      // and not deferred again.
      BoxChanged(dialog, field, gLevels.forcing);
      return TRUE;
    }
  }
  return FALSE;
}

constexpr ToolLabel kLabels[] = {{IDC_LEVELS_INPUT_LABEL, IDS_LEVELS_INPUT}, {IDC_LEVELS_OUTPUT_LABEL, IDS_LEVELS_OUTPUT}};

// The field list is empty because the boxes depend on each other's values and are read, checked
// and deferred by the code above.
constexpr ToolHooks kLevels = {
    .tool = kToolLevels,
    .title = IDS_LEVELS_TITLE,
    .labels = kLabels,
    .fields = {},
    .toneTables = true,
    .save = Save,
    .restore = Restore,
    .defaults = Defaults,
    .init = Init,
    .fieldActive = nullptr,
    .changed = Changed,
    .beforeRefresh = CopyToMaster,
    .accepted = Accepted,
    .paint = Paint,
    .message = Message,
    .validate = Validate,
};

}  // namespace
}  // namespace hv

extern "C" INT_PTR CALLBACK Level(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return hv::ToolDialogProc(hv::kLevels, dialog, message, wParam, lParam);
}
