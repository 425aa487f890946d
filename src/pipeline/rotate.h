// Quarter-turn rotation of a whole raw image, fed strip by strip as the lines come from the
// spool, for 1-bit (eight pixels a byte, most significant bit first), 8-bit and 24-bit pixels.
//
// hv::ref is the pixel-by-pixel definition, hv:: the blocked production form; both place the
// same bytes. The caller owns the destination (zero-filled, RotatedShape's imageBytes or more)
// and says where each strip starts in the source image, so strips may have any height.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace hv {

// The rotated image of a source of totalLines lines of lineBytes bytes.
struct RotatedShape {
  uint32_t rowBytes;    // 8 bit: totalLines; 24 bit: 3 * totalLines; 1 bit: ceil(totalLines / 8)
  uint32_t rows;        // 8 bit: lineBytes; 24 bit: lineBytes / 3; 1 bit: 8 * lineBytes
  uint32_t imageBytes;  // rows * rowBytes
};

// 1 and the shape, or 0 for a bit depth other than 1, 8, 24, an empty source or a size that
// does not fit in 32 bits.
int RotateShape(uint32_t lineBytes, uint32_t totalLines, int32_t bitsPerPixel, RotatedShape* out);

// Rotated rows that a left rotation puts first and that come from the cropped right-hand part of
// the raw lines: pixels per raw line (rawLineUnit, or 8 * rawLineUnit bytes for 1 bit) minus
// imageWidth. 0 and nothing stored when the image is wider than the raw line or the depth is bad.
int RotateLeftSkip(uint32_t rawLineUnit, uint32_t imageWidth, int32_t bitsPerPixel, uint32_t* rows);

// Right 90 (clockwise): source line k goes to destination column totalLines-1-k, its pixel x to
// destination row x. For 1 bit each destination row has ceil(T/8) bytes, so its last
// ceil(T/8)*8 - T bit columns lie beyond the last pixel; they are never written.
//
// Places `lines` lines of lineBytes bytes from `strip` as source lines firstLine ...; returns 0,
// touching nothing, when they do not lie inside the image, a span is too short, the spans
// overlap or the depth is bad. Bits of a 1-bit destination byte that belong to lines outside
// the strip keep their value, so strips need not start on a multiple of eight lines.
int RotateRight(std::span<uint8_t> image, std::span<const uint8_t> strip, uint32_t lineBytes,
                uint32_t lines, uint32_t totalLines, uint32_t firstLine, int32_t bitsPerPixel);

// Left 90 (counter-clockwise): source pixel x of line k goes to destination row
// pixelsPerLine-1-x, column k. Same contract as RotateRight.
int RotateLeft(std::span<uint8_t> image, std::span<const uint8_t> strip, uint32_t lineBytes,
               uint32_t lines, uint32_t totalLines, uint32_t firstLine, int32_t bitsPerPixel);

namespace ref {
int RotateRight(std::span<uint8_t> image, std::span<const uint8_t> strip, uint32_t lineBytes,
                uint32_t lines, uint32_t totalLines, uint32_t firstLine, int32_t bitsPerPixel);
int RotateLeft(std::span<uint8_t> image, std::span<const uint8_t> strip, uint32_t lineBytes,
               uint32_t lines, uint32_t totalLines, uint32_t firstLine, int32_t bitsPerPixel);
}  // namespace ref

namespace rotate {
// The checks both forms share: 1 when the call may go ahead (shape filled in).
int CheckArgs(std::span<uint8_t> image, std::span<const uint8_t> strip, uint32_t lineBytes,
              uint32_t lines, uint32_t totalLines, uint32_t firstLine, int32_t bitsPerPixel,
              RotatedShape* shape);
}  // namespace rotate

}  // namespace hv
