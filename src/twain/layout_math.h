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

// An application's edge in unit as hundredths of an inch, kept to 16 bits (0..65535), so a
// negative or huge edge lands outside the glass. resolution is the scan resolution of the
// edge's direction, used for pixels only; a resolution of 0 gives 65535.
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

// An area that does not lie on the glass (an edge beyond it, or turned inside out, or empty)
// becomes the whole glass; 1 when that happened.
int ClampLayoutArea(LayoutArea* area, int32_t maxWidth, int32_t maxLength);

// The PaperSizeTable row whose document the size names (the ±kPaperMatchSlack match against
// the eight sizes a frame may name), or kPaperCustom when it names none.
int32_t MatchLayoutPaper(int32_t width, int32_t length);

// The whole of a layout set on the settings: the frame converted, clamped to the glass and
// stored as the area with its size, then the document chosen. A frame that names a document
// the device scans by its table size (rows below 8) from the glass corner is taken as that
// document and the area becomes exactly its page at the corner; one elsewhere on the glass is
// Custom, which scans the area itself. paperSize and paperCode are set from the row chosen.
void ApplyLayoutFrame(ScanSettings& s, const TW_FRAME& frame, int32_t maxWidth, int32_t maxLength);

}  // namespace hv
