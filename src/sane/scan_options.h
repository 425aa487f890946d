// The backend's options as SANE front ends see them (well-known names and types), their values
// for one open device, the coupling between mode and resolution that the scan dialog applies,
// and the device request and image parameters they make. Platform-free.
#pragma once
#include <sane/sane.h>

#include <cstdint>

#include "device/command_blocks.h"

namespace hv::sane {

enum OptionIndex : int {
  kOptCount = 0,
  kOptGroupMode,
  kOptMode,
  kOptResolution,
  kOptSource,
  kOptPreview,
  kOptGroupGeometry,
  kOptTlX,
  kOptTlY,
  kOptBrX,
  kOptBrY,
  kOptGroupEnhancement,
  kOptBrightness,
  kOptContrast,
  kOptionCount
};

// The four modes in list order: the dialog's Full Color, Gray, B/W(Photo) and Text.
enum SaneMode : int { kModeColor = 0, kModeGray = 1, kModeHalftone = 2, kModeLineart = 3 };
enum SaneSource : int { kSourceFlatbed = 0, kSourceAdf = 1, kSourceAdfDuplex = 2 };

// The glass in the device's units (1/600 inch) and in millimetres.
inline constexpr int32_t kGlassWidth600 = 7020;
inline constexpr int32_t kGlassLength600 = 10200;
inline constexpr double kMmPerInch = 25.4;

struct OptionValues {
  int32_t mode;        // SaneMode
  int32_t resolution;  // 150, 300 or 600 dpi (600 in Color and Gray only with colour600)
  int32_t source;      // SaneSource
  SANE_Bool preview;
  SANE_Fixed tlX, tlY, brX, brY;  // millimetres
  int32_t brightness;  // -100..100, the device's brightness code in 9 steps
  int32_t contrast;    // -100..100, a tone table on the host (colour and grey)
  bool duplexUnit;     // the device has a two-sided unit: ADF Duplex is offered
  // hvq72.conf's colour-600: every mode offers 150, 300 and 600 dpi and neither list changes the
  // other; without it the dialog's coupling holds (600 dpi only for the bi-level modes).
  bool colour600;
};

// The whole glass, colour at 300 dpi from the flatbed, neutral tone.
OptionValues DefaultOptionValues(bool duplexUnit, bool colour600 = false);

// The descriptors of one device's options, rebuilt from its values after every change (the
// resolution list follows the mode unless colour600, the source list the duplex unit, contrast
// is inactive for the bi-level modes).
struct OptionTable {
  SANE_Option_Descriptor descriptor[kOptionCount];
  SANE_Word resolutionList[4];  // count first
  SANE_String_Const sourceList[4];
};
void BuildOptionTable(const OptionValues& values, OptionTable* table);

// The mode and source names, null-terminated lists as the descriptors carry them.
extern const SANE_String_Const kModeNames[5];
extern const SANE_String_Const kSourceNames[4];

// Reads an option's value into `value` (sized as its descriptor says).
SANE_Status GetOptionValue(const OptionValues& values, int option, void* value);
// Sets an option from a front end's value: a string outside its list or an option that cannot
// be set is SANE_STATUS_INVAL and changes nothing; a number outside its range is held at the
// nearer end (SANE_INFO_INEXACT). *info gets the RELOAD flags the change calls for.
SANE_Status SetOptionValue(OptionValues* values, int option, const void* value, SANE_Int* info);
// An option back to its default (SANE_ACTION_SET_AUTO).
SANE_Status SetOptionAuto(OptionValues* values, int option, SANE_Int* info);

// Millimetres (fixed point) to the device's 1/600 inch, rounded to the nearest unit and held
// to 0..limit.
int32_t DeviceUnitsOfMm(SANE_Fixed mm, int32_t limit);

// What the options ask of the device: the parameter block without the source byte's feeder
// check, and the image the device's geometry rule gives for it (the estimate
// sane_get_parameters reports before the device has answered).
struct ScanRequest {
  ScanParams params;
  int32_t dpi;         // of the image (50 for a preview)
  int32_t pixels;      // image pixels per line
  int32_t lines;       // image lines
};
// 0 when the area is empty (nothing to scan), else 1.
int ComputeScanRequest(const OptionValues& values, ScanRequest* out);

// The SANE image parameters of a mode for an image of pixels x lines.
SANE_Parameters ParametersFor(int32_t mode, int32_t pixels, int32_t lines, bool lastFrame);

}  // namespace hv::sane
