// The 40-byte header of a packed device-independent bitmap, read and written byte by byte
// (little-endian), so the core never depends on the platform's structure layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bytes.h"

namespace hv {

inline constexpr size_t kDibHeaderBytes = 40;
inline constexpr size_t kDibPaletteBytes = 1024;  // 256 entries of blue, green, red, 0

struct DibHeader {
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};

inline void StoreDibHeader(uint8_t* p, const DibHeader& h) {
  StoreLe32(p, 40);
  StoreLe32(p + 4, uint32_t(h.width));
  StoreLe32(p + 8, uint32_t(h.height));
  StoreLe16(p + 12, h.planes);
  StoreLe16(p + 14, h.bitCount);
  StoreLe32(p + 16, h.compression);
  StoreLe32(p + 20, h.sizeImage);
  StoreLe32(p + 24, uint32_t(h.xPelsPerMeter));
  StoreLe32(p + 28, uint32_t(h.yPelsPerMeter));
  StoreLe32(p + 32, h.clrUsed);
  StoreLe32(p + 36, h.clrImportant);
}

inline DibHeader LoadDibHeader(const uint8_t* p) {
  return {int32_t(LoadLe32(p + 4)), int32_t(LoadLe32(p + 8)), LoadLe16(p + 12), LoadLe16(p + 14),
          LoadLe32(p + 16), LoadLe32(p + 20), int32_t(LoadLe32(p + 24)), int32_t(LoadLe32(p + 28)),
          LoadLe32(p + 32), LoadLe32(p + 36)};
}

// Row stride of a DIB: bits x width rounded up to whole 32-bit words (0 when it does not fit).
// The one definition: a row of n bytes is DibStride(8, n), a bitmap padded to whole words is
// DibStride(8, width) pixels wide.
inline uint32_t DibStride(uint32_t bitsPerPixel, uint32_t width) {
  uint64_t bits = uint64_t(bitsPerPixel) * width + 31;
  uint64_t stride = bits / 32 * 4;
  return stride > 0xFFFFFFFFull ? 0 : uint32_t(stride);
}

}  // namespace hv
