// The colour cube, the level tables, the Bayer matrix and the two reductions.
#include "adjust/dither.h"

#include <array>
#include <cstring>

#include "common/dib.h"

namespace hv {

namespace {

// Reduces pixels to indices of a fixed 256-colour cube by ordered dithering, and lays out the
// bitmaps that hold them. Both reductions end in QuantizePixel, which takes a lower level from
// precomputed tables and moves up one step where the fraction exceeds the matrix threshold.
// DitherInPlace overwrites its source, while ConvertTo8BitInto fills separate blocks that the
// caller sizes beforehand with ConvertTo8BitLayout. Both check headers and sizes before the first
// write, so a refusal leaves the buffers unchanged.
constexpr uint8_t kLevels8[8] = {0, 36, 73, 109, 146, 182, 219, 255};
constexpr uint8_t kLevels4[4] = {0, 85, 170, 255};

constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

struct LevelTables {
  uint8_t base8[256], frac8[256], base4[256], frac4[256];
};

constexpr LevelTables MakeLevelTables() {
  LevelTables t{};
  for (int v = 0; v < 256; ++v) {
    // The level step is 36.5, so value and step are doubled to stay in integers. For v = 100, b8 =
    // 200 / 73 = 2, the remainder is 54, and the fraction is 54 * 64 / 73 = 47.
    const int b8 = 2 * v / 73;
    t.base8[v] = uint8_t(b8);
    t.frac8[v] = uint8_t((2 * v - 73 * b8) * 64 / 73);
    t.base4[v] = uint8_t(v / 85);
    t.frac4[v] = uint8_t((v % 85) * 64 / 85);
  }
  return t;
}
constexpr LevelTables kTables = MakeLevelTables();

}  // namespace

uint8_t Base8(uint8_t v) { return kTables.base8[v]; }
uint8_t Fraction8(uint8_t v) { return kTables.frac8[v]; }
uint8_t Base4(uint8_t v) { return kTables.base4[v]; }
uint8_t Fraction4(uint8_t v) { return kTables.frac4[v]; }
uint8_t DitherThreshold(uint32_t row, uint32_t column) { return kBayer[row % 8][column % 8]; }

void ColourCubeEntry(int index, uint8_t* red, uint8_t* green, uint8_t* blue) {
  // The mask keeps the lookups below within their tables for any int. Index 149 = 32 * 4 + 4 * 5 +
  // 1 gives red 146, green 182 and blue 85.
  index &= 255;
  *red = kLevels8[index >> 5];
  *green = kLevels8[(index >> 2) & 7];
  *blue = kLevels4[index & 3];
}

void WriteColourCubeTable(std::span<uint8_t, 1024> table) {
  for (int i = 0; i < 256; ++i) {
    uint8_t r, g, b;
    ColourCubeEntry(i, &r, &g, &b);
    table[4 * i] = b;
    table[4 * i + 1] = g;
    table[4 * i + 2] = r;
    table[4 * i + 3] = 0;
  }
}

void BuildColourCube(std::span<uint8_t, kColourCubeBlockBytes> block) {
  // The loop writes three bytes per entry, so the flags and the four bytes after the last entry
  // get their zeros here.
  memset(block.data(), 0, block.size());
  StoreLe16(block.data(), 0x300);
  StoreLe16(block.data() + 2, 256);
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = block.data() + 4 + 4 * i;
    ColourCubeEntry(i, &e[0], &e[1], &e[2]);
  }
}

uint8_t QuantizePixel(uint8_t red, uint8_t green, uint8_t blue, uint32_t row, uint32_t column) {
  const uint8_t d = kBayer[row % 8][column % 8];
  // A red of 100 has base 2 and fraction 47, so thresholds below 47 give level 3 (109) and the
  // others level 2 (73). The sum stays within the cube: base8 is at most 6, and base4 reaches 3
  // only at 255, where the fraction is 0.
  const int r = kTables.base8[red] + (d < kTables.frac8[red] ? 1 : 0);
  const int g = kTables.base8[green] + (d < kTables.frac8[green] ? 1 : 0);
  const int b = kTables.base4[blue] + (d < kTables.frac4[blue] ? 1 : 0);
  return uint8_t(32 * r + 4 * g + b);
}

int DitherInPlace(std::span<const uint8_t> header, std::span<uint8_t> pixels, int rgbOrder) {
  if (header.size() < kDibHeaderBytes) return 0;
  const DibHeader h = LoadDibHeader(header.data());
  if (h.bitCount != 24 && h.bitCount != 8) return 0;
  // This must come before the division by rows below.
  if (h.height == 0) return 1;
  if (h.height < 0 || h.width <= 0) return 0;
  const uint32_t rows = uint32_t(h.height), width = uint32_t(h.width);
  // The row length comes from the image size, not the width, so row padding is included. An image
  // size of 0 gives 0 and is refused below.
  const uint64_t srcRow = h.sizeImage / rows;
  const uint64_t dstRow = DibStride(8, width);
  const uint64_t bpp = h.bitCount / 8;
  // A destination row longer than the source row would overtake the samples still to be read.
  if (srcRow < bpp * width || srcRow < dstRow || srcRow * rows > pixels.size()) return 0;
  uint8_t* p = pixels.data();
  for (uint32_t i = 0; i < rows; ++i) {
    const uint8_t* src = p + i * srcRow;
    // Rows are repacked at the shorter 8-bit stride from the start of the buffer. The header is
    // read-only here and still describes the source.
    uint8_t* dst = p + i * dstRow;
    for (uint32_t j = 0; j < width; ++j) {
      uint8_t r, g, b;
      if (bpp == 3) {
        const uint8_t* px = src + 3 * size_t(j);
        r = rgbOrder ? px[0] : px[2];
        g = px[1];
        b = rgbOrder ? px[2] : px[0];
      } else {
        // The byte is taken as a grey value; a colour table is not consulted.
        r = g = b = src[j];
      }
      // The samples were copied to r, g and b first because dst[j] can be one of the source bytes,
      // as it is for the first pixel. The dither row is the memory row here, not the row counted
      // from the image's top.
      dst[j] = QuantizePixel(r, g, b, i, j);
    }
  }
  return 1;
}

int BitmapLayoutOf(int32_t width, int32_t height, int kind, BitmapLayout* out) {
  static constexpr uint16_t kBits[4] = {1, 8, 8, 24};
  // The kind has to be checked before it indexes kBits.
  if (width <= 0 || height <= 0 || kind < 0 || kind > 3) return 0;
  BitmapLayout l{};
  l.bitCount = kBits[kind];
  l.headerBytes = kind == 2 ? uint32_t(kDibHeaderBytes + kDibPaletteBytes) : uint32_t(kDibHeaderBytes);
  l.stride = DibStride(l.bitCount, uint32_t(width));
  // The product is formed in 64 bits so that an oversized bitmap is detected instead of wrapping
  // to a small size.
  const uint64_t bytes = uint64_t(l.stride) * uint32_t(height);
  if (l.stride == 0 || bytes > 0x7FFFFFFFull) return 0;
  l.pixelBytes = uint32_t(bytes);
  *out = l;
  return 1;
}

void WriteBitmapHeader(std::span<uint8_t> header, int32_t width, int32_t height, const BitmapLayout& layout) {
  if (header.size() < kDibHeaderBytes) return;
  StoreDibHeader(header.data(), {width, height, 1, layout.bitCount, 0, 0, 0, 0, 256, 0});
}

std::span<uint8_t> ColourTableOf(std::span<uint8_t> header) {
  if (header.size() < kDibHeaderBytes) return {};
  size_t entries;
  switch (LoadDibHeader(header.data()).bitCount) {
    case 1: entries = 2; break;
    case 4: entries = 16; break;
    case 8: entries = 256; break;
    default: return {};
  }
  // The table is returned whole or not at all: at 8 bits the block must hold 40 + 1024 = 1064
  // bytes.
  if (header.size() < kDibHeaderBytes + 4 * entries) return {};
  return header.subspan(kDibHeaderBytes, 4 * entries);
}

namespace {

struct SourceShape {
  uint32_t width, rows;
  uint64_t srcRow;
};

int CheckConvertSource(std::span<const uint8_t> header, SourceShape* s) {
  if (header.size() < kDibHeaderBytes) return 0;
  const DibHeader h = LoadDibHeader(header.data());
  if (h.bitCount != 24 || h.width <= 0 || h.height <= 0) return 0;
  s->width = uint32_t(h.width);
  s->rows = uint32_t(h.height);
  s->srcRow = h.sizeImage / s->rows;
  // Rows shorter than three bytes per pixel are refused, since the conversion would read past
  // them. The factor is 64-bit so that a large width cannot overflow.
  return s->srcRow >= 3ull * s->width;
}

}  // namespace

int ConvertTo8BitLayout(std::span<const uint8_t> header, BitmapLayout* out) {
  SourceShape s;
  if (!CheckConvertSource(header, &s)) return 0;
  const uint64_t d = DibStride(8, s.width);
  if (d > 0x7FFFFFFF) return 0;
  // The rounded width becomes the bitmap's real width, so a source 10 pixels wide gives 12 columns
  // and rows without padding. The check above keeps the narrowing to int32_t exact.
  return BitmapLayoutOf(int32_t(d), int32_t(s.rows), 2, out);
}

int ConvertTo8BitInto(std::span<const uint8_t> header, std::span<const uint8_t> pixels,
                      std::span<uint8_t> outHeader, std::span<uint8_t> outPixels) {
  SourceShape s;
  BitmapLayout l;
  // The layout is worked out again from the header, so the block sizes are checked against it and
  // not against what the caller assumed.
  if (!CheckConvertSource(header, &s) || !ConvertTo8BitLayout(header, &l)) return 0;
  if (s.srcRow * s.rows > pixels.size() || outHeader.size() < l.headerBytes || outPixels.size() < l.pixelBytes)
    return 0;
  const int32_t d = int32_t(DibStride(8, s.width));
  memset(outHeader.data(), 0, l.headerBytes);
  WriteBitmapHeader(outHeader, d, int32_t(s.rows), l);
  WriteColourCubeTable(outHeader.subspan(kDibHeaderBytes).first<1024>());
  // The loop below fills s.width columns, and this clears the up to three columns added by
  // rounding.
  memset(outPixels.data(), 0, l.pixelBytes);
  // Both bottom-up: memory row m is image row rows - 1 - m, counted from the top.
  for (uint32_t m = 0; m < s.rows; ++m) {
    // The flip affects the dither position alone: with 5 rows, memory row 0 is dithered as row 4
    // but stays first in memory.
    const uint32_t i = s.rows - 1 - m;
    const uint8_t* src = pixels.data() + m * s.srcRow;
    uint8_t* dst = outPixels.data() + size_t(m) * l.stride;
    for (uint32_t j = 0; j < s.width; ++j)
      dst[j] = QuantizePixel(src[3 * j + 2], src[3 * j + 1], src[3 * j], i, j);
  }
  return 1;
}

}  // namespace hv
