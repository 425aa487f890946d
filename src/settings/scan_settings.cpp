// Derived settings fields and the safety rule for values read from the INI file.
#include "settings/scan_settings.h"

#include "settings/paper_table.h"

namespace hv {

ScanSettings gSettings = {};

void DeriveSettings(ScanSettings& s) {
  s.paperCode = PaperSizeRow(s.paperSize).paperCode;
  s.scanModeIndex = ScanModeOfIni(s.scanMode);
  s.resolutionIndex = s.resolution == 150 ? 0 : (s.resolution == 300 ? 1 : 2);
  s.xResolution = s.resolution;
  s.yResolution = s.resolution;
}

unsigned MakeLoadedSettingsSafe(ScanSettings& s, bool metricLocale) {
  unsigned replaced = 0;
  auto fix = [&](int32_t& field, bool ok, int32_t value, unsigned bit) {
    if (!ok) {
      field = value;
      replaced |= bit;
    }
  };
  fix(s.paperSize, s.paperSize >= 0 && s.paperSize <= kPaperCustom,
      metricLocale ? kPaperA4Sef : kPaperLetterSef, 1u << 0);
  fix(s.scanMode, s.scanMode == 0 || s.scanMode == 1 || s.scanMode == 2 || s.scanMode == 5, 5,
      1u << 1);
  fix(s.automatic, s.automatic == kFormAuto || s.automatic == kFormManual, kFormAuto, 1u << 2);
  fix(s.rotation, s.rotation >= 0 && s.rotation <= 2, 0, 1u << 3);
  fix(s.sharp, s.sharp >= -2 && s.sharp <= 3, 0, 1u << 4);
  fix(s.unit, s.unit >= 0 && s.unit <= 2, s.paperSize == kPaperLetterSef ? 0 : 1, 1u << 5);
  // An area that leaves the glass or is turned inside out becomes the whole glass, as the
  // device probe does for an area larger than the glass.
  bool areaOk = s.areaLeft >= 0 && s.areaTop >= 0 && s.areaRight <= kGlassWidth &&
                s.areaBottom <= kGlassLength && s.areaLeft < s.areaRight &&
                s.areaTop < s.areaBottom;
  if (!areaOk) {
    s.areaLeft = 0;
    s.areaTop = 0;
    s.areaRight = kGlassWidth;
    s.areaBottom = kGlassLength;
    replaced |= 1u << 6;
  }
  fix(s.areaWidth, s.areaWidth > 0 && s.areaWidth <= kGlassWidth, s.areaRight - s.areaLeft,
      1u << 7);
  fix(s.areaLength, s.areaLength > 0 && s.areaLength <= kGlassLength, s.areaBottom - s.areaTop,
      1u << 8);
  fix(s.ipNum, s.ipNum >= 0 && s.ipNum <= 255, 0, 1u << 9);
  fix(s.ipSel, s.ipSel >= 0 && (s.ipSel < s.ipNum || s.ipSel == 0), 0, 1u << 10);
  return replaced;
}

}  // namespace hv
