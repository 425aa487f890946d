// Production line kernels: every argument checked exactly as the reference checks it, the per-call
// tables built, then the inner loop of the chosen instruction set (kernel_table.h) does the work.
#include <cstring>

#include "pipeline/kernel_args.h"
#include "pipeline/kernel_table.h"
#include "pipeline/line_kernels.h"

namespace hv {

// Turns the counts of a call into byte extents and returns 0 before any write if these do not fit
// or, for the two-buffer kernels, overlap. A valid call with nothing to do returns 1. The rest
// goes to the table that kernel::Kernels() gives, except histograms, lookups at steps other than 1
// and 3, and row padding, which take the same path on every processor.
int ApplyLut(std::span<uint8_t> buffer, std::span<const uint8_t, 256> table, size_t count, size_t step) {
  size_t extent;
  if (step == 0 || !kernel::StridedExtent(count, step, &extent) || extent > buffer.size()) return 0;
  if (count == 0) return 1;
  if (step == 1) kernel::Kernels().lut1(buffer.data(), table.data(), count);
  else if (step == 3) kernel::Kernels().lut3(buffer.data(), table.data(), count);
  else kernel::scalar::LutStep(buffer.data(), table.data(), count, step);
  return 1;
}

int CountHistogram(std::span<const uint8_t> buffer, std::span<uint32_t, 256> counters, size_t count,
                   size_t step) {
  size_t extent;
  if (step == 0 || !kernel::StridedExtent(count, step, &extent) || extent > buffer.size()) return 0;
  // Counts are added to what the counters already hold, so several calls can build up one
  // histogram.
  kernel::scalar::Histogram(buffer.data(), counters.data(), count, step);
  return 1;
}

int HueSatLight(std::span<uint8_t> buffer, size_t byteCount, size_t rowCount, int32_t hue,
                int32_t saturation, int32_t lightness, int32_t order) {
  size_t pixels;
  if (!kernel::HslArgsValid(hue, saturation, lightness) ||
      !kernel::HslPixels(buffer.size(), byteCount, rowCount, &pixels))
    return 0;
  const kernel::HslCall c{hue, saturation, lightness};
  // Any non-zero order becomes 2, the index of the red byte in a blue-first pixel.
  if (pixels) kernel::Kernels().hsl(buffer.data(), pixels, &c, order == 0 ? 0 : 2);
  return 1;
}

int SharpenOneByte(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                   size_t stride) {
  kernel::SharpenExtent e = kernel::OneByteExtent(level, dst.size(), src.size(), rows, stride);
  if (!e.valid || kernel::Overlap(dst.data(), e.dstBytes, src.data(), e.srcBytes)) return 0;
  // The last position is inclusive: a stride of 10 filters bytes 1 to 8. The unsigned stride - 2
  // is worked out only when e.work is set.
  if (e.work) kernel::Kernels().filterRows(level, dst.data(), src.data(), rows, stride, 1, stride - 2, 1, false);
  return 1;
}

int SharpenThreeByte(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                     size_t pixels, size_t stride) {
  // The 2 shortens the last row's extent, because a span that starts at the third channel ends two
  // bytes before a whole row would.
  kernel::SharpenExtent e = kernel::ThreeByteExtent(level, dst.size(), src.size(), rows, pixels, stride, 2);
  if (!e.valid || kernel::Overlap(dst.data(), e.dstBytes, src.data(), e.srcBytes)) return 0;
  if (e.work)
    kernel::Kernels().filterRows(level, dst.data(), src.data(), rows, stride, 3, 3 * (pixels - 2), 3, true);
  return 1;
}

int SharpenPixels(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                  size_t pixels, size_t stride) {
  kernel::SharpenExtent e = kernel::ThreeByteExtent(level, dst.size(), src.size(), rows, pixels, stride, 0);
  if (!e.valid || kernel::Overlap(dst.data(), e.dstBytes, src.data(), e.srcBytes)) return 0;
  // With 5 pixels this filters bytes 3 to 11, all channels of pixels 1 to 3; the one-channel form
  // takes bytes 3, 6 and 9.
  if (e.work)
    kernel::Kernels().filterRows(level, dst.data(), src.data(), rows, stride, 3, 3 * pixels - 4, 3, false);
  return 1;
}

int InterleavePlane(std::span<uint8_t> dst, std::span<const uint8_t> src, size_t count) {
  size_t dstBytes;
  if (!kernel::StridedExtent(count, 3, &dstBytes) || dstBytes > dst.size() || count > src.size() ||
      kernel::Overlap(dst.data(), dstBytes, src.data(), count))
    return 0;
  if (count) kernel::Kernels().interleave(dst.data(), src.data(), count);
  return 1;
}

int PadRows(std::span<uint8_t> buffer, size_t rowBytes, size_t padBytes, size_t rows) {
  size_t total;
  // An overflowing rowBytes + padBytes wraps to less than rowBytes, so total means something only
  // once that test has passed too.
  if (!kernel::MulAdd(rows, rowBytes + padBytes, 0, &total) || rowBytes + padBytes < rowBytes ||
      total > buffer.size())
    return 0;
  const size_t wide = rowBytes + padBytes;
  uint8_t* p = buffer.data();
  // Last row first: a row only ever moves up, onto bytes already moved or its own.
  for (size_t k = rows; k-- > 0;) {
    std::memmove(p + k * wide, p + k * rowBytes, rowBytes);
    // The zeros fall beyond row k's own packed bytes, on bytes of later rows that have already
    // moved.
    std::memset(p + k * wide + rowBytes, 0, padBytes);
  }
  return 1;
}

int SwapRedBlue(std::span<uint8_t> buffer, size_t count) {
  size_t bytes;
  if (!kernel::MulAdd(count, 3, 0, &bytes) || bytes > buffer.size()) return 0;
  if (count) kernel::Kernels().swap(buffer.data(), count);
  return 1;
}

}  // namespace hv
