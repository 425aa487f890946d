// The size readout and the ruler tables of the preview pane.
#include "dialogs/preview_readout.h"

#include <cmath>
#include <cstdio>

#include "settings/hundredths.h"
#include "settings/paper_table.h"

namespace hv {

namespace {

// Bytes one pixel takes in the size estimate: 3 for mode 0, an eighth for modes 2 and 3 (eight
// pixels to a byte), and 1 for mode 1 and for an index out of range.
double ModeFactor(int32_t scanModeIndex) {
  if (scanModeIndex == 0) return 3.0;
  if (scanModeIndex == 2 || scanModeIndex == 3) return 0.125;
  return 1.0;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Writes a value counted in hundredths. It is held to the int32 range before narrowing, so a huge
// value ends at the limit instead of wrapping. The buffer must hold kReadoutTextSize characters.
void Hundredths(char* out, int64_t value, char separator) {
  const int v = int(value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value);
  FormatHundredths(out, kReadoutTextSize, v, separator);
}

void Decimal(char* out, int64_t value) { snprintf(out, kReadoutTextSize, "%lld", static_cast<long long>(value)); }

}  // namespace

void ComputeReadout(const ReadoutInput& in, Readout* out) {
  *out = Readout{};
  // Settings read from a file are clamped so no product can overflow.
  const int32_t xDpi = Clamp(in.xResolution, 0, 1200), yDpi = Clamp(in.yResolution, 0, 1200);
  // Negative sizes become 0 and the upper limit is 1000 inches.
  const int32_t width = Clamp(in.areaWidth, 0, 100000), length = Clamp(in.areaLength, 0, 100000);
  const double factor = ModeFactor(in.scanModeIndex);

  // What the scan delivers: the area goes to the device in 1/600 inch, which gives whole pixels.
  const int32_t wPx = DeliveredPixels(DeviceUnitsOfHundredths(width), xDpi);
  const int32_t hPx = DeliveredPixels(DeviceUnitsOfHundredths(length), yDpi);
  // The product is formed in double: 1000 inches at 1200 dpi is 1.2 million pixels a side, whose
  // square does not fit in int32.
  double bytes = wPx >= 1 && hPx >= 1 ? double(wPx) * double(hPx) * factor : 0.0;

  // The range test also guards the table index below; a row outside the table is shown as a custom
  // area.
  const bool standard = in.paperSize >= 0 && in.paperSize < kPaperSizeCount && in.paperSize != kPaperSizeCustom;
  // The sizes the job scans as their table page; the others scan the area laid for them.
  const bool tablePage = standard && in.paperSize < kFirstAreaPaperRow;
  if (!standard) {
    out->widthPixels = wPx;
    out->heightPixels = hPx;
    switch (in.unit) {
      case kUnitCentimetre:
        // Hundredths of an inch to hundredths of a centimetre, cut and not rounded: 850 gives
        // 2159, shown as 21.59.
        Hundredths(out->width, int64_t(width) * 254 / 100, in.separator);
        Hundredths(out->height, int64_t(length) * 254 / 100, in.separator);
        break;
      case kUnitPixel:
        Decimal(out->width, wPx);
        Decimal(out->height, hPx);
        break;
      default:
        Hundredths(out->width, width, in.separator);
        Hundredths(out->height, length, in.separator);
        break;
    }
    // The casts drop the fraction, and the larger unit starts above 100 of it: 100000 bytes stay
    // in B, while 150000 show as 146 KB.
    if (bytes > 104857600.0) snprintf(out->size, kReadoutTextSize, "%lld MB", static_cast<long long>(bytes / 1048576.0));
    else if (bytes > 102400.0) snprintf(out->size, kReadoutTextSize, "%lld KB", static_cast<long long>(bytes / 1024.0));
    else snprintf(out->size, kReadoutTextSize, "%lld B", static_cast<long long>(bytes));
  } else {
    const PaperSize& p = PaperSizeTable[size_t(in.paperSize)];
    out->widthPixels = tablePage ? DeliveredPixels(uint32_t(p.widthPixels), xDpi) : wPx;
    out->heightPixels = tablePage ? DeliveredPixels(uint32_t(p.lengthPixels), yDpi) : hPx;
    switch (in.unit) {
      case kUnitCentimetre:
        // A tenth of a millimetre is a hundredth of a centimetre, so the table value needs no
        // conversion: 2100 is 21.00 cm.
        Hundredths(out->width, p.widthTenthMm, in.separator);
        Hundredths(out->height, p.lengthTenthMm, in.separator);
        break;
      case kUnitPixel:
        Decimal(out->width, out->widthPixels);
        Decimal(out->height, out->heightPixels);
        break;
      default:
        Hundredths(out->width, p.widthHundredths, in.separator);
        Hundredths(out->height, p.lengthHundredths, in.separator);
        break;
    }
    // Replaces the estimate made from the area, since a table page can have other pixel counts.
    bytes = double(out->heightPixels) * double(out->widthPixels) * factor;
    char number[kReadoutTextSize];
    if (bytes > 1048576.0) {
      // Scaling by 100 before the cut keeps two decimals: 2550 x 3300 pixels in mode 0 are
      // 25245000 bytes, which gives 2407, shown as 24.07 MB.
      Hundredths(number, int64_t(std::trunc(bytes / 1048576.0 * 100.0)), in.separator);
      snprintf(out->size, kReadoutTextSize, "%s MB", number);
    } else if (bytes > 1024.0) {
      Hundredths(number, int64_t(std::trunc(bytes / 1024.0 * 100.0)), in.separator);
      snprintf(out->size, kReadoutTextSize, "%s KB", number);
    } else {
      snprintf(out->size, kReadoutTextSize, "%lld B", static_cast<long long>(bytes));
    }
  }
  out->bytes = bytes;
  out->imageSizeKiB = (bytes + 1023.0) / 1024.0;
}

bool BuildRuler(int32_t unit, RulerLayout* out) {
  if (unit != kUnitInch && unit != kUnitCentimetre) return false;
  *out = RulerLayout{};
  const bool inch = unit == kUnitInch;
  // The two axes have their own scales: 8 units an inch across and 24 down, or 4 and 10 a
  // centimetre. DrawRulers stretches this window onto the frame.
  out->windowWidth = inch ? 92 : 118;
  out->windowHeight = inch ? 406 : 432;
  // Neither helper checks for a full array. The inch ruler needs the most ticks, 116 of 128, and
  // the centimetre ruler the most labels, 19 of 24; a finer step needs larger arrays.
  auto tick = [out](int x0, int y0, int x1, int y1) {
    out->ticks[out->tickCount++] = {int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1)};
  };
  auto label = [out](int x, int y, int value, bool side) {
    out->labels[out->labelCount++] = {int16_t(x), int16_t(y), uint8_t(value), side};
  };

  // Along the top: a quarter inch or a centimetre per tick, longest every 2 inches or 4 cm.
  const int xStep = inch ? 2 : 4, xLast = inch ? 92 : 116;
  for (int x = 0; x <= xLast; x += xStep) {
    const int length = x % 16 == 0 ? 15 : x % 8 == 0 ? 10 : 5;
    tick(x, 0, x, -length);
    if (x % 16 == 0) {
      const int value = inch ? x / 8 : x / 4;
      // Two digits start further left, so that the number stays roughly centred on its tick.
      label(value >= 10 ? x - 5 : x - 2, -42, value, false);
    }
  }
  // Down the left side: a quarter inch (6 units) or a centimetre (two steps of 5 units).
  const int iStep = inch ? 1 : 2, iLast = inch ? 68 : 86, yUnit = inch ? 6 : 5;
  for (int i = 0; i <= iLast; i += iStep) {
    const int y = yUnit * i;
    // Every eighth i is a labelled tick, 2 inches or 4 cm apart: i = 8 lies at y = 48 with label
    // 2, or at y = 40 with label 4.
    const int length = i % 8 == 0 ? 6 : i % 4 == 0 ? 4 : 2;
    tick(0, y, -length, y);
    if (i % 8 == 0) {
      const int value = inch ? i / 4 : i / 2;
      const int x = inch ? (value >= 10 ? -18 : -12) : (value >= 10 ? -19 : -13);
      // The first label lies above the frame at y = -12; DrawRulers moves it if it would leave the
      // left band, which the true flag selects.
      label(x, y - 12, value, true);
    }
  }
  return true;
}

}  // namespace hv
