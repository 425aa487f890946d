// Reference rotation, pixel by pixel and bit by bit; the shape and argument rules it shares with
// the production rotation are in rotate.cpp.
#include "pipeline/rotate.h"

namespace hv {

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
