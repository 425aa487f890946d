// Fuzzes the production rotation against the reference: depth, direction, line width, height,
// strip height and instruction-set path come from the input, the pixels too; the whole rotated
// image and every result code must match, or it aborts.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "pipeline/line_kernels.h"
#include "pipeline/rotate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hv;
  if (size < 6) return 0;
  static const int32_t kDepths[] = {1, 8, 24};
  const int32_t bpp = kDepths[data[0] % 3];
  const bool right = data[0] & 4;
  LimitKernelIsa(KernelIsa(data[1] % (kIsaAvx512Vbmi + 1)));
  const uint32_t lineBytes = 1 + data[2] % 100;
  // Short strips, or (top bit set) strips of 16 .. 143 lines, which go through tiles.
  const uint32_t strip = data[3] & 0x80 ? 16 + (data[3] & 0x7F) : 1 + data[3] % 20;
  const uint32_t skewFirst = data[4] % 3;  // strips that start off the group grid
  const std::vector<uint8_t> pixels(data + 5, data + size);
  const uint32_t total = uint32_t(pixels.size() / lineBytes);
  RotatedShape shape;
  if (total == 0 || !RotateShape(lineBytes, total, bpp, &shape)) return 0;

  std::vector<uint8_t> a(shape.imageBytes, 0x5A), b = a;
  auto fast = right ? RotateRight : RotateLeft;
  auto slow = right ? ref::RotateRight : ref::RotateLeft;
  uint32_t k = 0;
  for (uint32_t step = std::min(skewFirst + 1, strip); k < total; step = strip) {
    // The last strip may claim lines past the end: both forms must refuse it alike.
    uint32_t n = std::min(step + (data[1] & 0x80 ? 1u : 0u), total - k + (data[1] & 0x40 ? 1u : 0u));
    size_t have = std::min<size_t>(size_t(n) * lineBytes, pixels.size() - size_t(k) * lineBytes);
    std::vector<uint8_t> part(pixels.begin() + size_t(k) * lineBytes, pixels.begin() + size_t(k) * lineBytes + have);
    int ra = slow(a, part, lineBytes, n, total, k, bpp);
    int rb = fast(b, part, lineBytes, n, total, k, bpp);
    if (ra != rb) std::abort();
    k += std::max(n, 1u);
  }
  if (a != b) std::abort();
  return 0;
}
