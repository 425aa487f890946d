// Reference line kernels: the arithmetic written out one sample at a time, as the definition the
// production kernels are compared against. Clarity over speed; nothing here is on the hot path.
#include "pipeline/kernel_args.h"
#include "pipeline/line_kernels.h"

namespace hv::ref {

// Computes each kernel's result with plain loops and integer arithmetic, after the same argument
// checks as the production form and with the same return values. Colour adjustment unpacks a pixel
// into ints, passes it through HslPixel and stores it back in the same byte order. The sharpen
// entry points differ only in their extents and positions: all of them run FilterRows, which
// gathers the neighbour sums and lets FilterValue decide the byte or refuse it. Truncating
// divisions are part of the defined result, so regrouping a formula can change bytes.
int ApplyLut(std::span<uint8_t> buffer, std::span<const uint8_t, 256> table, size_t count, size_t step) {
  size_t extent;
  if (step == 0 || !kernel::StridedExtent(count, step, &extent) || extent > buffer.size()) return 0;
  for (size_t i = 0; i < count; ++i) buffer[i * step] = table[buffer[i * step]];
  return 1;
}

int CountHistogram(std::span<const uint8_t> buffer, std::span<uint32_t, 256> counters, size_t count,
                   size_t step) {
  size_t extent;
  if (step == 0 || !kernel::StridedExtent(count, step, &extent) || extent > buffer.size()) return 0;
  for (size_t i = 0; i < count; ++i) {
    // Low word, then the carry into the high word.
    uint32_t& c = counters[buffer[i * step]];
    uint16_t low = uint16_t(c), high = uint16_t(c >> 16);
    low = uint16_t(low + 1);
    // A count of 0x0001FFFF has its low word wrap to 0 and its high word go to 2, giving
    // 0x00020000.
    if (low == 0) high = uint16_t(high + 1);
    c = uint32_t(low) | (uint32_t(high) << 16);
  }
  return 1;
}

namespace {

// One pixel through hue rotation, saturation and lightness; r, g, b in red-green-blue order.
void HslPixel(int& r, int& g, int& b, int h, int s, int l) {
  // Grey has no hue and would make the divisors below zero, so it skips to the lightness step. In
  // every branch here the divisor is mx - mn, which is then positive.
  if (!(r == g && g == b)) {
    int mx, mid, mn, hh;
    if (r >= g && g >= b) {
      mx = r; mid = g; mn = b; hh = (g - b) * 60 / (r - b);
    } else if (g > r && r >= b) {
      // For (100, 200, 50) this gives 59 + 100 * 60 / 150 = 99. With neutral settings red then
      // comes back as 103, not 100, so a shortcut for neutral settings would change the result.
      mx = g; mid = r; mn = b; hh = 59 + (g - r) * 60 / (g - b);
    } else if (g >= b && b > r) {
      mx = g; mid = b; mn = r; hh = 119 + (b - r) * 60 / (g - r);
    } else if (b > g && g > r) {
      mx = b; mid = g; mn = r; hh = 179 + (b - g) * 60 / (b - r);
    } else if (b > r && r >= g) {
      mx = b; mid = r; mn = g; hh = 239 + (r - g) * 60 / (b - g);
    } else {  // r >= b > g
      mx = r; mid = b; mn = g; hh = 299 + (r - b) * 60 / (r - g);
    }
    hh += h;
    // The hue is at most 358 before the turn and h at most 359, so one subtraction is enough.
    if (hh >= 360) hh -= 360;

    int bigM, smallM;
    if (s < 100) {
      int k = 100 - s;
      int a = (mx + mid + mn) / 3;
      // Both ends move towards the mean. With mx 200, mid 100, mn 50 and s 50, a is 116 and the
      // ends become 158 and 83; at s 0 both equal a, which is grey.
      bigM = mx - (mx - a) * k / 100;
      smallM = mn + (a - mn) * k / 100;
    } else {
      int k = s - 100;
      // One limit serves both ends, so they stay in 0..255 and move by the same amount. For mx
      // 200, mn 50 and s 200, delta is 100 but is cut to 50, giving 250 and 0.
      int limit = 255 - mx < mn ? 255 - mx : mn;
      int delta = (mx - mn) * k / 150;
      if (delta > limit) delta = limit;
      bigM = mx + delta;
      smallM = mn - delta;
    }

    int t;
    // A boundary belongs to the lower sector: hue 60 gives t = 60, the full range, and 61 starts
    // again at 1.
    if (hh <= 60) t = hh;
    else if (hh <= 120) t = hh - 60;
    else if (hh <= 180) t = hh - 120;
    else if (hh <= 240) t = hh - 180;
    else if (hh <= 300) t = hh - 240;
    else t = hh - 300;
    // The middle channel is rebuilt from the hue; mid itself counts only towards the mean above.
    int x = (bigM - smallM) * t / 60;
    if (hh <= 60) { r = bigM; g = smallM + x; b = smallM; }
    else if (hh <= 120) { r = bigM - x; g = bigM; b = smallM; }
    else if (hh <= 180) { r = smallM; g = bigM; b = smallM + x; }
    else if (hh <= 240) { r = smallM; g = bigM - x; b = bigM; }
    else if (hh <= 300) { r = smallM + x; g = smallM; b = bigM; }
    else { r = bigM; g = smallM; b = bigM - x; }
  }
  int* v[3] = {&r, &g, &b};
  for (int* p : v) {
    // The part taken away is truncated, not the result: 101 at l 50 loses 50 and becomes 51. Greys
    // pass through here as well.
    if (l < 100) {
      *p = *p - *p * (100 - l) / 100;
    } else if (l > 100) {
      *p = *p + (255 - *p) * (l - 100) / 100;
      if (*p > 255) *p = 255;
    }
  }
}

// The filter formula of one level on the own sample c, the sum n of the four edge neighbours and
// the sum d of the four diagonal ones; -1 when the result is not to be written.
int FilterValue(int level, int c, int n, int d) {
  int v;
  switch (level) {
    // Each division truncates on its own. With c 100 and n 360 the three sharpen levels give 105,
    // 110 and 115; a flat area, where n is 4c, keeps its value.
    case 1: v = (c + c / 2) - n / 8; break;
    case 2: v = 2 * c - n / 4; break;
    case 3: v = (2 * c + c / 2) - (3 * n) / 8; break;
    // The soften results are means of bytes and cannot leave 0..255, so they skip the range test.
    case -1: return (c + n / 4) / 2;
    default: return (c + n + d) / 9;
  }
  return v < 0 || v > 255 ? -1 : v;
}

// Filters positions first, first+h, ... <= last of each destination row: horizontal
// neighbours h bytes apart, vertical ones `stride` apart.
void FilterRows(int level, uint8_t* dst, const uint8_t* src, size_t rows, size_t stride, size_t first,
                size_t last, size_t h, size_t every) {
  // Written as i + 2 < rows because rows - 2 would wrap for fewer than two rows.
  for (size_t i = 0; i + 2 < rows; ++i) {
    const uint8_t* up = src + i * stride;
    const uint8_t* own = up + stride;
    const uint8_t* down = own + stride;
    uint8_t* out = dst + i * stride;
    // The callers pass first equal to h, so x - h never falls before the start of the row.
    for (size_t x = first; x <= last; x += every) {
      int n = up[x] + own[x - h] + own[x + h] + down[x];
      int d = up[x - h] + up[x + h] + down[x - h] + down[x + h];
      int v = FilterValue(level, own[x], n, d);
      // A refused value is not clamped; the destination keeps its byte, so its earlier content
      // shows through.
      if (v >= 0) out[x] = uint8_t(v);
    }
  }
}

}  // namespace

int HueSatLight(std::span<uint8_t> buffer, size_t byteCount, size_t rowCount, int32_t hue,
                int32_t saturation, int32_t lightness, int32_t order) {
  size_t pixels;
  if (!kernel::HslArgsValid(hue, saturation, lightness) ||
      !kernel::HslPixels(buffer.size(), byteCount, rowCount, &pixels))
    return 0;
  // Red and blue sit at opposite ends of the pixel, so bi follows from ri and green stays at 1.
  int ri = order == 0 ? 0 : 2, bi = 2 - ri;
  for (size_t p = 0; p < pixels; ++p) {
    uint8_t* px = buffer.data() + 3 * p;
    int r = px[ri], g = px[1], b = px[bi];
    HslPixel(r, g, b, hue, saturation, lightness);
    px[ri] = uint8_t(r);
    px[1] = uint8_t(g);
    px[bi] = uint8_t(b);
  }
  return 1;
}

int SharpenOneByte(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                   size_t stride) {
  kernel::SharpenExtent e = kernel::OneByteExtent(level, dst.size(), src.size(), rows, stride);
  if (!e.valid || kernel::Overlap(dst.data(), e.dstBytes, src.data(), e.srcBytes)) return 0;
  if (e.work) FilterRows(level, dst.data(), src.data(), rows, stride, 1, stride - 2, 1, 1);
  return 1;
}

int SharpenThreeByte(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                     size_t pixels, size_t stride) {
  kernel::SharpenExtent e =
      kernel::ThreeByteExtent(level, dst.size(), src.size(), rows, pixels, stride, 2);
  if (!e.valid || kernel::Overlap(dst.data(), e.dstBytes, src.data(), e.srcBytes)) return 0;
  // With 5 pixels the positions are 3, 6 and 9, and the last read is byte 12, or 3 * pixels - 3.
  if (e.work) FilterRows(level, dst.data(), src.data(), rows, stride, 3, 3 * (pixels - 2), 3, 3);
  return 1;
}

int SharpenPixels(int32_t level, std::span<uint8_t> dst, std::span<const uint8_t> src, size_t rows,
                  size_t pixels, size_t stride) {
  // No bytes are taken off here: the pass for channel 2 reads up to byte 3 * pixels - 1 of a row.
  kernel::SharpenExtent e =
      kernel::ThreeByteExtent(level, dst.size(), src.size(), rows, pixels, stride, 0);
  if (!e.valid || kernel::Overlap(dst.data(), e.dstBytes, src.data(), e.srcBytes)) return 0;
  if (!e.work) return 1;
  // Literally the three one-channel calls.
  for (size_t c = 0; c < 3; ++c)
    FilterRows(level, dst.data() + c, src.data() + c, rows, stride, 3, 3 * (pixels - 2), 3, 3);
  return 1;
}

int InterleavePlane(std::span<uint8_t> dst, std::span<const uint8_t> src, size_t count) {
  size_t dstBytes;
  if (!kernel::StridedExtent(count, 3, &dstBytes) || dstBytes > dst.size() || count > src.size() ||
      kernel::Overlap(dst.data(), dstBytes, src.data(), count))
    return 0;
  // The two bytes between samples are left alone, so three calls at offsets 0, 1 and 2 can build a
  // colour line.
  for (size_t i = 0; i < count; ++i) dst[3 * i] = src[i];
  return 1;
}

int PadRows(std::span<uint8_t> buffer, size_t rowBytes, size_t padBytes, size_t rows) {
  size_t total;
  if (!kernel::MulAdd(rows, rowBytes + padBytes, 0, &total) || rowBytes + padBytes < rowBytes ||
      total > buffer.size())
    return 0;
  size_t wide = rowBytes + padBytes;
  for (size_t k = rows; k-- > 0;) {
    // Copied from the end because a row can overlap its target: with 3-byte rows and 1 pad byte,
    // row 1 moves from bytes 3-5 to 4-6, and a forward copy would overwrite byte 4 before reading
    // it.
    for (size_t j = rowBytes; j-- > 0;) buffer[k * wide + j] = buffer[k * rowBytes + j];
    for (size_t j = 0; j < padBytes; ++j) buffer[k * wide + rowBytes + j] = 0;
  }
  return 1;
}

int SwapRedBlue(std::span<uint8_t> buffer, size_t count) {
  size_t bytes;
  if (!kernel::MulAdd(count, 3, 0, &bytes) || bytes > buffer.size()) return 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t t = buffer[3 * i];
    buffer[3 * i] = buffer[3 * i + 2];
    buffer[3 * i + 2] = t;
  }
  return 1;
}

}  // namespace hv::ref
