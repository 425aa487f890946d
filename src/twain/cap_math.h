// The arithmetic of capability values: TW_FIX32 packing, the glass size in the unit an
// application chose, and the brightness and contrast tone curves. Platform-free.
#pragma once
#include <cstdint>
#include <span>

#include "settings/scan_settings.h"
#include "twain/twain_types.h"

namespace hv {

// A TW_FIX32 of a whole number: n in Whole, 0 in Frac.
constexpr TW_FIX32 Fix32FromInt(int32_t n) { return {TW_INT16(n), 0}; }

// A TW_FIX32 as the 32-bit Item of a TW_ONEVALUE or TW_RANGE (Whole in the low-order bytes),
// and back.
constexpr TW_UINT32 Fix32Item(TW_FIX32 f) {
  return TW_UINT32(uint16_t(f.Whole)) | (TW_UINT32(f.Frac) << 16);
}
constexpr TW_FIX32 Fix32FromItem(TW_UINT32 item) {
  return {TW_INT16(uint16_t(item & 0xFFFF)), TW_UINT16(item >> 16)};
}

// The 16-bit value an item carries where a 16-bit value is wanted: its low 16 bits, so a
// TW_FIX32 gives its Whole part.
constexpr int16_t ItemLow16(TW_UINT32 item) { return int16_t(uint16_t(item & 0xFFFF)); }

// The 16-bit value of a capability (signed or not) that an item of itemType carries, in *out:
// the items of 16 bits and fewer (and a TW_FIX32, its Whole) by their low 16 bits, a 32-bit
// integer only when its own value lies within the capability's type. false: it does not, so
// no value of the capability is named.
constexpr bool ItemValue16(TW_UINT32 item, TW_UINT16 itemType, bool signedValue, int16_t* out) {
  if (itemType == TWTY_INT32 || itemType == TWTY_UINT32) {
    const int64_t v = itemType == TWTY_INT32 ? int64_t(int32_t(item)) : int64_t(item);
    if (signedValue ? v < INT16_MIN || v > INT16_MAX : v < 0 || v > UINT16_MAX) return false;
  }
  *out = ItemLow16(item);
  return true;
}


// A glass dimension v in 1/100 inch as ICAP_PHYSICALWIDTH/HEIGHT reports it in unit: inches
// and centimetres with a truncated binary fraction, pixels as 0 (the source reports no pixel
// size of the glass); an unknown unit also gives 0.
TW_FIX32 PhysicalSizeFix32(int32_t v, int32_t unit);

// One output level of the brightness curve (b in -1000..1000) and of the contrast curve (c in
// -1000..1000) for input i (0..255), computed in single precision, truncated toward zero and
// clamped to 0..255.
uint8_t BrightnessLevel(int32_t i, int32_t b);
uint8_t ContrastLevel(int32_t i, int32_t c);

// The 256 levels of each curve.
void FillBrightnessCurve(std::span<uint8_t, 256> curve, int32_t b);
void FillContrastCurve(std::span<uint8_t, 256> curve, int32_t c);

}  // namespace hv
