// Layout conversions and the document a frame names.
#include "twain/layout_math.h"

#include <algorithm>
#include <cmath>

#include "settings/paper_table.h"

namespace hv {

namespace {

constexpr double kFixOne = 65536.0;
constexpr double kCmPerInch = 2.54;

TW_FIX32 SplitFix32(int64_t n) {
  TW_FIX32 f;
  f.Whole = TW_INT16(uint16_t(uint64_t(n) >> 16));
  f.Frac = TW_UINT16(uint64_t(n) & 0xFFFF);
  return f;
}

double Fix32Value(TW_FIX32 f) { return double(f.Whole) + double(f.Frac) / kFixOne; }

struct LayoutPaper {
  int32_t width, length;  // the size a frame is compared with
  int32_t row;            // the PaperSizeTable row it names
};

// In the order they are tried. 776 x 1075 is the 197 x 273 mm form of 16K.
constexpr LayoutPaper kLayoutPapers[] = {
    {550, 850, 16},   // Invoice SEF
    {587, 827, 4},    // A5 SEF
    {717, 1012, 3},   // B5 SEF
    {776, 1075, 20},  // 16K SEF
    {827, 1170, 2},   // A4 SEF
    {827, 1300, 5},   // FLS 8 1/4 * 13 in
    {850, 1100, 15},  // Letter SEF
    {850, 1400, 14},  // Legal SEF
};

bool Near(int32_t a, int32_t b) { return a - b <= kPaperMatchSlack && b - a <= kPaperMatchSlack; }

}  // namespace

TW_FIX32 HundredthsToFix32(int32_t v, int32_t unit, double offset, uint16_t opticalResolution) {
  // The quotient is taken in single precision first, as the reported numbers have always been.
  double inches = double(float(v) / 100.0f) + offset;
  switch (unit) {
    case kUnitPixels: {
      TW_FIX32 f;
      f.Whole = TW_INT16(int32_t(std::trunc(inches)) * int32_t(opticalResolution));
      f.Frac = 0;
      return f;
    }
    case kUnitCentimetres: return SplitFix32(int64_t(std::trunc(inches * kCmPerInch * kFixOne + 0.5)));
    default: return SplitFix32(int64_t(std::trunc(inches * kFixOne + 0.5)));
  }
}

int32_t Fix32ToHundredths(TW_FIX32 f, int32_t unit, uint16_t resolution) {
  switch (unit) {
    case kUnitPixels:
      if (resolution == 0) return 0xFFFF;
      return int32_t(f.Whole) * 100 / resolution;
    // A TW_FIX32 lies within +-32768, so its hundredths fit 32 bits.
    case kUnitCentimetres: return int32_t(std::trunc(Fix32Value(f) / kCmPerInch * 100.0));
    default: return int32_t(std::trunc(Fix32Value(f) * 100.0));
  }
}

TW_FRAME AreaToFrame(const LayoutArea& a, bool zeroOrigin, int32_t unit,
                     uint16_t opticalResolution) {
  TW_FRAME f = {};
  if (!zeroOrigin) {
    f.Left = HundredthsToFix32(a.left, unit, kLayoutOffsetX, opticalResolution);
    f.Top = HundredthsToFix32(a.top, unit, kLayoutOffsetY, opticalResolution);
  }
  f.Right = HundredthsToFix32(a.right, unit, kLayoutOffsetX, opticalResolution);
  f.Bottom = HundredthsToFix32(a.bottom, unit, kLayoutOffsetY, opticalResolution);
  return f;
}

LayoutArea FrameToArea(const TW_FRAME& f, int32_t unit, uint16_t xResolution,
                       uint16_t yResolution) {
  return {Fix32ToHundredths(f.Left, unit, xResolution), Fix32ToHundredths(f.Top, unit, yResolution),
          Fix32ToHundredths(f.Right, unit, xResolution),
          Fix32ToHundredths(f.Bottom, unit, yResolution)};
}

int ClipLayoutArea(LayoutArea* a, int32_t maxWidth, int32_t maxLength) {
  const LayoutArea cut = {std::max(a->left, 0), std::max(a->top, 0), std::min(a->right, maxWidth),
                          std::min(a->bottom, maxLength)};
  if (cut.left >= cut.right || cut.top >= cut.bottom) return kFrameRefused;
  const bool same = cut.left == a->left && cut.top == a->top && cut.right == a->right &&
                    cut.bottom == a->bottom;
  *a = cut;
  return same ? kFrameOnGlass : kFrameClipped;
}

int32_t MatchLayoutPaper(int32_t width, int32_t length) {
  for (const LayoutPaper& p : kLayoutPapers)
    if (Near(width, p.width) && Near(length, p.length)) return p.row;
  return kPaperCustom;
}

int ApplyLayoutFrame(ScanSettings& s, const TW_FRAME& frame, int32_t maxWidth, int32_t maxLength) {
  if (s.unit == kUnitPixels && (s.xResolution == 0 || s.yResolution == 0)) return kFrameRefused;
  LayoutArea a = FrameToArea(frame, s.unit, s.xResolution, s.yResolution);
  // An empty or inside-out frame names no area, however much of it the glass would cut away.
  if (a.left >= a.right || a.top >= a.bottom) return kFrameRefused;
  int fit = ClipLayoutArea(&a, maxWidth, maxLength);
  if (fit == kFrameRefused) return fit;
  int32_t row = MatchLayoutPaper(a.right - a.left, a.bottom - a.top);
  if (row < kFirstAreaPaperRow) {
    // The device scans this document from the glass corner whatever the area says, so the
    // frame is that document only where the device puts it; the area then says so exactly.
    if (a.left <= kPaperMatchSlack && a.top <= kPaperMatchSlack) {
      const PaperSize& p = PaperSizeRow(row);
      const LayoutArea page = {0, 0, p.widthHundredths, p.lengthHundredths};
      const bool moved = page.left != a.left || page.top != a.top || page.right != a.right ||
                         page.bottom != a.bottom;
      if (moved && fit == kFrameOnGlass) fit = kFrameSnapped;
      a = page;
    } else {
      row = kPaperCustom;
    }
  }
  s.areaLeft = a.left;
  s.areaTop = a.top;
  s.areaRight = a.right;
  s.areaBottom = a.bottom;
  s.areaWidth = a.right - a.left;
  s.areaLength = a.bottom - a.top;
  s.paperSize = row;
  s.paperCode = PaperSizeRow(row).paperCode;
  return fit;
}

}  // namespace hv
