// The adjustment thumbnails as packed bitmaps: built from the prescan file with selection
// maps, adjusted in place (sharpening, tone tables, hue/saturation) the way band processing
// adjusts scan lines, and the layouts of the strip bitmaps and of the 256-colour paint path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "adjust/adjustment_state.h"
#include "adjust/prescan_image.h"
#include "pipeline/sharpen_lines.h"

namespace hv {

inline constexpr int kMaxDocumentLength = 1700;      // 1/100 inch
inline constexpr uint16_t kMaxThumbnailSide = 4096;  // pixels; no control is larger
inline constexpr size_t kThumbnailSpareBytes = 1024;

struct ThumbnailSize {
  uint16_t width, height;
};

// Selection map of `source` indices onto `target` ones: map[i] is how often source index i is
// used. Shrinking keeps target indices, growing repeats (target - source) of them once more
// (more than once only when target is at least twice source). map needs `source` entries.
void SelectionMap(uint32_t source, uint32_t target, std::span<uint16_t> map);

// What LoadThumbnail builds for a client rectangle of rectWidth x rectHeight.
struct ThumbnailPlan {
  PrescanHeader prescan;
  ThumbnailSize size;
  int kind;
  uint32_t stride;
  uint32_t imageBytes;   // stride x height
  uint32_t pixelOffset;  // 40, or 1064 with the palette of an 8-bit kind
  uint32_t dibBytes;     // header, palette, rows and the spare bytes
};

// 1 and the plan when the header passes the prescan check and the thumbnail (rectangle width
// - 4 by truncate(height x length / 1700) - 4) has 1..4096 pixels each way; else 0.
int PlanThumbnail(std::span<const uint8_t> header, int32_t rectWidth, int32_t rectHeight, int kind,
                  ThumbnailPlan* out);

// Writes the thumbnail into dib (plan.dibBytes, zeroed): header (pixels per metre from the
// scan resolution), the gray-ramp or two-level palette, the rows bottom-up; gray and
// black-and-white take the red sample. data: the pixel data after the header. 0, writing
// nothing, when data holds fewer bytes than the header says or dib is short.
int FillThumbnail(const ThumbnailPlan& plan, std::span<const uint8_t> data, int32_t resolutionDpi,
                  std::span<uint8_t> dib);

// What ApplyAdjustments applies besides the tone tables.
struct ThumbnailAdjustments {
  int32_t sharpness;    // -2..3
  HueSatSet hueSat;     // the master set
  int32_t openTool;     // AdjustmentTool
};

// Scratch for the sharpening of a bitmap of `stride`-byte rows: at least 65536 bytes and three rows.
size_t ThumbnailScratchBytes(uint32_t stride);

// Applies sharpening (when filter has buffers), the tone tables and, for 24-bit bitmaps,
// hue/saturation to a thumbnail in place, each stage left out when the open tool is its own.
// The whole bitmap is sharpened as one image: its first and last rows see themselves as their
// missing neighbour. 1 done, 0 for a block that is not a 24- or 8-bit bitmap of its size.
int ApplyAdjustments(std::span<uint8_t> dib, const ToneLut& lut, const ThumbnailAdjustments& adj,
                     SharpenFilter* filter);

// The strip bitmap of the tools' colour strips: one row, 8 or 24 bits, 10 pixels per metre,
// gray ramp for 8 bits, 96 spare bytes after the row.
int StripBitmapBytes(int is8bit, int32_t width, uint32_t* bytes);
void FillStripBitmap(int is8bit, int32_t width, std::span<uint8_t> dib);

// How PaintThumbnail draws a bitmap.
enum ThumbnailPaintPath : int {
  kPaintWithPalette = 0,  // the bitmap's own colour table as a realised palette
  kPaintDirect = 1,
  kPaintDithered = 2,     // a dithered copy with the colour cube
};
ThumbnailPaintPath ChoosePaintPath(uint16_t bitCount, int displayBits, int kind);
// The 8-bit header and colour-cube table of the dithered copy of a width x height thumbnail.
void DitheredPaintHeader(uint16_t width, uint16_t height, std::span<uint8_t, 1064> header);

}  // namespace hv
