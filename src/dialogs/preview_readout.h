// The numbers of the preview pane that need no window: the width, height and image-size texts
// of the size readout in the three units (custom area or a standard document size), and the
// tick and label tables of the inch and centimetre rulers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace hv {

inline constexpr int kUnitInch = 0, kUnitCentimetre = 1, kUnitPixel = 2;
inline constexpr size_t kReadoutTextSize = 24;

struct ReadoutInput {
  int32_t unit;            // kUnitInch, kUnitCentimetre, kUnitPixel
  int32_t scanModeIndex;   // 0 Full Color, 1 Gray, 2 B/W(Photo), 3 Text
  int32_t xResolution, yResolution;
  int32_t areaWidth, areaLength;  // 1/100 inch
  int32_t paperSize;       // row of the paper table; the custom row shows the area
  char separator;          // the locale's decimal separator
};

struct Readout {
  int32_t widthPixels, heightPixels;  // of what is shown
  double bytes;                       // the estimated image size
  double imageSizeKiB;                // (bytes + 1023) / 1024
  char width[kReadoutTextSize], height[kReadoutTextSize], size[kReadoutTextSize];
};

// The readout for a custom area (whole megabytes above 100 MB) or, for a standard size, the
// nominal size of its table row (two decimals above 1 MB). The pixel counts, and the bytes from
// them, are those the scan delivers: the table page's, or the area's for the sizes the job
// scans as an area. Values out of range count as 0.
void ComputeReadout(const ReadoutInput& in, Readout* out);

// One ruler stroke in the ruler's logical coordinates: the frame's top-left corner is the origin
// and the ticks run outwards into negative coordinates.
struct RulerTick {
  int16_t x0, y0, x1, y1;
};
struct RulerLabel {
  int16_t x, y;
  uint8_t value;  // one character below 10, else two
  bool side;      // a label of the side ruler, else of the top one
};
struct RulerLayout {
  int16_t windowWidth, windowHeight;  // the logical window mapped onto the frame
  RulerTick ticks[128];
  size_t tickCount;
  RulerLabel labels[24];
  size_t labelCount;
};

// The ruler of an inch or centimetre unit; false (nothing filled) for pixels and bad units.
bool BuildRuler(int32_t unit, RulerLayout* out);

}  // namespace hv
