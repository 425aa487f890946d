// Thumbnail bitmaps: selection maps, the build from the prescan, ApplyAdjustments, strips and
// the paint path.
#include "adjust/thumbnail_image.h"

#include <cstring>

#include "adjust/dither.h"
#include "adjust/tone_stages.h"
#include "common/checked_math.h"
#include "common/dib.h"
#include "pipeline/line_kernels.h"

namespace hv {

// Builds small bitmaps in buffers the caller supplies, changes their pixels in place and prepares
// them for painting. PlanThumbnail checks the prescan header and fixes the sizes; FillThumbnail
// needs that plan and a buffer of plan.dibBytes, and uses SelectionMap to drop or repeat rows and
// columns. ApplyAdjustments then works on the finished bitmap, taking its layout from the stored
// header instead of the plan. The rest makes bitmaps one row high and chooses how a bitmap is
// painted.
void SelectionMap(uint32_t source, uint32_t target, std::span<uint16_t> map) {
  if (map.size() < source) return;
  uint64_t acc = 0;
  for (uint32_t i = 0; i < source; ++i) {
    map[i] = 1;
    if (source >= target) {
      // Shrinking keeps an entry each time the sum reaches source: 5 to 3 gives 0, 1, 0, 1, 1. The
      // kept entries add up to target.
      acc += target;
      if (acc < source) map[i] = 0;
      else acc -= source;
    } else {
      // Enlarging spreads the extra copies over the entries: 2 to 5 gives 2, 3.
      acc += target - source;
      while (acc >= source) {
        acc -= source;
        ++map[i];
      }
    }
  }
}

int PlanThumbnail(std::span<const uint8_t> header, int32_t rectWidth, int32_t rectHeight, int kind,
                  ThumbnailPlan* out) {
  ThumbnailPlan p{};
  if (!ParsePrescanHeader(header, &p.prescan) || kind < 0 || kind > 2) return 0;
  const int64_t width = int64_t(rectWidth) - 4;
  // The height shrinks with the prescanned length: a rectangle 300 high and half the maximum
  // length give 150 - 4 = 146.
  const int64_t height =
      int64_t(float(rectHeight) * float(p.prescan.length) / float(kMaxDocumentLength)) - 4;
  // Checked while still in 64 bits, before the sides are narrowed to 16 bits and multiplied into
  // byte counts.
  if (width < 1 || height < 1 || width > kMaxThumbnailSide || height > kMaxThumbnailSide) return 0;
  p.size = {uint16_t(width), uint16_t(height)};
  p.kind = kind;
  p.stride = DibStride(kind == 0 ? 24 : 8, uint32_t(width));
  p.imageBytes = p.stride * uint32_t(height);
  p.pixelOffset = uint32_t(kDibHeaderBytes + (kind == 0 ? 0 : kDibPaletteBytes));
  p.dibBytes = p.pixelOffset + p.imageBytes + uint32_t(kThumbnailSpareBytes);
  *out = p;
  return 1;
}

int FillThumbnail(const ThumbnailPlan& plan, std::span<const uint8_t> data, int32_t resolutionDpi,
                  std::span<uint8_t> dib) {
  const PrescanHeader& h = plan.prescan;
  // Source rows are taken as three bytes a pixel whatever the header's mode, so data sized for one
  // sample a pixel is refused as too short.
  const size_t rowBytes = size_t(h.pixels) * 3;
  if (data.size() < rowBytes * h.rows || dib.size() < plan.dibBytes) return 0;
  const bool colour = plan.kind == 0;
  // Converts dots per inch to pixels per metre, the unit of a DIB header: 300 gives 11811.
  const int32_t ppm = int32_t(int64_t(resolutionDpi) * 10000 / 254);
  StoreDibHeader(dib.data(), {plan.size.width, plan.size.height, 1, uint16_t(colour ? 24 : 8), 0, plan.imageBytes,
                              ppm, ppm, colour ? 0u : 256u, 0});
  if (!colour) {
    uint8_t* pal = dib.data() + kDibHeaderBytes;
    for (int i = 0; i < 256; ++i) {
      // For kind 2 the pixels keep their gray values and the palette does the thresholding: 127
      // shows black, 128 white. Later tone changes can therefore still move a pixel across the
      // limit.
      const uint8_t v = plan.kind == 1 ? uint8_t(i) : (i < 128 ? 0 : 255);
      pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = v;
      pal[4 * i + 3] = 0;
    }
  }
  // The arrays hold just the largest prescan ParsePrescanHeader accepts, so the plan must come
  // from PlanThumbnail.
  uint16_t columns[kMaxPrescanPixels], rows[kMaxPrescanRows];
  SelectionMap(h.pixels, plan.size.width, columns);
  SelectionMap(h.rows, plan.size.height, rows);
  uint8_t* pixels = dib.data() + plan.pixelOffset;
  uint32_t out = 0;
  // Bitmap rows run bottom-up: the first one comes from the file's last row.
  for (uint32_t i = 0; i < h.rows && out < plan.size.height; ++i) {
    if (rows[i] == 0) continue;
    const uint8_t* src = data.data() + size_t(h.rows - 1 - i) * rowBytes;
    uint8_t* line = pixels + size_t(out) * plan.stride;
    uint8_t* p = line;
    // Ends at the last pixel, not at the stride, so the padding bytes are not written here.
    uint8_t* const end = line + (colour ? 3 : 1) * size_t(plan.size.width);
    for (uint32_t x = 0; x < h.pixels; ++x) {
      const uint8_t* px = src + 3 * size_t(x);
      for (uint16_t k = 0; k < columns[x] && p < end; ++k) {
        // The file stores red first and a 24-bit DIB blue first, hence the reversed order. An
        // 8-bit thumbnail takes the red sample.
        if (colour) {
          *p++ = px[2];
          *p++ = px[1];
          *p++ = px[0];
        } else {
          *p++ = px[0];
        }
      }
    }
    ++out;
    // Starts at 1 because the first copy is already in place; repeated rows are copied from it,
    // padding included.
    for (uint16_t k = 1; k < rows[i] && out < plan.size.height; ++k, ++out)
      memcpy(pixels + size_t(out) * plan.stride, line, plan.stride);
  }
  return 1;
}

size_t ThumbnailScratchBytes(uint32_t stride) {
  const size_t three = 3 * size_t(stride);
  return three > 65536 ? three : 65536;
}

int ApplyAdjustments(std::span<uint8_t> dib, const ToneLut& lut, const ThumbnailAdjustments& adj,
                     SharpenFilter* filter) {
  if (dib.size() < kDibHeaderBytes) return 0;
  const DibHeader h = LoadDibHeader(dib.data());
  if ((h.bitCount != 24 && h.bitCount != 8) || h.width <= 0 || h.height <= 0 || h.width > kMaxThumbnailSide ||
      h.height > kMaxThumbnailSide)
    return 0;
  const bool colour = h.bitCount == 24;
  const uint32_t width = uint32_t(h.width), height = uint32_t(h.height);
  const uint32_t stride = DibStride(h.bitCount, width);
  const size_t offset = kDibHeaderBytes + (colour ? 0 : kDibPaletteBytes);
  const size_t bytes = size_t(stride) * height;
  // The sizes come from the bitmap's own header, so they are compared with the buffer before a
  // pixel is touched.
  if (dib.size() < offset + bytes) return 0;
  std::span<uint8_t> pixels = dib.subspan(offset, bytes);

  // Sharpening comes before the tables, so the filter works on samples the tone LUT has not
  // changed yet.
  if (adj.sharpness != 0 && adj.openTool != kToolSharp && filter && !filter->scratch.empty()) {
    filter->firstChunkDone = 0;  // every thumbnail is an image of its own
    if (colour) {
      SharpenLinesWith(*filter, pixels, height, kSharpenRgbRows, width, adj.sharpness, kKindColour);
    } else {
      // Filtered over the image width like a gray scan line, so the padding is no neighbour.
      uint8_t* p = pixels.data();
      // Packs the rows together, going upwards because each target lies below its source. They may
      // overlap, hence memmove: with width 5 and stride 8, row 1 moves from byte 8 to byte 5.
      for (uint32_t r = 1; r < height && stride != width; ++r) memmove(p + size_t(r) * width, p + size_t(r) * stride, width);
      SharpenLinesWith(*filter, pixels, height, kSharpenGreyLines, width, adj.sharpness, kKindGray);
      // The loop below steps by stride, so the packed rows have to be spread out again first.
      if (stride != width) PadRows(pixels, width, stride - width, height);
    }
  }

  const HueSatSet hs = {Clamp<int32_t>(adj.hueSat.hue, -180, 180), Clamp<int32_t>(adj.hueSat.saturation, -100, 100),
                        Clamp<int32_t>(adj.hueSat.lightness, -100, 100)};
  // Neutral settings, 8-bit bitmaps and an open Hue/Saturation tool skip this stage.
  const bool hueSat = colour && adj.openTool != kToolHueSat && (hs.hue != 0 || hs.saturation != 0 || hs.lightness != 0);
  for (uint32_t r = 0; r < height; ++r) {
    std::span<uint8_t> row = pixels.subspan(size_t(r) * stride, stride);
    if (colour) {
      // Red is the third byte of a pixel, so table 0 starts at offset 2 and table 2 at offset 0.
      ApplyLut(row.subspan(2), std::span<const uint8_t, 256>(lut.table[0]), width, 3);
      ApplyLut(row.subspan(1), std::span<const uint8_t, 256>(lut.table[1]), width, 3);
      ApplyLut(row, std::span<const uint8_t, 256>(lut.table[2]), width, 3);
      // Runs on samples already mapped by the tables. The clamped settings are shifted to
      // non-negative ranges: hue -30 becomes 330, saturation -100 becomes 0.
      if (hueSat)
        HueSatLight(row, 3 * size_t(width), 1, (hs.hue + 360) % 360, hs.saturation + 100, hs.lightness + 100,
                    kBlueFirst);
    } else {
      ApplyLut(row, std::span<const uint8_t, 256>(lut.table[0]), width, 1);
    }
  }
  return 1;
}

int StripBitmapBytes(int is8bit, int32_t width, uint32_t* bytes) {
  if (width <= 0 || width > kMaxThumbnailSide) return 0;
  const uint32_t stride = DibStride(is8bit ? 8 : 24, uint32_t(width));
  *bytes = uint32_t(kDibHeaderBytes + (is8bit ? kDibPaletteBytes : 0)) + stride + 96;
  return 1;
}

void FillStripBitmap(int is8bit, int32_t width, std::span<uint8_t> dib) {
  uint32_t bytes;
  // A bad width or a short buffer leaves dib untouched. Otherwise the pixel row is left at 0.
  if (!StripBitmapBytes(is8bit, width, &bytes) || dib.size() < bytes) return;
  memset(dib.data(), 0, bytes);
  const uint32_t stride = DibStride(is8bit ? 8 : 24, uint32_t(width));
  StoreDibHeader(dib.data(), {width, 1, 1, uint16_t(is8bit ? 8 : 24), 0, stride, 10, 10, is8bit ? 256u : 0u, 0});
  if (is8bit) {
    uint8_t* pal = dib.data() + kDibHeaderBytes;
    for (int i = 0; i < 256; ++i) pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = uint8_t(i);
  }
}

ThumbnailPaintPath ChoosePaintPath(uint16_t bitCount, int displayBits, int kind) {
  // Tested first, so black-and-white takes the palette path on whatever display. Dithering remains
  // for the colour kind at 8 display bits or fewer.
  if ((bitCount == 8 && displayBits > 8) || kind == kKindBw) return kPaintWithPalette;
  if (displayBits > 8 || kind == kKindGray) return kPaintDirect;
  return kPaintDithered;
}

// The 1064 bytes are the DIB header and 256 colour entries of 4 bytes; the pixels are not part of
// it.
void DitheredPaintHeader(uint16_t width, uint16_t height, std::span<uint8_t, 1064> header) {
  memset(header.data(), 0, header.size());
  StoreDibHeader(header.data(), {width, height, 1, 8, 0, DibStride(8, width) * height, 0, 0, 256, 0});
  WriteColourCubeTable(header.subspan<kDibHeaderBytes, 1024>());
}

}  // namespace hv
