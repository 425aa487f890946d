// Production rotation: the shape and argument rules (which the reference shares), then the blocked
// transposes of the chosen instruction set (kernel_table.h). For 1 bit the lines go in groups of
// eight, one destination byte column per group, a strip's columns side by side.
#include "pipeline/kernel_args.h"
#include "pipeline/kernel_table.h"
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

namespace {

void Rotate1(uint8_t* image, const RotatedShape& shape, uint32_t totalLines, const uint8_t* strip,
             size_t lineBytes, uint32_t lines, uint32_t firstLine, bool right) {
  // Right: line k sits at padded position k + pad (pad = 8C - T) and fills byte column
  // C-1-group, taking bit i for position i in the group; left: position k, byte column = group,
  // bit 7-i. The strip's columns go to the kernel side by side, so each destination row gets
  // all of its bytes from this strip in one pass.
  const int64_t C = shape.rowBytes;
  const int64_t pad = right ? C * 8 - totalLines : 0;
  const int64_t begin = int64_t(firstLine), end = begin + lines;
  const int64_t gFirst = (begin + pad) / 8, gLast = (end - 1 + pad) / 8;
  const int64_t colFirst = right ? C - 1 - gLast : gFirst, colLast = right ? C - 1 - gFirst : gLast;
  const auto kernel = kernel::Kernels().rotate1;
  const int64_t most = int64_t(kernel::BitColumns::kMax);
  for (int64_t c0 = colFirst; c0 <= colLast; c0 += most) {
    kernel::BitColumns cols{};
    cols.right = right;
    cols.col0 = size_t(c0);
    cols.count = size_t(colLast - c0 + 1 < most ? colLast - c0 + 1 : most);
    for (size_t n = 0; n < cols.count; ++n) {
      const int64_t g = right ? C - 1 - (c0 + int64_t(n)) : c0 + int64_t(n);
      for (int i = 0; i < 8; ++i) {
        const int64_t k = 8 * g + i - pad;
        if (k >= begin && k < end) {
          const int bit = right ? i : 7 - i;
          cols.rows[8 * n + size_t(bit)] = strip + size_t(k - begin) * lineBytes;
          cols.present[n] = uint8_t(cols.present[n] | (1u << bit));
        }
      }
    }
    kernel(image, shape.rowBytes, lineBytes, &cols);
  }
}

int Rotate(std::span<uint8_t> image, std::span<const uint8_t> strip, uint32_t lineBytes, uint32_t lines,
           uint32_t totalLines, uint32_t firstLine, int32_t bitsPerPixel, bool right) {
  RotatedShape shape;
  if (!rotate::CheckArgs(image, strip, lineBytes, lines, totalLines, firstLine, bitsPerPixel, &shape))
    return 0;
  if (lines == 0) return 1;
  if (bitsPerPixel == 1) {
    Rotate1(image.data(), shape, totalLines, strip.data(), lineBytes, lines, firstLine, right);
    return 1;
  }
  const kernel::Placement p{image.data(), shape.rowBytes, shape.rows, totalLines, right};
  if (bitsPerPixel == 8) kernel::Kernels().rotate8(&p, strip.data(), lines, firstLine);
  else kernel::Kernels().rotate24(&p, strip.data(), lineBytes, lines, firstLine);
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

}  // namespace hv
