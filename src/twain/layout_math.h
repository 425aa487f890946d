// The scan frame of DAT_IMAGELAYOUT: conversions between the settings' hundredths of an inch
// and TW_FIX32 in the current unit, the clamp to the glass, and the document size a frame
// names. Platform-free.
#pragma once
#include <cstdint>

#include "settings/scan_settings.h"
#include "twain/twain_types.h"

namespace hv {

// Values of ScanSettings::unit.

// What a reported edge carries beyond the stored hundredths, so that an application that
// truncates the number it reads gets the stored edge back.
inline constexpr double kLayoutOffsetX = 0.01;  // Left, Right
inline constexpr double kLayoutOffsetY = 0.03;  // Top, Bottom

// How far (inclusive, 1/100 inch) a frame may be from a document size and still name it, in
// each direction; the same slack applies to a frame's distance from the glass corner.
inline constexpr int32_t kPaperMatchSlack = 10;

// Hundredths of an inch v as a TW_FIX32 in unit (an unknown unit counts as inches). Pixels
// are whole inches times opticalResolution.
TW_FIX32 HundredthsToFix32(int32_t v, int32_t unit, double offset, uint16_t opticalResolution);

// An application's edge in unit as hundredths of an inch from the glass corner, negative before
// it. resolution is the scan resolution of the edge's direction, used for pixels only; a
// resolution of 0 gives 65535, beyond any glass.
int32_t Fix32ToHundredths(TW_FIX32 f, int32_t unit, uint16_t resolution);

struct LayoutArea {
  int32_t left, top, right, bottom;  // 1/100 inch from the glass corner
};

// The reported frame of an area: each edge converted with its offset; with zeroOrigin, Left and
// Top are plain zeros (a fixed page, the default frame).
TW_FRAME AreaToFrame(const LayoutArea& area, bool zeroOrigin, int32_t unit,
                     uint16_t opticalResolution);

// An application's frame as an area, by unit and the scan resolutions of the settings.
LayoutArea FrameToArea(const TW_FRAME& frame, int32_t unit, uint16_t xResolution,
                       uint16_t yResolution);

// How an application's frame fits the glass.
enum FrameFit : int {
  kFrameOnGlass = 0,  // taken as it is
  kFrameClipped = 1,  // taken as far as it lies on the glass
  kFrameRefused = 2,  // no area (empty, inside out, or wholly off the glass): nothing taken
  kFrameSnapped = 3,  // taken as the document it names, whose page moved some of its edges
};

// Cuts an area to the glass 0, 0, maxWidth, maxLength; a refused area is left as it was.
int ClipLayoutArea(LayoutArea* area, int32_t maxWidth, int32_t maxLength);

// The PaperSizeTable row whose document the size names (the ±kPaperMatchSlack match against
// the eight sizes a frame may name), or kPaperCustom when it names none.
int32_t MatchLayoutPaper(int32_t width, int32_t length);

// The whole of a layout set on the settings: the frame converted, cut to the glass and stored
// as the area with its size, then the document chosen; a FrameFit, and a refused frame (or one
// in pixels without a resolution to convert it by) changes nothing. A frame that names a document
// the device scans by its table size (rows below 8) from the glass corner is taken as that
// document and the area becomes exactly its page at the corner (kFrameSnapped when that moved
// an edge of a frame that lay on the glass); one elsewhere on the glass is Custom, which scans
// the area itself. paperSize and paperCode are set from the row chosen.
int ApplyLayoutFrame(ScanSettings& s, const TW_FRAME& frame, int32_t maxWidth, int32_t maxLength);

}  // namespace hv
