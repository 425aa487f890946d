// The test chart, image-file pages, and the rendering of raw device lines from them.
#include "sim_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/checked_math.h"
#include "common/text.h"

namespace hv::sim {

namespace {

// Produces the pixels a simulated scan should deliver, and reads and writes PNM files. Positions
// are in 1/600 inch; SamplePage gives the colour of one point, from the loaded image or else from
// ChartPixel. SampleLine averages such points into RGB, RenderRawLine turns that RGB into the
// device's line layout for the job's mode, and RenderJobImage repeats this line by line and
// removes the padding, ready for WriteJobPnm. LoadPnm gets its image through ParsePnm, and nothing
// here keeps state between calls.
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kBlack = {0, 0, 0};

constexpr Rgb kPatches[24] = {
    {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {0, 255, 255},
    {255, 0, 255},   {255, 255, 0},   {0, 0, 0},       {255, 255, 255},
    {128, 0, 0},     {0, 128, 0},     {0, 0, 128},     {0, 128, 128},
    {128, 0, 128},   {128, 128, 0},   {64, 64, 64},    {192, 192, 192},
    {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},
    {133, 128, 177}, {103, 189, 170}, {214, 126, 44},  {80, 91, 166},
};
constexpr uint32_t kLineWidths[6] = {1, 2, 3, 4, 6, 8};
constexpr uint32_t kGlyphDot[4] = {3, 5, 8, 12};
// Holds 0 to 15 once each, so the photo thresholds in RenderRawLine are 16 evenly spaced levels
// from 8 to 248.
constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

uint64_t Mix(uint64_t v) {
  v += 0x9E3779B97F4A7C15ull;
  v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
  v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
  return v ^ (v >> 31);
}

Rgb Grey(uint32_t v) { return {uint8_t(v), uint8_t(v), uint8_t(v)}; }

// Walks six ramps of 256 steps, one channel moving in each. h = 300 is ramp 1 with f = 44 and r =
// 211, giving (211, 255, 0).
Rgb Hue(uint32_t h) {  // h in 0..1535
  uint8_t f = uint8_t(h & 255), r = uint8_t(255 - f);
  switch (h >> 8) {
    case 0: return {255, f, 0};
    case 1: return {r, 255, 0};
    case 2: return {0, 255, f};
    case 3: return {0, r, 255};
    case 4: return {f, 0, 255};
    default: return {255, 0, r};
  }
}

// Pseudo-glyph text: rows of 5x7-dot "characters" at four sizes, with word gaps.
Rgb TextDetail(uint32_t x, uint32_t y) {
  // The caller keeps y in 5400..6299, so band stays in 0..3; a wider range would read past
  // kGlyphDot.
  uint32_t band = (y - 5400) / 225, u = kGlyphDot[band];
  uint32_t oy = (y - 5400) % 225, lineHeight = 9 * u;
  uint32_t textLine = oy / lineHeight;
  // A line that does not fit whole in the 225-point band is left out: with 3-point dots a line
  // takes 27 points, so eight fit and the last 9 points stay white.
  if ((textLine + 1) * lineHeight > 225) return kWhite;
  uint32_t dotRow = (oy % lineHeight) / u;
  uint32_t ox = x - 300, col = ox / (6 * u), dotCol = (ox % (6 * u)) / u;
  if (dotRow >= 7 || dotCol >= 5) return kWhite;
  uint64_t h = Mix((uint64_t(band) << 48) | (uint64_t(textLine) << 32) | col);
  if (h % 7 == 0) return kWhite;
  return (h >> (8 + dotRow * 5 + dotCol)) & 1 ? kBlack : kWhite;
}

// Cuts 1800 points into 18 cells, each 80 points of bar and 20 of white. Cells 0 and 17 are solid
// guards; cells 1 to 16 hold the stamp from its highest bit down, so stamp 5 blackens cells 14 and
// 16. Zero bits are light grey and can still be told from the gaps.
Rgb Stamp(uint32_t x, uint32_t stamp) {
  uint32_t cell = (x - 300) / 100;
  if ((x - 300) % 100 >= 80) return kWhite;
  if (cell == 0 || cell == 17) return kBlack;
  return (stamp >> (16 - cell)) & 1 ? kBlack : Grey(200);
}

bool Cross(uint32_t x, uint32_t y, uint32_t cx, uint32_t cy) {
  int32_t dx = int32_t(x) - int32_t(cx), dy = int32_t(y) - int32_t(cy);
  return (dx >= -100 && dx < 100 && dy >= -2 && dy < 2) ||
         (dy >= -100 && dy < 100 && dx >= -2 && dx < 2);
}

}  // namespace

// Regions are tested in order and the first match wins. The ramps divide by one less than their
// length so that their last point reaches the full 255.
Rgb ChartPixel(uint32_t x, uint32_t y, uint32_t stamp) {
  if (x + y < 120) return kBlack;  // marks the top-left corner: rotations and flips show
  if (y >= 60 && y < 180 && x >= 300 && x < 2100) return Stamp(x, stamp);
  if (Cross(x, y, 4700, 150) || Cross(x, y, 150, 6450) || Cross(x, y, 4700, 6450)) return kBlack;
  if (x >= 4800 && x < 4950 && y >= 300 && y < 6300) return Grey((y - 300) * 255 / 5999);
  if (x >= 5100 && x < 6900 && y >= 300 && y < 6300)
    return {uint8_t((x - 5100) * 255 / 1799), uint8_t((y - 300) * 255 / 5999), 128};
  if (x >= 300 && x < 4500) {
    if (y >= 300 && y < 1800) {
      // The white gap lies at the left and top of each 525 by 500 cell. Point (900, 900) is past
      // it in row 1, column 1, which is entry 9.
      uint32_t ox = (x - 300) % 525, oy = (y - 300) % 500;
      if (ox < 25 || oy < 25) return kWhite;
      return kPatches[(y - 300) / 500 * 8 + (x - 300) / 525];
    }
    if (y >= 1950 && y < 2400) return x < 4460 ? Grey((x - 300) / 260 * 17) : kWhite;
    if (y >= 2400 && y < 2850) return Grey((x - 300) * 255 / 4199);
    if (y >= 3000 && y < 3900) {
      Rgb c = Hue((x - 300) * 1536 / 4200);
      if (y >= 3450) {
        uint32_t t = (y - 3450) * 256 / 450;
        c = {uint8_t(c.r + (255 - c.r) * t / 256), uint8_t(c.g + (255 - c.g) * t / 256),
             uint8_t(c.b + (255 - c.b) * t / 256)};
      }
      return c;
    }
    if (y >= 4050 && y < 5250) {
      if (x < 2400) {
        uint32_t w = kLineWidths[(x - 300) / 350];
        return (x - 300) % 350 % (2 * w) < w ? kBlack : kWhite;
      }
      if (x >= 2550) {
        uint32_t w = kLineWidths[(y - 4050) / 200];
        return (y - 4050) % 200 % (2 * w) < w ? kBlack : kWhite;
      }
      return kWhite;
    }
    if (y >= 5400 && y < 6300) return TextDetail(x, y);
  }
  if (x >= 300 && x < 3300 && y >= 6900 && y < 9900) {
    // The slant turns at y = 8400. 100000 is a multiple of 40, so it keeps the difference from
    // going below zero without shifting the pattern, and the two halves meet in phase.
    uint32_t d = y < 8400 ? (x + y) % 40 : (x + 100000 - y) % 40;
    return d < 3 ? kBlack : kWhite;
  }
  int32_t dx = int32_t(x) - 5100, dy = int32_t(y) - 8400;
  uint32_t r2 = uint32_t(dx * dx + dy * dy);
  // The colour changes with each 4096 of squared radius, so the rings narrow outwards: the centre
  // disc has radius 64, while near 1500 a ring is under 2 points wide.
  if (r2 < 1500u * 1500u) return (r2 >> 12) & 1 ? kBlack : kWhite;
  return kWhite;
}

Rgb SamplePage(const PageSource& page, uint32_t x, uint32_t y) {
  if (!page.image) return ChartPixel(x, y, page.stamp);
  const PnmImage& im = *page.image;
  // Takes the image pixel under the point, rounding down: at 300 dpi, x = 601 falls on column 300.
  // The products are 64-bit so that large coordinates cannot overflow them.
  uint64_t ix = uint64_t(x) * page.imageDpi / 600, iy = uint64_t(y) * page.imageDpi / 600;
  if (ix >= im.width || iy >= im.height) return kWhite;
  const uint8_t* p = &im.pixels[(iy * im.width + ix) * im.channels];
  return im.channels == 3 ? Rgb{p[0], p[1], p[2]} : Rgb{p[0], p[0], p[0]};
}

// Image pixels of one line as RGB: each pixel is the mean of the step x step page points it
// covers, then shifted by the brightness code.
static void SampleLine(const PageSource& page, const JobLayout& job, uint32_t line,
                       std::span<uint8_t> rgb) {
  uint32_t n = job.geometry.imagePixels, s = job.step;
  uint32_t y0 = job.top + line * s;
  // Code 5 is neutral and each code away from it moves the level by 16, so code 7 adds 32.
  int32_t delta = (int32_t(job.brightness) - 5) * 16;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t x0 = job.left + i * s, sr = 0, sg = 0, sb = 0;
    for (uint32_t dy = 0; dy < s; ++dy)
      for (uint32_t dx = 0; dx < s; ++dx) {
        Rgb c = SamplePage(page, x0 + dx, y0 + dy);
        sr += c.r;
        sg += c.g;
        sb += c.b;
      }
    uint32_t area = s * s;
    int32_t v[3] = {int32_t(sr / area) + delta, int32_t(sg / area) + delta,
                    int32_t(sb / area) + delta};
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = uint8_t(Clamp(v[k], 0, 255));
  }
}

void RenderRawLine(const PageSource& page, const JobLayout& job, uint32_t line,
                   std::span<uint8_t> out, std::span<uint8_t> scratch) {
  // An announced image wider than its raw line (a --geometry fault) fills the raw line only.
  uint32_t n = std::min(job.geometry.imagePixels, job.geometry.rawPixels), raw = job.geometry.rawPixels;
  SampleLine(page, job, line, scratch);
  // The sensor's overhang past the image reads black: 0 in grey and colour, 1 bits in bi-level.
  if (job.modeCode == kModeColour) {
    std::memset(out.data(), 0, job.rawBytesPerLine);
    // Colour goes out as three planes, red, green and blue, each rawPixels long, not as
    // interleaved triples.
    for (uint32_t i = 0; i < n; ++i) {
      out[i] = scratch[3 * i];
      out[raw + i] = scratch[3 * i + 1];
      out[2 * raw + i] = scratch[3 * i + 2];
    }
  } else if (job.modeCode == kModeGrey) {
    std::memset(out.data(), 0, job.rawBytesPerLine);
    for (uint32_t i = 0; i < n; ++i)
      out[i] = GreyOf({scratch[3 * i], scratch[3 * i + 1], scratch[3 * i + 2]});
  } else {
    std::memset(out.data(), 0xFF, job.rawBytesPerLine);
    // The dither pattern is tied to the page, not to the scan window, so at the same step a job
    // with another origin meets the same threshold at the same page position.
    uint32_t gy = job.top / job.step + line, gx0 = job.left / job.step;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t g = GreyOf({scratch[3 * i], scratch[3 * i + 1], scratch[3 * i + 2]});
      uint32_t threshold =
          job.modeCode == kModePhoto ? kBayer[gy & 3][(gx0 + i) & 3] * 16u + 8u : 128u;
      // Clears the bit of a light pixel, with the first pixel in the top bit: pixel 10 is bit 0x20
      // of byte 1.
      if (g >= threshold) out[i >> 3] &= uint8_t(~(0x80u >> (i & 7)));
    }
  }
}

static uint32_t ImageRowBytes(const JobLayout& job) {
  uint32_t n = job.geometry.imagePixels;
  if (job.modeCode == kModeColour) return 3 * n;
  if (job.modeCode == kModeGrey) return n;
  return (n + 7) / 8;
}

void RenderJobImage(const PageSource& page, const JobLayout& job, std::vector<uint8_t>* out) {
  const ScanGeometry& g = job.geometry;
  uint32_t rowBytes = ImageRowBytes(job);
  out->assign(size_t(rowBytes) * g.imageLines, 0);
  std::vector<uint8_t> raw(job.rawBytesPerLine), scratch(3 * size_t(g.imagePixels));
  for (uint32_t y = 0; y < g.imageLines; ++y) {
    RenderRawLine(page, job, y, raw, scratch);
    uint8_t* row = out->data() + size_t(y) * rowBytes;
    if (job.modeCode == kModeColour) {
      for (uint32_t i = 0; i < g.imagePixels; ++i) {
        row[3 * i] = raw[i];
        row[3 * i + 1] = raw[g.rawPixels + i];
        row[3 * i + 2] = raw[2 * g.rawPixels + i];
      }
    } else {
      std::memcpy(row, raw.data(), rowBytes);
      // The spare low bits still hold the raw line's black 1s. With 3 pixels in the last byte the
      // mask is 0xE0; with none left over it would be 0 and wipe a full byte, hence the test. The
      // mode test relies on the grey and colour codes being above kModePhoto.
      if (job.modeCode <= kModePhoto && g.imagePixels % 8)
        row[rowBytes - 1] &= uint8_t(0xFF00u >> (g.imagePixels % 8));
    }
  }
}

int WriteJobPnm(const char* path, const JobLayout& job, std::span<const uint8_t> rows) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  const ScanGeometry& g = job.geometry;
  const char* magic = job.modeCode == kModeColour ? "P6" : job.modeCode == kModeGrey ? "P5" : "P4";
  if (job.modeCode >= kModeGrey)
    std::fprintf(f, "%s\n%u %u\n255\n", magic, unsigned(g.imagePixels), unsigned(g.imageLines));
  else
    std::fprintf(f, "%s\n%u %u\n", magic, unsigned(g.imagePixels), unsigned(g.imageLines));
  bool ok = std::fwrite(rows.data(), 1, rows.size(), f) == rows.size();
  // A buffered write may fail only when the file is closed, so that result counts too. The close
  // stands first in the expression so that it also runs after a failed write.
  ok = (std::fclose(f) == 0) && ok;
  return ok ? 1 : 0;
}

// --- PNM reading: the file is outside input, so every field is checked.

static bool PnmNumber(std::span<const uint8_t> b, size_t* pos, uint32_t* out) {
  size_t p = *pos;
  for (;;) {  // whitespace and comments
    while (p < b.size() && (b[p] == ' ' || b[p] == '\t' || b[p] == '\n' || b[p] == '\r')) ++p;
    if (p < b.size() && b[p] == '#') {
      while (p < b.size() && b[p] != '\n') ++p;
      continue;
    }
    break;
  }
  if (p >= b.size() || b[p] < '0' || b[p] > '9') return false;
  uint64_t v = 0;
  while (p < b.size() && b[p] >= '0' && b[p] <= '9') {
    v = v * 10 + (b[p++] - '0');
    if (v > 0xFFFFFF) return false;
  }
  *pos = p;
  *out = uint32_t(v);
  return true;
}

static int PnmFail(std::span<char> err, const char* why) {
  CopyText(err.data(), err.size(), why);
  return 0;
}

int ParsePnm(std::span<const uint8_t> b, PnmImage* out, std::span<char> err) {
  if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6'))
    return PnmFail(err, "not a binary PNM (P5 or P6)");
  uint32_t channels = b[1] == '6' ? 3 : 1, w = 0, h = 0, maxval = 0;
  size_t pos = 2;
  if (!PnmNumber(b, &pos, &w) || !PnmNumber(b, &pos, &h) || !PnmNumber(b, &pos, &maxval))
    return PnmFail(err, "bad PNM header");
  if (w == 0 || h == 0 || w > 65535 || h > 65535) return PnmFail(err, "bad PNM size");
  if (maxval == 0 || maxval > 255) return PnmFail(err, "PNM maxval must be 1..255");
  if (pos >= b.size()) return PnmFail(err, "PNM data missing");
  // Skips one byte and no more, because pixel data may itself begin with a byte that looks like a
  // space. The test above keeps pos within the data, so the size subtraction below cannot wrap.
  ++pos;  // the single whitespace byte after maxval
  uint32_t pixels = 0, bytes = 0;
  if (!MulU32(w, h, &pixels) || !MulU32(pixels, channels, &bytes))
    return PnmFail(err, "PNM too large");
  if (b.size() - pos < bytes) return PnmFail(err, "PNM data truncated");
  PnmImage im;
  im.width = w;
  im.height = h;
  im.channels = channels;
  im.pixels.assign(b.begin() + pos, b.begin() + pos + bytes);
  // Stretches samples to 0..255: with maxval 15, a 7 becomes 119. Samples above maxval are cut to
  // it first.
  if (maxval != 255)
    for (uint8_t& v : im.pixels) v = uint8_t(Clamp<uint32_t>(v, 0, maxval) * 255 / maxval);
  *out = std::move(im);
  return 1;
}

int LoadPnm(const char* path, PnmImage* out, std::span<char> err) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return PnmFail(err, "cannot open the page file");
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + n);
    // Limits memory to a little over 2 GiB; what was read so far is then parsed as it stands.
    if (bytes.size() > (size_t(1) << 31)) break;
  }
  std::fclose(f);
  return ParsePnm(bytes, out, err);
}

}  // namespace hv::sim
