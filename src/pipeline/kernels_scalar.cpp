// The kernels' plain inner loops: the table entries of a processor without vector units, the
// tails the vector forms leave, and the loops that have no vector form. Built with the flags of
// the rest of the library, so any processor the build targets runs them.
#include <cstring>

#include "pipeline/kernel_table.h"

namespace hv::kernel::scalar {

// ---- ApplyLut, CountHistogram ------------------------------------------------------------

void Lut1(uint8_t* p, const uint8_t* t, size_t count) {
  size_t i = 0;
  // Eight lookups per pair of 32-bit words: one load and one store per four bytes instead of
  // one each per byte (32-bit words keep it as fast in the i686 build).
  for (; i + 8 <= count; i += 8) {
    uint32_t w[2];
    // Copying through memcpy lets p have any alignment. Each looked-up byte returns to the bit
    // position it came from, so the result is the same in either byte order.
    std::memcpy(w, p + i, 8);
    for (uint32_t& v : w)
      v = uint32_t(t[v & 0xFF]) | uint32_t(t[(v >> 8) & 0xFF]) << 8 | uint32_t(t[(v >> 16) & 0xFF]) << 16 |
          uint32_t(t[v >> 24]) << 24;
    std::memcpy(p + i, w, 8);
  }
  for (; i < count; ++i) p[i] = t[p[i]];
}

// Only bytes at multiples of step are read or written, so the other channels of an interleaved
// pixel keep their values. count is in samples, not bytes.
void LutStep(uint8_t* p, const uint8_t* t, size_t count, size_t step) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint8_t* q = p + i * step;
    uint8_t a = t[q[0]], b = t[q[step]], c = t[q[2 * step]], d = t[q[3 * step]];
    q[0] = a;
    q[step] = b;
    q[2 * step] = c;
    q[3 * step] = d;
  }
  for (; i < count; ++i) p[i * step] = t[p[i * step]];
}

void Lut3(uint8_t* p, const uint8_t* t, size_t count) { LutStep(p, t, count, 3); }

void Histogram(const uint8_t* p, uint32_t* h0, size_t count, size_t step) {
  size_t i = 0;
  // Clearing and merging the extra tables costs the same for any count, so short inputs go
  // straight to the last loop. Counts are added to what h0 already holds.
  if (count >= 1024) {
    // Runs of one value (flat paper) make every increment wait for the last one; four
    // separate tables let four increments of one bin be in flight.
    uint32_t part[3][256] = {};
    for (; i + 4 <= count; i += 4) {
      const uint8_t* q = p + i * step;
      ++h0[q[0]];
      ++part[0][q[step]];
      ++part[1][q[2 * step]];
      ++part[2][q[3 * step]];
    }
    for (int v = 0; v < 256; ++v) h0[v] += part[0][v] + part[1][v] + part[2][v];
  }
  for (; i < count; ++i) ++h0[p[i * step]];
}

// ---- HueSatLight -------------------------------------------------------------------------

namespace {

// ceil(2^22 / d): n*60/d == (n*60 * kRecip[d]) >> 22 exactly for 0 <= n <= d <= 255, since
// 60*255*255 < 2^22; and the product stays below 2^32.
struct RecipTable {
  uint32_t v[256];
};
// Entry 0 stays 0 because the loop starts at 1. For d = 7 the entry is 599187, 2^22 / 7 rounded
// up.
constexpr RecipTable MakeRecip() {
  RecipTable r{};
  for (uint32_t d = 1; d < 256; ++d) r.v[d] = ((1u << 22) + d - 1) / d;
  return r;
}
constexpr RecipTable kRecip = MakeRecip();

// d must not be 0. Sixty(5, 7) is 300 * 599187 >> 22 = 42, the same as 300 / 7 truncated.
inline int Sixty(int n, int d) { return int((uint32_t(n * 60) * kRecip.v[d]) >> 22); }

// Sector of the rebuilt hue and its offset t: 0..60 -> 0, 61..120 -> 1, ... 301..359 -> 5.
struct HueSplit {
  uint8_t sector[360];
  uint8_t t[360];
};
constexpr HueSplit MakeHueSplit() {
  HueSplit s{};
  for (int h = 0; h < 360; ++h) {
    // Subtracting 1 keeps each upper boundary in the lower sector: 60 gives sector 0 with t = 60,
    // and 61 gives sector 1 with t = 1.
    int sec = h <= 60 ? 0 : (h - 1) / 60;
    s.sector[h] = uint8_t(sec);
    s.t[h] = uint8_t(h - 60 * sec);
  }
  return s;
}
constexpr HueSplit kHueSplit = MakeHueSplit();

// Per-call tables: the lightness step and the saturation step.
struct HslTables {
  int hue;
  bool desaturate;      // saturation below 100
  uint8_t light[256];
  uint8_t scale[256];   // desaturate: v*k/100; saturate: v*k/150
};

inline void HslPixel(const HslTables& c, uint8_t* px, int ri, int bi) {
  int r = px[ri], g = px[1], b = px[bi];
  // Grey has no spread, so this return also keeps a zero divisor away from Sixty below. Saturation
  // would not change such a pixel anyway.
  if (r == g && g == b) {
    px[ri] = px[1] = px[bi] = c.light[r];
    return;
  }
  int mx, mid, mn, hh;
  // Each branch sorts the channels and measures hue from the middle one. For r, g, b = 200, 100,
  // 50 the first case gives hh = 50 * 60 / 150 = 20.
  if (r >= g) {
    if (g >= b) { mx = r; mid = g; mn = b; hh = Sixty(g - b, r - b); }
    else if (b > r) { mx = b; mid = r; mn = g; hh = 239 + Sixty(r - g, b - g); }
    else { mx = r; mid = b; mn = g; hh = 299 + Sixty(r - b, r - g); }
  } else {  // g > r
    if (r >= b) { mx = g; mid = r; mn = b; hh = 59 + Sixty(g - r, g - b); }
    else if (g >= b) { mx = g; mid = b; mn = r; hh = 119 + Sixty(b - r, g - r); }
    else { mx = b; mid = g; mn = r; hh = 179 + Sixty(b - g, b - r); }
  }
  hh += c.hue;
  // hh is below 360 before the shift, so one subtraction is enough while hue is in 0..359. The
  // result indexes the 360-entry tables of kHueSplit.
  if (hh >= 360) hh -= 360;
  int bigM, smallM;
  if (c.desaturate) {
    // The truncated mean lies between mn and mx, so neither index is negative. For 200, 100, 50 at
    // saturation 50, a is 116 and the extremes move to 200 - 42 = 158 and 50 + 33 = 83.
    int a = (mx + mid + mn) / 3;
    bigM = mx - c.scale[mx - a];
    smallM = mn + c.scale[a - mn];
  } else {
    // Both extremes move by the same delta, capped by the nearer end of 0..255. With mx = 200 and
    // mn = 50 the cap is 50, so the widest result is 250 and 0.
    int limit = 255 - mx < mn ? 255 - mx : mn;
    int delta = c.scale[mx - mn];
    if (delta > limit) delta = limit;
    bigM = mx + delta;
    smallM = mn - delta;
  }
  // The middle channel rises from smallM in even sectors and falls from bigM in odd ones, meeting
  // at the boundaries because t = 60 makes x the full spread. With extremes 158 and 83 and t = 20,
  // x is 25 and the pixel becomes 158, 108, 83.
  int x = (bigM - smallM) * kHueSplit.t[hh] / 60;
  switch (kHueSplit.sector[hh]) {
    case 0: r = bigM; g = smallM + x; b = smallM; break;
    case 1: r = bigM - x; g = bigM; b = smallM; break;
    case 2: r = smallM; g = bigM; b = smallM + x; break;
    case 3: r = smallM; g = bigM - x; b = bigM; break;
    case 4: r = smallM + x; g = smallM; b = bigM; break;
    default: r = bigM; g = smallM; b = bigM - x; break;
  }
  px[ri] = c.light[r];
  px[1] = c.light[g];
  px[bi] = c.light[b];
}

}  // namespace

void Hsl(uint8_t* p, size_t pixels, const HslCall* call, int ri) {
  HslTables c;
  c.hue = call->hue;
  c.desaturate = call->saturation < 100;
  for (int v = 0; v < 256; ++v) {
    int l = v;
    // Below 100 values shrink towards 0, above 100 they close the gap to 255: v = 100 becomes 50
    // at lightness 50 and 177 at 150.
    if (call->lightness < 100) l = v - v * (100 - call->lightness) / 100;
    else if (call->lightness > 100) l = v + (255 - v) * (call->lightness - 100) / 100;
    c.light[v] = uint8_t(l > 255 ? 255 : l);
    c.scale[v] = uint8_t(c.desaturate ? v * (100 - call->saturation) / 100 : v * (call->saturation - 100) / 150);
  }
  const int bi = 2 - ri;
  for (size_t i = 0; i < pixels; ++i) HslPixel(c, p + 3 * i, ri, bi);
}

// ---- sharpen / soften --------------------------------------------------------------------

namespace {
// n is the sum of the four edge neighbours and d that of the four diagonal ones. The weights leave
// flat areas alone: c = 100, n = 400 at level 1 gives 150 - 50 = 100.
inline int Filter(int level, int c, int n, int d) {
  int v;
  switch (level) {
    case 1: v = c + (c >> 1) - (n >> 3); break;
    case 2: v = 2 * c - (n >> 2); break;
    case 3: v = 2 * c + (c >> 1) - ((3 * n) >> 3); break;
    case -1: return (c + (n >> 2)) >> 1;
    default: return (c + n + d) / 9;
  }
  // The mask catches negative values and those above 255 in one test. At level 2, c = 200 with n =
  // 400 gives 300, so -1 tells FilterSpan to leave the output byte as it is.
  return (v & ~0xFF) ? -1 : v;
}
}  // namespace

void FilterSpan(int level, uint8_t* out, const uint8_t* up, const uint8_t* own, const uint8_t* down,
                size_t first, size_t last, size_t h, size_t every) {
  // last is inclusive, and the neighbours at x - h and x + h are read too, so the rows must be
  // readable h bytes beyond both ends.
  for (size_t x = first; x <= last; x += every) {
    int n = up[x] + own[x - h] + own[x + h] + down[x];
    int d = level == -2 ? up[x - h] + up[x + h] + down[x - h] + down[x + h] : 0;
    int v = Filter(level, own[x], n, d);
    if (v >= 0) out[x] = uint8_t(v);
  }
}

void FilterRows(int level, uint8_t* dst, const uint8_t* src, size_t rows, size_t stride, size_t first,
                size_t last, size_t h, bool channel) {
  // Output row i is the filtered source row i + 1, so rows counts two more than are written.
  // Writing the test as i + 2 < rows avoids unsigned wraparound when rows is 0 or 1.
  for (size_t i = 0; i + 2 < rows; ++i) {
    const uint8_t* up = src + i * stride;
    FilterSpan(level, dst + i * stride, up, up + stride, up + 2 * stride, first, last, h, channel ? 3 : 1);
  }
}

// ---- byte shufflers ----------------------------------------------------------------------

void Interleave(uint8_t* d, const uint8_t* s, size_t count) {
  // Only every third destination byte is written, so one call fills one channel and leaves the
  // other two alone.
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    d[3 * i] = s[i];
    d[3 * i + 3] = s[i + 1];
    d[3 * i + 6] = s[i + 2];
    d[3 * i + 9] = s[i + 3];
  }
  for (; i < count; ++i) d[3 * i] = s[i];
}

void Swap(uint8_t* p, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t t = p[3 * i];
    p[3 * i] = p[3 * i + 2];
    p[3 * i + 2] = t;
  }
}

// ---- rotation ----------------------------------------------------------------------------

void Rotate8(const Placement* p, const uint8_t* strip, uint32_t lines, uint32_t firstLine) {
  for (uint32_t l = 0; l < lines; ++l) {
    const uint8_t* line = strip + size_t(l) * p->pixels;
    // A source line becomes a destination column. Adding firstLine places the strip within the
    // whole image.
    uint8_t* col = p->image + PlacementCol(*p, firstLine + l);
    for (uint32_t x = 0; x < p->pixels; ++x) col[PlacementRow(*p, x) * p->stride] = line[x];
  }
}

void Rotate24(const Placement* p, const uint8_t* strip, size_t lineBytes, uint32_t lines, uint32_t firstLine) {
  for (uint32_t l = 0; l < lines; ++l) {
    const uint8_t* line = strip + size_t(l) * lineBytes;
    // Columns count pixels and need the factor 3, while stride is already in bytes.
    uint8_t* col = p->image + 3 * PlacementCol(*p, firstLine + l);
    for (uint32_t x = 0; x < p->pixels; ++x) std::memcpy(col + PlacementRow(*p, x) * p->stride, line + 3 * x, 3);
  }
}

void Rotate1From(uint8_t* image, size_t stride, size_t lineBytes, const BitColumns* c, size_t first, size_t n,
                 size_t from) {
  const size_t rowsTotal = lineBytes * 8;
  for (size_t i = first; i < first + n; ++i) {
    const uint8_t* const* rows = c->rows + 8 * i;
    // Bit k stands for line k of the group of eight. Where it is clear, the destination keeps its
    // own bit.
    const uint8_t present = c->present[i];
    for (size_t x = from; x < lineBytes; ++x) {
      uint8_t b[8];
      // A null row reads as zeros, which still overwrite the destination if its present bit is
      // set.
      for (int k = 0; k < 8; ++k) b[k] = rows[k] ? rows[k][x] : 0;
      for (int j = 0; j < 8; ++j) {
        uint8_t v = 0;
        // Line k supplies bit k of the output byte, and j walks the source byte from its top bit
        // down.
        for (int k = 0; k < 8; ++k) v = uint8_t(v | (((b[k] >> (7 - j)) & 1) << k));
        size_t q = 8 * x + j;
        // A right rotation fills rows downwards, the other one upwards: with lineBytes = 2, source
        // pixel 11 goes to row 11 or to row 4.
        uint8_t* d = image + (c->right ? q : rowsTotal - 1 - q) * stride + c->col0 + i;
        *d = present == 0xFF ? v : uint8_t((*d & ~present) | (v & present));
      }
    }
  }
}

void Rotate1(uint8_t* image, size_t stride, size_t lineBytes, const BitColumns* c) {
  Rotate1From(image, stride, lineBytes, c, 0, c->count, 0);
}

}  // namespace hv::kernel::scalar
