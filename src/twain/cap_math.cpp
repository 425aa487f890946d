// Physical size conversion and the brightness and contrast tone curves.
#include "twain/cap_math.h"

#include "common/checked_math.h"

namespace hv {

namespace {

uint8_t ClampLevel(float v) {
  // Truncation toward zero first, then the clamp; the curves never leave int range.
  return uint8_t(Clamp<int32_t>(int32_t(v), 0, 255));
}

}  // namespace

TW_FIX32 PhysicalSizeFix32(int32_t v, int32_t unit) {
  switch (unit) {
    case kUnitInches:
      return {TW_INT16(v / 100), TW_UINT16(((v % 100) * 65536) / 100)};
    case kUnitCentimetres: {
      int64_t w = int64_t(v) * 254;
      return {TW_INT16(w / 10000), TW_UINT16(((w % 10000) * 65536) / 10000)};
    }
    default: return {0, 0};
  }
}

uint8_t BrightnessLevel(int32_t i, int32_t b) {
  return ClampLevel(float(i) + 0.192f * float(b));
}

uint8_t ContrastLevel(int32_t i, int32_t c) {
  if (c >= 0) {
    float f = (3.0f * float(c) + 1000.0f) / 1000.0f;
    return ClampLevel((float(i) - 0.096f * float(c)) * f);
  }
  float f = 1000.0f / (1000.0f - 3.0f * float(c));
  return ClampLevel(float(i) * f - 0.096f * float(c));
}

void FillBrightnessCurve(std::span<uint8_t, 256> curve, int32_t b) {
  for (int32_t i = 0; i < 256; ++i) curve[size_t(i)] = BrightnessLevel(i, b);
}

void FillContrastCurve(std::span<uint8_t, 256> curve, int32_t c) {
  for (int32_t i = 0; i < 256; ++i) curve[size_t(i)] = ContrastLevel(i, c);
}

}  // namespace hv
