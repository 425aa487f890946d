// From the device's raw lines to the rows a SANE front end reads: the colour planes
// interleaved, the raw padding cut off, the bits past a bi-level row's last pixel cleared
// (the device pads with black), and the host's contrast table on colour and grey samples.
// Platform-free.
#pragma once
#include <cstdint>
#include <span>

namespace hv::sane {

struct ContrastTable {
  uint8_t map[256];
  bool identity;
};

// The contrast rule of the TWAIN front end's ICAP_CONTRAST (c of -1000..1000), for our
// -100..100 (c = 10 x contrast): single precision, truncated, clamped to 0..255.
ContrastTable BuildContrastTable(int32_t contrast);

// One raw line (mode 0 colour, 1 grey, 2 and 3 bi-level) of rawPixels into one row of
// imagePixels. `raw` holds the whole raw line, `row` room for the row; false when either is
// too small for the sizes given.
bool ConvertRawLine(int32_t mode, std::span<const uint8_t> raw, uint32_t rawPixels, uint32_t imagePixels,
                    const ContrastTable& contrast, std::span<uint8_t> row);

// The three planes of n pixels as RGB triples (out holds 3n bytes): byte shuffles where the
// processor has them, or the plain loop when `plain` is set (the definition of the result).
void InterleavePlanes(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* out, uint32_t n, bool plain);

// Bytes of one row the front end reads, and of one raw line the device sends.
uint32_t RowBytes(int32_t mode, uint32_t imagePixels);
uint32_t RawBytes(int32_t mode, uint32_t rawPixels);

}  // namespace hv::sane
