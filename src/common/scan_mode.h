// The scan mode: one encoding inside the source, converted at the edges. The INI file's
// scanMode (0 Full Color, 1 Gray, 2 B/W (Photo), 5 Text) is read with ScanModeOfIni and written
// with IniScanModeOf; the TWAIN pixel type converts in twain/capability_tables.h, the device's
// mode code in device/scan_params.h.
#pragma once
#include <cstdint>

namespace hv {

// In the order of the dialogs' mode lists.
enum ScanMode : int32_t { kScanColour = 0, kScanGrey = 1, kScanBwPhoto = 2, kScanText = 3 };

// Image class of a mode: 0 colour (24-bit), 1 grey (8-bit), 2 bi-level (1-bit).
inline constexpr int kClassColour = 0, kClassGrey = 1, kClassBilevel = 2;
constexpr int ImageClassOf(ScanMode mode) { return mode == kScanText ? kClassBilevel : int(mode); }

// The INI's value as a mode. Loaded settings hold 0, 1, 2 or 5; any other number reads as the
// mode of its class (the value modulo 3), so that no value indexes past a table.
constexpr ScanMode ScanModeOfIni(int32_t scanMode) {
  return scanMode == 5 ? kScanText : ScanMode(((scanMode % 3) + 3) % 3);
}
constexpr int32_t IniScanModeOf(ScanMode mode) { return mode == kScanText ? 5 : int32_t(mode); }

// Image class of an INI scan mode.
constexpr int ModeClass(int32_t scanMode) { return ImageClassOf(ScanModeOfIni(scanMode)); }

}  // namespace hv
