// Arbitrary map-file bytes, loaded under every mode class and packed again: nothing may crash,
// and the loaded Curves data must stay usable as coordinates (checked by abort).
#include <cstdlib>
#include <cstring>

#include "adjust/adjustment_map.h"

namespace {

bool InBox(const hv::CurvePoint (&p)[hv::kCurvePointCount], const hv::CurveBox& b) {
  if (b.right - b.left < 2 || b.bottom - b.top < 2) return false;
  for (int k = 0; k < hv::kCurvePointCount; ++k) {
    if (p[k].x < b.left || p[k].x >= b.right || p[k].y < b.top || p[k].y > b.bottom) return false;
    if (k && p[k].x <= p[k - 1].x) return false;
  }
  return true;
}

void LoadAndCheck(std::span<const uint8_t> bytes) {
  for (int32_t mode : {0, 1, 2}) {
    hv::AdjustmentState state;
    memset(&state, 0xA5, sizeof state);
    hv::UnpackAdjustmentMap(bytes, mode, state);
    const hv::CurvesState& cv = state.curves;
    for (int c = 0; c < hv::kCurveChannelCount; ++c)
      if (!InBox(cv.points[c], cv.box) || !InBox(cv.groups[0].points[c], cv.groups[0].box))
        abort();
    if (!InBox(cv.groups[1].points[0], cv.groups[1].box) || cv.channel < 0 || cv.channel > 3)
      abort();
    uint8_t out[hv::kAdjustmentMapFileSize];
    hv::PackAdjustmentMap(state, out);
    // Whatever was loaded must load again to the same bytes.
    hv::AdjustmentState again;
    memset(&again, 0x5A, sizeof again);
    hv::UnpackAdjustmentMap(out, mode, again);
    uint8_t out2[hv::kAdjustmentMapFileSize];
    hv::PackAdjustmentMap(again, out2);
    if (memcmp(out, out2, sizeof out) != 0) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes as a file of their own length (short files, mostly)...
  LoadAndCheck(std::span<const uint8_t>(data, size));
  // ...and laid over the record of a full-size file of defaults, so the record is fuzzed even
  // while the inputs are still short.
  static uint8_t full[hv::kAdjustmentMapFileSize];
  static bool ready = false;
  if (!ready) {
    hv::AdjustmentState defaults;
    hv::UnpackAdjustmentMap({}, 0, defaults);
    hv::PackAdjustmentMap(defaults, full);
    ready = true;
  }
  uint8_t file[hv::kAdjustmentMapFileSize];
  memcpy(file, full, sizeof file);
  for (size_t i = 0; i < size && i < hv::kAdjustmentMapRecordSize; ++i)
    file[hv::kAdjustmentTablesSize + i] = data[i];
  LoadAndCheck(file);
  return 0;
}
