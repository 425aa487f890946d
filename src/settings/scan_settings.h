// ScanSettings: the one process-wide record of the user's scan choices, as stored in the INI
// file, with the fields derived from them. Platform-free.
#pragma once
#include <cstdint>

#include "common/scan_mode.h"

namespace hv {

// Values of automatic: the scan dialog's form.
inline constexpr int32_t kFormAuto = 0, kFormManual = 1;

struct ScanSettings {
  int32_t paperSize;   // row of PaperSizeTable; 22 is the custom area
  int32_t scanMode;    // as the INI keeps it: 0 Full Color, 1 Gray, 2 B/W(Photo), 5 Text
  uint16_t resolution; // dots per inch
  int32_t automatic;   // dialog form: kFormAuto or kFormManual
  int32_t rotation;    // 0 none, 1 right 90, 2 left 90
  int32_t sharp;       // sharpening level
  int32_t unit;        // ruler unit: 0 in, 1 cm, 2 pixel
  int32_t areaTop, areaBottom, areaLeft, areaRight;  // 1/100 inch from the glass origin
  int32_t areaWidth, areaLength;
  int32_t model;
  int32_t pushScan;    // 0 pull, 1 push
  int32_t duplex;      // 0 off, 1 on
  int32_t useUsb;      // 1 USB; anything else the network (2: search over IPv6)
  int32_t useAuto;
  int32_t ipNum, ipSel;
  uint32_t autoIp;     // IPv4 address, first octet in the most significant byte

  // Derived.
  int32_t paperCode;
  int32_t scanModeIndex;  // the ScanMode of scanMode
  int32_t resolutionIndex;
  uint16_t xResolution, yResolution;
};

extern ScanSettings gSettings;

// Values of unit: the ruler unit, also the unit of the TWAIN layout and sizes.
inline constexpr int32_t kUnitInches = 0, kUnitCentimetres = 1, kUnitPixels = 2;

inline constexpr int kGlassWidth = 1170;   // 1/100 inch
inline constexpr int kGlassLength = 1700;
inline constexpr int kPaperLetterSef = 15;
inline constexpr int kPaperA4Sef = 2;
inline constexpr int kPaperCustom = 22;

// Fields recomputed from the stored ones.
void DeriveSettings(ScanSettings& s);

// The one place where values read from the INI file are made safe to use as table indexes and
// sizes. Every value in its valid range is kept exactly; the others get the value the file
// would have given had the key been missing. Returns a mask of the fields it replaced.
unsigned MakeLoadedSettingsSafe(ScanSettings& s, bool metricLocale);

// The socket time-out (gEnvironment.socketTimeoutMs, settings/environment.h) unless the
// settings file says otherwise.
inline constexpr uint32_t kDefaultSocketTimeoutMs = 100000;

}  // namespace hv
