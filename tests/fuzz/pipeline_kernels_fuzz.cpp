// Fuzzes the production line kernels against the reference: the input picks the kernel, its
// arguments (valid or not) and the instruction-set path, and supplies the bytes; any difference
// in the result code or in a single output byte aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "pipeline/line_kernels.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Same(int a, int b, const Bytes& x, const Bytes& y) {
  if (a != b || x != y) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hv;
  if (size < 10) return 0;
  const uint8_t op = data[0] % 9;
  LimitKernelIsa(KernelIsa(data[1] % (kIsaAvx512Vbmi + 1)));
  const uint16_t p0 = LoadLe16(data + 2), p1 = LoadLe16(data + 4), p2 = LoadLe16(data + 6);
  const uint8_t p3 = data[8], p4 = data[9];
  const Bytes payload(data + 10, data + size);
  const size_t n = payload.size();
  static const int32_t kLevels[] = {1, 2, 3, -1, -2, 0, 4};
  const int32_t level = kLevels[p3 % 7];
  Bytes a = payload, b = payload;
  // The second buffer: the payload reversed, so that source and destination differ.
  Bytes other(payload.rbegin(), payload.rend());

  switch (op) {
    case 0: {  // ApplyLut: the table is the start of the input, the step and count from it
      uint8_t table[256];
      for (int v = 0; v < 256; ++v) table[v] = data[(v * 7 + p0) % size];
      size_t step = p1 % 7, count = p2 % (n + 2);
      std::span<const uint8_t, 256> t(table, 256);
      Same(ref::ApplyLut(a, t, count, step), ApplyLut(b, t, count, step), a, b);
      break;
    }
    case 1: {  // CountHistogram, counters starting near the 16-bit carry
      std::vector<uint32_t> ca(256), cb(256);
      for (int v = 0; v < 256; ++v) ca[v] = cb[v] = 0xFFF0u + data[v % size];
      size_t step = p1 % 5, count = p2 % (n + 2);
      int ra = ref::CountHistogram(payload, std::span<uint32_t, 256>(ca.data(), 256), count, step);
      int rb = CountHistogram(payload, std::span<uint32_t, 256>(cb.data(), 256), count, step);
      if (ra != rb || ca != cb) std::abort();
      break;
    }
    case 2: {  // HueSatLight, in range most of the time
      int32_t hue = p0 % 380, sat = p1 % 210, light = p2 % 210;
      size_t rows = 1 + p3 % 3, bytes = n / rows + p4 % 3;
      Same(ref::HueSatLight(a, bytes, rows, hue, sat, light, p4 & 8),
           HueSatLight(b, bytes, rows, hue, sat, light, p4 & 8), a, b);
      break;
    }
    case 3: {  // one-byte sharpen over rows of `stride` bytes
      size_t stride = 1 + p0 % 300, rows = p1 % (n / stride + 2);
      Bytes da = other, db = other;
      Same(ref::SharpenOneByte(level, da, payload, rows, stride), SharpenOneByte(level, db, payload, rows, stride),
           da, db);
      break;
    }
    case 4:
    case 5: {  // three-byte sharpen, one channel (op 4) or fused (op 5)
      size_t pixels = 1 + p0 % 120, stride = 3 * pixels + p2 % 5;
      size_t rows = p1 % (n / stride + 2), channel = op == 4 ? p4 % 3 : 0;
      if (channel >= n || channel >= other.size()) break;
      std::span<const uint8_t> src(payload.data() + channel, n - channel);
      Bytes da = other, db = other;
      std::span<uint8_t> sa(da.data() + channel, n - channel), sb(db.data() + channel, n - channel);
      if (op == 4)
        Same(ref::SharpenThreeByte(level, sa, src, rows, pixels, stride),
             SharpenThreeByte(level, sb, src, rows, pixels, stride), da, db);
      else
        Same(ref::SharpenPixels(level, sa, src, rows, pixels, stride),
             SharpenPixels(level, sb, src, rows, pixels, stride), da, db);
      break;
    }
    case 6: {  // InterleavePlane into the reversed payload
      size_t count = p0 % (n / 3 + 3);
      Bytes da = other, db = other;
      Same(ref::InterleavePlane(da, payload, count), InterleavePlane(db, payload, count), da, db);
      break;
    }
    case 7: {  // PadRows
      size_t row = p0 % 200, pad = 1 + p1 % 40, rows = p2 % 50;
      Same(ref::PadRows(a, row, pad, rows), PadRows(b, row, pad, rows), a, b);
      break;
    }
    default: {  // SwapRedBlue
      size_t count = p0 % (n / 3 + 2);
      Same(ref::SwapRedBlue(a, count), SwapRedBlue(b, count), a, b);
      break;
    }
  }
  return 0;
}
