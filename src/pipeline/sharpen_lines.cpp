// The chunked band filter over the sharpen kernels.
#include "pipeline/sharpen_lines.h"

#include <cstring>

#include "pipeline/line_kernels.h"

namespace hv {

// Works in 64 bits so that 3 x pixels cannot wrap. Padded forms round up to a multiple of 4: 5
// pixels give (15 + 3) & ~3 = 16 bytes as RGB rows and 8 as grey rows.
size_t SharpenLineBytes(int form, uint32_t pixels, int modeClass) {
  switch (form) {
    case kSharpenRgbRows: return size_t((3ull * pixels + 3) & ~3ull);
    case kSharpenGreyRows: return size_t((uint64_t(pixels) + 3) & ~3ull);
    case kSharpenGreyLines: return size_t(modeClass == 0 ? 3ull * pixels : uint64_t(pixels));
    case kSharpenColourLines: return size_t(3ull * pixels);
    default: return 0;
  }
}

int SharpenLinesWith(SharpenFilter& filter, std::span<uint8_t> image, uint32_t lines, int form,
                     uint32_t pixels, int32_t level, int modeClass, bool holdLast) {
  const size_t stride = SharpenLineBytes(form, pixels, modeClass);
  // A stride of 0 covers both a bad form and zero pixels, and must be refused before the divisions
  // by stride below.
  if (stride == 0 || lines == 0 || level < -2 || level > 3 || level == 0) return 0;
  if (filter.context.size() < stride || filter.scratch.size() / stride < 3) return 0;
  if (uint64_t(lines) * stride > image.size()) return 0;
  const bool oneByte = form == kSharpenGreyLines || form == kSharpenGreyRows;
  // Two scratch lines are kept for the neighbours, so room for 10 lines filters 8 at a time; the
  // check for three lines keeps this at least 1.
  const uint32_t chunkMax = uint32_t(filter.scratch.size() / stride) - 2;
  uint8_t* scratch = filter.scratch.data();
  uint8_t* context = filter.context.data();
  uint8_t* s = image.data();
  // A held last line is only the lower neighbour of the line before it.
  if (holdLast && lines < 2) return 1;
  uint32_t n = holdLast ? lines - 1 : lines;
  while (n > 0) {
    const uint32_t d = n < chunkMax ? n : chunkMax;
    // Scratch rows: the line above, the d chunk lines, the line below, all unfiltered.
    const uint8_t* above = filter.firstChunkDone ? context : s;
    filter.firstChunkDone = 1;
    memcpy(scratch, above, stride);
    memcpy(scratch + stride, s, size_t(d) * stride);
    // Lines after the chunk are still unfiltered in the image, so they can be read in place.
    const uint8_t* below = n > d || holdLast ? s + size_t(d) * stride : s + size_t(d - 1) * stride;
    memcpy(scratch + size_t(d + 1) * stride, below, stride);
    // Saved before the kernel overwrites s, and only after the old context has been copied to
    // scratch as the line above.
    memcpy(context, s + size_t(d - 1) * stride, stride);
    std::span<uint8_t> dst(s, size_t(d) * stride);
    std::span<const uint8_t> src(scratch, size_t(d + 2) * stride);
    if (oneByte)
      SharpenOneByte(level, dst, src, d + 2, stride);
    else
      SharpenPixels(level, dst, src, d + 2, pixels, stride);
    s += size_t(d) * stride;
    n -= d;
  }
  return 1;
}

}  // namespace hv
