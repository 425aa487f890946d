// The band filter of the sharpen and soften levels: lines of an image filtered in chunks that
// fit a scratch buffer, every line from its unfiltered neighbours. Shared by band processing
// (scan lines) and the adjustment previews (bitmap rows), so both give the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace hv {

// Forms of the lines.
inline constexpr int kSharpenColourLines = 0;  // 3 x pixels bytes a line
inline constexpr int kSharpenGreyLines = 1;    // pixels bytes a line (3 x pixels for a colour class)
inline constexpr int kSharpenRgbRows = 3;      // 24-bit rows padded to a multiple of 4
inline constexpr int kSharpenGreyRows = 4;     // 8-bit rows padded to a multiple of 4

// The caller's buffers and the state kept across the calls of one image. scratch holds a chunk
// with the line above and below it (at least three lines), context one line.
struct SharpenFilter {
  std::span<uint8_t> scratch;
  std::span<uint8_t> context;
  int firstChunkDone;  // 0 before the first call of an image
};

// Bytes of one line of the form (0 for a bad form). modeClass: 0 colour, 1 grey, 2 bi-level.
size_t SharpenLineBytes(int form, uint32_t pixels, int modeClass);

// Filters `lines` lines of `image` in place at `level`. Above the first line of an image is
// that line itself, above the first line of a later call the previous call's last line, below
// the last line of each call that line itself; inside a call every chunk sees the next one.
// 1 when filtered; 0 (nothing changed) for a bad form or level, buffers too small for a line,
// or an image shorter than the lines.
//
// holdLast: more lines follow, and the caller passes this call's last line again as the first
// line of the next call. That line is left unfiltered here (its lower neighbour is not in yet)
// and the line above it is kept, so the lines of calls in a row come out as one image would.
int SharpenLinesWith(SharpenFilter& filter, std::span<uint8_t> image, uint32_t lines, int form,
                     uint32_t pixels, int32_t level, int modeClass, bool holdLast = false);

}  // namespace hv
