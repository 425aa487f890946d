// The image files twscan writes: a native transfer's packed DIB behind a BMP file header, and a
// memory transfer's rows framed as a top-down BMP of our own. What a source hands over is
// checked against the block that holds it before a byte of it is read.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hv {

struct DibFacts {
  int32_t width = 0, height = 0;  // height < 0: top-down
  uint16_t bitCount = 0;
  uint32_t headerBytes = 0;  // info header, colour masks and colour table
  uint32_t imageBytes = 0;   // stride x rows
};

// Checks a packed DIB (BITMAPINFOHEADER or larger, colour table, rows) of block.size() bytes.
// 1 ok; 0 with *error saying what does not hold.
int CheckPackedDib(std::span<const uint8_t> block, DibFacts* out, std::string* error);
// The 14-byte file header in front of a packed DIB.
std::vector<uint8_t> BmpFileHeader(uint32_t fileBytes, uint32_t pixelOffset);

// A memory transfer's image: TWAIN rows (top row first, RGB order, bi-level 1 = white) in, BMP
// rows (BGR, 4-byte stride) out.
struct RowImage {
  uint32_t width = 0, height = 0;
  uint16_t bitsPerPixel = 0;  // 1, 8 or 24
  uint32_t rowBytes = 0;      // bytes that carry pixels in one row
  uint32_t stride = 0;        // BMP row, padded to 4 bytes
};
// 1 ok; 0 for a geometry that has no BMP form or does not fit in a 32-bit file.
int MakeRowImage(uint32_t width, uint32_t height, uint16_t bitsPerPixel, RowImage* out);
// File header, info header (negative height: top-down) and the palette of 1- and 8-bit images.
std::vector<uint8_t> RowBmpHeader(const RowImage& img);
// The fields of one TW_IMAGEMEMXFER strip that say where its rows belong.
struct Strip {
  uint16_t compression;
  uint32_t bytesPerRow, columns, rows, xOffset, yOffset, bytesWritten;
  uint32_t bufferLength;  // what the application gave the source
};
// 1 when the strip's rows lie inside the image and inside the buffer; 0 with *error.
int CheckStrip(const RowImage& img, const Strip& s, std::string* error);
// One TWAIN row (rowBytes bytes at src) into one BMP row (stride bytes at dst).
void ConvertRow(const RowImage& img, const uint8_t* src, uint8_t* dst);

}  // namespace hv
