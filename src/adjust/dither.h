// Palette reduction for 256-colour displays: the fixed 8 x 8 x 4 colour cube and an 8 x 8
// ordered dither that turns 24-bit (or 8-bit grey) pixels into indices of it, in place or
// into a new 8-bit bitmap. The Win32 side only allocates the blocks (thumbnails.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace hv {

// The logical palette block: version 0x300, 256 entries of red, green, blue, flags 0; the
// block is 1032 bytes, zero-filled beyond the entries.
inline constexpr size_t kColourCubeBlockBytes = 1032;
void BuildColourCube(std::span<uint8_t, kColourCubeBlockBytes> block);
// Entry index = 32r + 4g + b (r, g in 0..7, b in 0..3): its red, green and blue.
void ColourCubeEntry(int index, uint8_t* red, uint8_t* green, uint8_t* blue);
// The cube as a bitmap's colour table: 256 entries of blue, green, red, 0.
void WriteColourCubeTable(std::span<uint8_t, 1024> table);

uint8_t Base8(uint8_t v);      // 2v / 73
uint8_t Fraction8(uint8_t v);  // (2v - 73 base) x 64 / 73
uint8_t Base4(uint8_t v);      // v / 85
uint8_t Fraction4(uint8_t v);  // (v mod 85) x 64 / 85
uint8_t DitherThreshold(uint32_t row, uint32_t column);  // the 8 x 8 Bayer matrix

// Palette index of a pixel at (row, column) of the dither.
uint8_t QuantizePixel(uint8_t red, uint8_t green, uint8_t blue, uint32_t row, uint32_t column);

// Reduces every row of a 24-bit or 8-bit bitmap to 8-bit indices in place. header: the 40-byte
// header (width, height, bit count and image size are read); rgbOrder 1 for red-first 24-bit
// samples, 0 for the DIB's blue-first. Destination rows are (width + 3) rounded down to a
// multiple of 4 bytes from the start of pixels. 1 done (also for height 0); 0 refused, nothing
// changed: a bit count other than 8 or 24, a source row shorter than its pixels or than the
// destination row, or pixels shorter than the image size says.
int DitherInPlace(std::span<const uint8_t> header, std::span<uint8_t> pixels, int rgbOrder);

// Bitmap kinds of CreateBitmap: 0 one bit, 1 and 2 eight bits (2 with room for a 256-entry
// colour table after the header), 3 24 bits.
struct BitmapLayout {
  uint32_t headerBytes;  // 40, or 1064 for kind 2
  uint32_t stride;
  uint32_t pixelBytes;   // stride x height
  uint16_t bitCount;
};
// 1 and the layout for a positive width and height whose blocks fit 32 bits, else 0.
int BitmapLayoutOf(int32_t width, int32_t height, int kind, BitmapLayout* out);
// The zeroed header block of CreateBitmap: size 40, width, height, planes 1, the bit count,
// colours used 256, everything else 0.
void WriteBitmapHeader(std::span<uint8_t> header, int32_t width, int32_t height, const BitmapLayout& layout);

// The colour table after the 40-byte header for 1, 4 and 8 bits per pixel (2, 16, 256
// entries); empty for other bit counts and when the header block is too short to hold it.
std::span<uint8_t> ColourTableOf(std::span<uint8_t> header);

// ConvertTo8Bit: the layout of the 8-bit bitmap made from a 24-bit bottom-up one (width
// rounded up to a multiple of 4, kind 2). 0 when the source cannot be converted.
int ConvertTo8BitLayout(std::span<const uint8_t> header, BitmapLayout* out);
// Fills the zeroed blocks of that layout: header with the colour cube as its colour table (blue,
// green, red, 0), and the dithered indices, the image's top row dithered as row 0 of the
// matrix; the extra columns on the right stay index 0. 1 done, 0 refused (nothing written).
int ConvertTo8BitInto(std::span<const uint8_t> header, std::span<const uint8_t> pixels,
                      std::span<uint8_t> outHeader, std::span<uint8_t> outPixels);

}  // namespace hv
