// Raw line conversion for the SANE backend.
#include "sane/image_lines.h"

#include <cstring>

#include "sane/scan_options.h"

namespace hv::sane {

ContrastTable BuildContrastTable(int32_t contrast) {
  ContrastTable t{};
  t.identity = contrast == 0;
  const float c = float(contrast) * 10.0f;
  const float f = c >= 0 ? (3.0f * c + 1000.0f) / 1000.0f : 1000.0f / (1000.0f - 3.0f * c);
  for (int i = 0; i < 256; ++i) {
    float out = c >= 0 ? (float(i) - 0.096f * c) * f : float(i) * f - 0.096f * c;
    int v = int(out);  // truncates toward zero
    t.map[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  if (t.identity)
    for (int i = 0; i < 256; ++i) t.map[i] = uint8_t(i);
  return t;
}

uint32_t RowBytes(int32_t mode, uint32_t pixels) {
  return mode == kModeColor ? 3 * pixels : mode == kModeGray ? pixels : (pixels + 7) / 8;
}

uint32_t RawBytes(int32_t mode, uint32_t rawPixels) {
  return mode == kModeColor ? 3 * rawPixels : mode == kModeGray ? rawPixels : (rawPixels + 7) / 8;
}

bool ConvertRawLine(int32_t mode, std::span<const uint8_t> raw, uint32_t rawPixels, uint32_t imagePixels,
                    const ContrastTable& contrast, std::span<uint8_t> row) {
  if (imagePixels > rawPixels || raw.size() < RawBytes(mode, rawPixels) || row.size() < RowBytes(mode, imagePixels))
    return false;
  const uint8_t* map = contrast.map;
  if (mode == kModeColor) {
    const uint8_t* r = raw.data();
    const uint8_t* g = r + rawPixels;
    const uint8_t* b = g + rawPixels;
    uint8_t* out = row.data();
    if (contrast.identity) {
      for (uint32_t x = 0; x < imagePixels; ++x, out += 3) {
        out[0] = r[x];
        out[1] = g[x];
        out[2] = b[x];
      }
    } else {
      for (uint32_t x = 0; x < imagePixels; ++x, out += 3) {
        out[0] = map[r[x]];
        out[1] = map[g[x]];
        out[2] = map[b[x]];
      }
    }
  } else if (mode == kModeGray) {
    if (contrast.identity)
      memcpy(row.data(), raw.data(), imagePixels);
    else
      for (uint32_t x = 0; x < imagePixels; ++x) row[x] = map[raw[x]];
  } else {
    // The device's bits are already SANE's: most significant first, 1 = black.
    const uint32_t bytes = (imagePixels + 7) / 8;
    memcpy(row.data(), raw.data(), bytes);
    if (imagePixels % 8) row[bytes - 1] &= uint8_t(0xFF << (8 - imagePixels % 8));
  }
  return true;
}

}  // namespace hv::sane
