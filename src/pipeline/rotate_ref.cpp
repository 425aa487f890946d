// Reference rotation, pixel by pixel and bit by bit, plus the shape and argument rules that the
// production rotation shares.
#include "pipeline/kernel_args.h"
#include "pipeline/rotate.h"

namespace hv {

int RotateShape(uint32_t lineBytes, uint32_t totalLines, int32_t bitsPerPixel, RotatedShape* out) {
  uint64_t rowBytes, rows;
  switch (bitsPerPixel) {
    case 1: rowBytes = (uint64_t(totalLines) + 7) / 8; rows = uint64_t(lineBytes) * 8; break;
    case 8: rowBytes = totalLines; rows = lineBytes; break;
    case 24: rowBytes = uint64_t(totalLines) * 3; rows = lineBytes / 3; break;
    default: return 0;
  }
  uint64_t bytes = rowBytes * rows;
  if (rowBytes == 0 || rows == 0 || rowBytes > 0xFFFFFFFFu || rows > 0xFFFFFFFFu || bytes > 0xFFFFFFFFu)
    return 0;
  *out = RotatedShape{uint32_t(rowBytes), uint32_t(rows), uint32_t(bytes)};
  return 1;
}

int RotateLeftSkip(uint32_t rawLineUnit, uint32_t imageWidth, int32_t bitsPerPixel, uint32_t* rows) {
  uint64_t pixels;
  switch (bitsPerPixel) {
    case 1: pixels = uint64_t(rawLineUnit) * 8; break;
    case 8:
    case 24: pixels = rawLineUnit; break;
    default: return 0;
  }
  if (imageWidth > pixels) return 0;
  *rows = uint32_t(pixels - imageWidth);
  return 1;
}

namespace rotate {

int CheckArgs(std::span<uint8_t> image, std::span<const uint8_t> strip, uint32_t lineBytes,
              uint32_t lines, uint32_t totalLines, uint32_t firstLine, int32_t bitsPerPixel,
              RotatedShape* shape) {
  if (!RotateShape(lineBytes, totalLines, bitsPerPixel, shape)) return 0;
  if (firstLine > totalLines || lines > totalLines - firstLine) return 0;
  uint64_t stripBytes = uint64_t(lines) * lineBytes;
  if (stripBytes > strip.size() || shape->imageBytes > image.size()) return 0;
  if (kernel::Overlap(image.data(), shape->imageBytes, strip.data(), size_t(stripBytes))) return 0;
  return 1;
}

}  // namespace rotate

namespace ref {
namespace {

void SetBit(uint8_t* byte, int bit, bool on) {
  if (on) *byte = uint8_t(*byte | (1u << bit));
  else *byte = uint8_t(*byte & ~(1u << bit));
}

// Places one source line k; `right` picks the direction.
void PlaceLine(uint8_t* image, const uint8_t* line, uint32_t lineBytes, uint32_t totalLines,
               uint32_t k, int32_t bitsPerPixel, const RotatedShape& shape, bool right) {
  const size_t stride = shape.rowBytes;
  if (bitsPerPixel == 8) {
    for (uint32_t x = 0; x < lineBytes; ++x) {
      size_t row = right ? x : lineBytes - 1 - x;
      size_t col = right ? totalLines - 1 - k : k;
      image[row * stride + col] = line[x];
    }
  } else if (bitsPerPixel == 24) {
    uint32_t pixels = lineBytes / 3;
    for (uint32_t x = 0; x < pixels; ++x) {
      size_t row = right ? x : pixels - 1 - x;
      size_t col = right ? totalLines - 1 - k : k;
      for (int c = 0; c < 3; ++c) image[row * stride + 3 * col + c] = line[3 * x + c];
    }
  } else {
    // Column T-1-k or k, counted in pixels; bit 7 of a byte is its leftmost pixel.
    size_t col = right ? totalLines - 1 - k : k;
    size_t pixels = size_t(lineBytes) * 8;
    for (size_t q = 0; q < pixels; ++q) {
      bool on = (line[q / 8] >> (7 - q % 8)) & 1;
      size_t row = right ? q : pixels - 1 - q;
      SetBit(&image[row * stride + col / 8], int(7 - col % 8), on);
    }
  }
}

int Rotate(std::span<uint8_t> image, std::span<const uint8_t> strip, uint32_t lineBytes, uint32_t lines,
           uint32_t totalLines, uint32_t firstLine, int32_t bitsPerPixel, bool right) {
  RotatedShape shape;
  if (!rotate::CheckArgs(image, strip, lineBytes, lines, totalLines, firstLine, bitsPerPixel, &shape))
    return 0;
  for (uint32_t l = 0; l < lines; ++l)
    PlaceLine(image.data(), strip.data() + size_t(l) * lineBytes, lineBytes, totalLines, firstLine + l,
              bitsPerPixel, shape, right);
  return 1;
}

}  // namespace

int RotateRight(std::span<uint8_t> image, std::span<const uint8_t> strip, uint32_t lineBytes,
                uint32_t lines, uint32_t totalLines, uint32_t firstLine, int32_t bitsPerPixel) {
  return Rotate(image, strip, lineBytes, lines, totalLines, firstLine, bitsPerPixel, true);
}

int RotateLeft(std::span<uint8_t> image, std::span<const uint8_t> strip, uint32_t lineBytes,
               uint32_t lines, uint32_t totalLines, uint32_t firstLine, int32_t bitsPerPixel) {
  return Rotate(image, strip, lineBytes, lines, totalLines, firstLine, bitsPerPixel, false);
}

}  // namespace ref
}  // namespace hv
