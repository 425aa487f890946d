// Option descriptors and values of the backend. The mode and resolution follow the scan
// dialog's list rules (dialogs/scan_lists), so a front end meets the same pairs a dialog user does.
#include "sane/scan_options.h"

#include <sane/saneopts.h>

#include <cmath>
#include <cstring>

#include "common/checked_math.h"
#include "device/scan_params.h"
#include "settings/paper_table.h"
#include "dialogs/scan_lists.h"

namespace hv::sane {

// Turns option values into the descriptors a front end sees and into the request the device gets;
// the values themselves belong to the caller. SetOptionValue checks or clamps one value and lets
// the dialog's rule adjust mode and resolution to each other, after which BuildOptionTable must
// run again. ComputeScanRequest converts the area from millimetres to 1/600 inch and derives the
// pixel and line counts, and ParametersFor describes rows of a given size. A mode is stored as its
// index in these names, so the names, kDialogModeOf and the mode constants must keep one order.
const SANE_String_Const kModeNames[5] = {SANE_VALUE_SCAN_MODE_COLOR, SANE_VALUE_SCAN_MODE_GRAY,
                                         SANE_VALUE_SCAN_MODE_HALFTONE, SANE_VALUE_SCAN_MODE_LINEART, nullptr};
// The index is the stored source value. The duplex feeder stands last so that a unit without it
// can be served by cutting the list to two entries.
const SANE_String_Const kSourceNames[4] = {"Flatbed", "ADF", "ADF Duplex", nullptr};

namespace {

// The dialog's scan modes (0 Full Color, 1 Gray, 2 B/W(Photo), 5 Text) of our list order.
constexpr int32_t kDialogModeOf[4] = {0, 1, 2, 5};

// The way back through kDialogModeOf: dialog mode 5 gives index 3, and a number that is not in the
// table, such as 4, gives kModeLineart.
int32_t SaneModeOfDialog(int32_t dialogMode) {
  for (int i = 0; i < 4; ++i)
    if (kDialogModeOf[i] == dialogMode) return i;
  return kModeLineart;
}

bool Bilevel(int32_t mode) { return mode == kModeHalftone || mode == kModeLineart; }

// The device's rule for image pixels and lines: the area in 1/600 inch divided by 600 / dpi.
int32_t StepOf(uint8_t resolutionCode) {
  switch (resolutionCode) {
    case Resolution150: return 4;
    case Resolution300: return 2;
    case Resolution600: return 1;
    // ResolutionPrescan lands here: 600 / 12 makes a preview 50 dpi.
    default: return 12;
  }
}

// The third number is the step: whole values only.
constexpr SANE_Range kBrightnessRange = {-100, 100, 1};
constexpr SANE_Range kContrastRange = {-100, 100, 1};
// Fixed-point ranges of the glass; the upper end is the glass edge exactly.
const SANE_Range kWidthRange = {0, SANE_FIX(kGlassWidth600 * kMmPerInch / 600.0), 0};
// A step of 0 leaves every fixed-point value between the two ends valid.
const SANE_Range kLengthRange = {0, SANE_FIX(kGlassLength600 * kMmPerInch / 600.0), 0};

// A heading has no value: with no capabilities and no size, a front end can neither read nor set
// it.
SANE_Option_Descriptor Group(const char* title) {
  SANE_Option_Descriptor d{};
  d.name = "";
  d.title = title;
  d.desc = "";
  d.type = SANE_TYPE_GROUP;
  d.cap = 0;
  d.constraint_type = SANE_CONSTRAINT_NONE;
  return d;
}

// The common part of the options a user can change. The soft-select bit is what makes an option
// count as settable, and the automatic bit announces that SetOptionAuto serves it. The constraint
// stays at none until the caller fills it in.
SANE_Option_Descriptor Settable(const char* name, const char* title, const char* desc, SANE_Value_Type type,
                                SANE_Unit unit, SANE_Int size) {
  SANE_Option_Descriptor d{};
  d.name = name;
  d.title = title;
  d.desc = desc;
  d.type = type;
  d.unit = unit;
  d.size = size;
  d.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT | SANE_CAP_AUTOMATIC;
  return d;
}

// Counts the terminator, as SANE wants in the size of a string option: "ADF Duplex" makes it 11
// for the sources.
size_t LongestName(const SANE_String_Const* list) {
  size_t n = 0;
  for (; *list; ++list) n = std::max(n, strlen(*list) + 1);
  return n;
}

// The front end's string is read no further than the terminator of the list entry it is
// compared with, so never past the descriptor's size (the longest entry and its terminator).
int IndexInList(const SANE_String_Const* list, int count, const char* value) {
  // Comparing the terminator too makes the match exact: "ADF" is compared over 4 bytes, so "ADF
  // Duplex" does not match it. The count can stop the search before the list's end, which hides
  // the duplex source.
  for (int i = 0; i < count && list[i]; ++i)
    if (strncmp(list[i], value, strlen(list[i]) + 1) == 0) return i;
  return -1;
}

int SourceCount(const OptionValues& v) { return v.duplexUnit ? 3 : 2; }

// The flag is added to those already set, so the caller's other flags survive.
SANE_Fixed ClampFixed(SANE_Fixed v, const SANE_Range& r, SANE_Int* info) {
  SANE_Fixed c = Clamp<SANE_Fixed>(v, r.min, r.max);
  if (c != v && info) *info |= SANE_INFO_INEXACT;
  return c;
}

// Runs the dialog's rule for one event on the values; with colour600 every pair stands.
void Couple(OptionValues* v, ListEvent event) {
  if (v->colour600) return;
  // The clamp keeps the index inside the four-entry table.
  int32_t dialogMode = kDialogModeOf[Clamp<int32_t>(v->mode, 0, 3)];
  uint16_t resolution = uint16_t(v->resolution);
  CoupleScanLists(event, dialogMode, resolution, AllowedTypes{true, true, true});
  // The rule may change either value, so both are written back, the mode translated to our order
  // again.
  v->mode = SaneModeOfDialog(dialogMode);
  v->resolution = resolution;
}

}  // namespace

// The whole glass in colour at 300 dpi, a pair that is offered with or without colour600. The two
// arguments are no options but travel with the values, so that SetOptionAuto can build the same
// defaults later.
OptionValues DefaultOptionValues(bool duplexUnit, bool colour600) {
  OptionValues v{};
  v.mode = kModeColor;
  v.resolution = 300;
  v.source = kSourceFlatbed;
  v.preview = SANE_FALSE;
  v.tlX = v.tlY = 0;
  v.brX = kWidthRange.max;
  v.brY = kLengthRange.max;
  v.duplexUnit = duplexUnit;
  v.colour600 = colour600;
  return v;
}

// Writes every descriptor afresh, so nothing of an earlier mode, such as an inactive contrast,
// stays behind. The resolution and source descriptors point at lists inside the table itself: a
// copy of the table would still point into the original.
void BuildOptionTable(const OptionValues& v, OptionTable* t) {
  SANE_Option_Descriptor* d = t->descriptor;
  d[kOptCount] = SANE_Option_Descriptor{};
  d[kOptCount].name = SANE_NAME_NUM_OPTIONS;
  d[kOptCount].title = SANE_TITLE_NUM_OPTIONS;
  d[kOptCount].desc = SANE_DESC_NUM_OPTIONS;
  d[kOptCount].type = SANE_TYPE_INT;
  d[kOptCount].size = sizeof(SANE_Word);
  // Readable but not settable: without the soft-select bit a set is refused.
  d[kOptCount].cap = SANE_CAP_SOFT_DETECT;

  d[kOptGroupMode] = Group(SANE_I18N("Scan Mode"));
  d[kOptMode] = Settable(SANE_NAME_SCAN_MODE, SANE_TITLE_SCAN_MODE, SANE_DESC_SCAN_MODE, SANE_TYPE_STRING,
                         SANE_UNIT_NONE, SANE_Int(LongestName(kModeNames)));
  d[kOptMode].constraint_type = SANE_CONSTRAINT_STRING_LIST;
  d[kOptMode].constraint.string_list = kModeNames;

  // 600 dpi only for the bi-level modes, as the dialog's list offers it, unless the
  // configuration opens it to Color and Gray too.
  const int resolutions = Bilevel(v.mode) || v.colour600 ? 3 : 2;
  // A SANE word list begins with its length. 600 is always stored, but a length of 2 keeps it out
  // of the front end's sight.
  t->resolutionList[0] = resolutions;
  t->resolutionList[1] = 150;
  t->resolutionList[2] = 300;
  t->resolutionList[3] = 600;
  d[kOptResolution] = Settable(SANE_NAME_SCAN_RESOLUTION, SANE_TITLE_SCAN_RESOLUTION, SANE_DESC_SCAN_RESOLUTION,
                               SANE_TYPE_INT, SANE_UNIT_DPI, sizeof(SANE_Word));
  d[kOptResolution].constraint_type = SANE_CONSTRAINT_WORD_LIST;
  d[kOptResolution].constraint.word_list = t->resolutionList;

  // Unused places become null, and the fourth always is, so the list is terminated for two sources
  // and for three.
  for (int i = 0; i < 4; ++i) t->sourceList[i] = i < SourceCount(v) ? kSourceNames[i] : nullptr;
  d[kOptSource] = Settable(SANE_NAME_SCAN_SOURCE, SANE_TITLE_SCAN_SOURCE, SANE_DESC_SCAN_SOURCE, SANE_TYPE_STRING,
                           SANE_UNIT_NONE, SANE_Int(LongestName(kSourceNames)));
  d[kOptSource].constraint_type = SANE_CONSTRAINT_STRING_LIST;
  d[kOptSource].constraint.string_list = t->sourceList;

  d[kOptPreview] = Settable(SANE_NAME_PREVIEW, SANE_TITLE_PREVIEW, SANE_DESC_PREVIEW, SANE_TYPE_BOOL,
                            SANE_UNIT_NONE, sizeof(SANE_Word));

  d[kOptGroupGeometry] = Group(SANE_I18N("Geometry"));
  const struct {
    int option;
    const char *name, *title, *desc;
    const SANE_Range* range;
  } area[] = {
      {kOptTlX, SANE_NAME_SCAN_TL_X, SANE_TITLE_SCAN_TL_X, SANE_DESC_SCAN_TL_X, &kWidthRange},
      {kOptTlY, SANE_NAME_SCAN_TL_Y, SANE_TITLE_SCAN_TL_Y, SANE_DESC_SCAN_TL_Y, &kLengthRange},
      {kOptBrX, SANE_NAME_SCAN_BR_X, SANE_TITLE_SCAN_BR_X, SANE_DESC_SCAN_BR_X, &kWidthRange},
      {kOptBrY, SANE_NAME_SCAN_BR_Y, SANE_TITLE_SCAN_BR_Y, SANE_DESC_SCAN_BR_Y, &kLengthRange},
  };
  // Each corner is limited to the glass but not to the other corner; ComputeScanRequest puts
  // crossed corners in order.
  for (const auto& a : area) {
    d[a.option] = Settable(a.name, a.title, a.desc, SANE_TYPE_FIXED, SANE_UNIT_MM, sizeof(SANE_Word));
    d[a.option].constraint_type = SANE_CONSTRAINT_RANGE;
    d[a.option].constraint.range = a.range;
  }

  d[kOptGroupEnhancement] = Group(SANE_I18N("Enhancement"));
  d[kOptBrightness] = Settable(SANE_NAME_BRIGHTNESS, SANE_TITLE_BRIGHTNESS, SANE_DESC_BRIGHTNESS, SANE_TYPE_INT,
                               SANE_UNIT_NONE, sizeof(SANE_Word));
  d[kOptBrightness].constraint_type = SANE_CONSTRAINT_RANGE;
  d[kOptBrightness].constraint.range = &kBrightnessRange;
  d[kOptContrast] = Settable(SANE_NAME_CONTRAST, SANE_TITLE_CONTRAST, SANE_DESC_CONTRAST, SANE_TYPE_INT,
                             SANE_UNIT_NONE, sizeof(SANE_Word));
  d[kOptContrast].constraint_type = SANE_CONSTRAINT_RANGE;
  d[kOptContrast].constraint.range = &kContrastRange;
  // Contrast has no use on one-bit samples. Only the descriptor changes: the stored value is kept
  // for a return to colour or grey.
  if (Bilevel(v.mode)) d[kOptContrast].cap |= SANE_CAP_INACTIVE;
}

// The caller's buffer must hold the size given in the option's descriptor; the names are copied
// with their terminators.
SANE_Status GetOptionValue(const OptionValues& v, int option, void* value) {
  if (!value) return SANE_STATUS_INVAL;
  SANE_Word* word = static_cast<SANE_Word*>(value);
  switch (option) {
    case kOptCount: *word = kOptionCount; return SANE_STATUS_GOOD;
    // The index needs no check as long as the mode is set through SetOptionValue, which keeps it
    // within 0 to 3.
    case kOptMode: strcpy(static_cast<char*>(value), kModeNames[v.mode]); return SANE_STATUS_GOOD;
    case kOptResolution: *word = v.resolution; return SANE_STATUS_GOOD;
    case kOptSource: strcpy(static_cast<char*>(value), kSourceNames[v.source]); return SANE_STATUS_GOOD;
    case kOptPreview: *word = v.preview; return SANE_STATUS_GOOD;
    case kOptTlX: *word = v.tlX; return SANE_STATUS_GOOD;
    case kOptTlY: *word = v.tlY; return SANE_STATUS_GOOD;
    case kOptBrX: *word = v.brX; return SANE_STATUS_GOOD;
    case kOptBrY: *word = v.brY; return SANE_STATUS_GOOD;
    case kOptBrightness: *word = v.brightness; return SANE_STATUS_GOOD;
    case kOptContrast: *word = v.contrast; return SANE_STATUS_GOOD;
    default: return SANE_STATUS_INVAL;
  }
}

// Stores one value and reports through `info` what else the front end must read again. A refused
// value returns before anything is stored and leaves `info` untouched.
SANE_Status SetOptionValue(OptionValues* v, int option, const void* value, SANE_Int* info) {
  if (!value) return SANE_STATUS_INVAL;
  const SANE_Word word = *static_cast<const SANE_Word*>(value);
  SANE_Int flags = 0;
  switch (option) {
    case kOptMode: {
      int i = IndexInList(kModeNames, 4, static_cast<const char*>(value));
      if (i < 0) return SANE_STATUS_INVAL;
      // Compared before the new mode is stored. Another mode changes the resolution list, the
      // contrast option and the row format, so both reloads are asked for.
      if (i != v->mode) flags |= SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS;
      v->mode = i;
      // Runs after the mode is stored, because the rule starts from the values as they stand.
      Couple(v, kModeChosen);
      break;
    }
    case kOptResolution: {
      if (word != 150 && word != 300 && word != 600) {
        // The nearest of the three, as a word list's constraint asks.
        const int32_t nearest = word < 225 ? 150 : word < 450 ? 300 : 600;
        // Halfway values go up: 224 gives 150 and 225 gives 300, 449 gives 300 and 450 gives 600.
        v->resolution = nearest;
        flags |= SANE_INFO_INEXACT;
      } else {
        v->resolution = word;
      }
      // The rule may change the mode to suit the resolution. The old mode is kept to notice this,
      // since the front end must then reload the options too.
      const int32_t modeBefore = v->mode;
      Couple(v, kResolutionChosen);
      flags |= SANE_INFO_RELOAD_PARAMS;
      if (v->mode != modeBefore) flags |= SANE_INFO_RELOAD_OPTIONS;
      break;
    }
    case kOptSource: {
      // Only the sources this unit offers are searched, so "ADF Duplex" is refused on a unit
      // without duplex.
      int i = IndexInList(kSourceNames, SourceCount(*v), static_cast<const char*>(value));
      if (i < 0) return SANE_STATUS_INVAL;
      v->source = i;
      break;
    }
    case kOptPreview:
      if (word != SANE_FALSE && word != SANE_TRUE) return SANE_STATUS_INVAL;
      v->preview = word;
      // A preview scans at the prescan resolution, which changes the pixel and line counts.
      flags |= SANE_INFO_RELOAD_PARAMS;
      break;
    case kOptTlX: v->tlX = ClampFixed(word, kWidthRange, &flags); flags |= SANE_INFO_RELOAD_PARAMS; break;
    case kOptTlY: v->tlY = ClampFixed(word, kLengthRange, &flags); flags |= SANE_INFO_RELOAD_PARAMS; break;
    case kOptBrX: v->brX = ClampFixed(word, kWidthRange, &flags); flags |= SANE_INFO_RELOAD_PARAMS; break;
    case kOptBrY: v->brY = ClampFixed(word, kLengthRange, &flags); flags |= SANE_INFO_RELOAD_PARAMS; break;
    case kOptBrightness:
      // 150 becomes 100 and is reported as inexact. Brightness does not alter the row sizes, so no
      // reload is asked for.
      v->brightness = Clamp<SANE_Word>(word, kBrightnessRange.min, kBrightnessRange.max);
      if (v->brightness != word) flags |= SANE_INFO_INEXACT;
      break;
    case kOptContrast:
      if (Bilevel(v->mode)) return SANE_STATUS_INVAL;  // inactive
      v->contrast = Clamp<SANE_Word>(word, kContrastRange.min, kContrastRange.max);
      if (v->contrast != word) flags |= SANE_INFO_INEXACT;
      break;
    default: return SANE_STATUS_INVAL;
  }
  // Replaces whatever the caller had there, with 0 when there is nothing to report.
  if (info) *info = flags;
  return SANE_STATUS_GOOD;
}

// Sets the default through SetOptionValue, so an automatic value passes the same checks, coupling
// and flags as a chosen one.
SANE_Status SetOptionAuto(OptionValues* v, int option, SANE_Int* info) {
  const OptionValues d = DefaultOptionValues(v->duplexUnit, v->colour600);
  // Holds only the default names; "Flatbed" needs 8 bytes.
  char text[16];
  switch (option) {
    case kOptMode: strcpy(text, kModeNames[d.mode]); return SetOptionValue(v, option, text, info);
    case kOptSource: strcpy(text, kSourceNames[d.source]); return SetOptionValue(v, option, text, info);
    case kOptResolution: return SetOptionValue(v, option, &d.resolution, info);
    case kOptPreview: return SetOptionValue(v, option, &d.preview, info);
    case kOptTlX: return SetOptionValue(v, option, &d.tlX, info);
    case kOptTlY: return SetOptionValue(v, option, &d.tlY, info);
    case kOptBrX: return SetOptionValue(v, option, &d.brX, info);
    case kOptBrY: return SetOptionValue(v, option, &d.brY, info);
    case kOptBrightness: return SetOptionValue(v, option, &d.brightness, info);
    case kOptContrast: return SetOptionValue(v, option, &d.contrast, info);
    default: return SANE_STATUS_INVAL;
  }
}

int32_t DeviceUnitsOfMm(SANE_Fixed mm, int32_t limit) {
  // Rounds to the nearest unit. A fixed-point value is cut to 1/65536 mm, so one inch arrives
  // slightly short, at about 599.9998 units; without the added half it would become 599 instead of
  // 600.
  const double units = std::floor(SANE_UNFIX(mm) * 600.0 / kMmPerInch + 0.5);
  if (units <= 0) return 0;
  // The comparison is made on the double, before the conversion to an integer.
  return units >= limit ? limit : int32_t(units);
}

// Returns 1 when the area holds at least one pixel and one line, else 0; `out` is filled in both
// cases.
int ComputeScanRequest(const OptionValues& v, ScanRequest* out) {
  ScanRequest r{};
  int32_t left = DeviceUnitsOfMm(v.tlX, kGlassWidth600), right = DeviceUnitsOfMm(v.brX, kGlassWidth600);
  int32_t top = DeviceUnitsOfMm(v.tlY, kGlassLength600), bottom = DeviceUnitsOfMm(v.brY, kGlassLength600);
  // Corners given the other way round still name the same rectangle.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // A preview overrides the chosen resolution without changing the stored value.
  r.params.resolutionCode = v.preview ? ResolutionPrescan
                            : v.resolution == 150 ? Resolution150
                            : v.resolution == 300 ? Resolution300
                                                  : Resolution600;
  // The device's mode codes run down as our list runs up: colour is ModeColour itself, grey one
  // less, and so on.
  r.params.modeCode = uint8_t(ModeColour - v.mode);
  r.params.brightnessCode = BrightnessCode(kFormManual, v.brightness);
  r.params.paperCode = uint8_t(kPaperCodeCustom);
  r.params.left = uint16_t(left);
  r.params.top = uint16_t(top);
  r.params.width = uint16_t(right - left);
  r.params.length = uint16_t(bottom - top);
  r.params.source = v.source == kSourceAdf ? SourceFeeder : v.source == kSourceAdfDuplex ? SourceFeederDuplex
                                                                                          : SourceFlatbed;
  const int32_t step = StepOf(r.params.resolutionCode);
  r.dpi = 600 / step;
  // The division drops the remainder: a width of 1000 units gives 500 pixels at 300 dpi and 83 in
  // a preview.
  r.pixels = r.params.width / step;
  r.lines = r.params.length / step;
  *out = r;
  // An area smaller than one step has no pixels: 3 units at 150 dpi, where the step is 4, give 0.
  return r.pixels > 0 && r.lines > 0 ? 1 : 0;
}

// Describes the rows as the front end receives them, not the raw lines of the device.
SANE_Parameters ParametersFor(int32_t mode, int32_t pixels, int32_t lines, bool lastFrame) {
  SANE_Parameters p{};
  p.last_frame = lastFrame ? SANE_TRUE : SANE_FALSE;
  p.pixels_per_line = pixels;
  p.lines = lines;
  switch (mode) {
    case kModeColor:
      p.format = SANE_FRAME_RGB;
      p.depth = 8;
      // Colour comes as one frame with three bytes for each pixel, not as a frame for each colour.
      p.bytes_per_line = 3 * pixels;
      break;
    case kModeGray:
      p.format = SANE_FRAME_GRAY;
      p.depth = 8;
      p.bytes_per_line = pixels;
      break;
    // Halftone and line art share one format.
    default:
      p.format = SANE_FRAME_GRAY;
      p.depth = 1;
      // Eight pixels to a byte, rounded up: 1000 pixels take 125 bytes and 1001 take 126.
      p.bytes_per_line = (pixels + 7) / 8;
      break;
  }
  return p;
}

}  // namespace hv::sane
