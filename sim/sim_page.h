// The pages the simulated scanner sees on its glass: the synthetic test chart or an image
// file, sampled in 1/600 inch page coordinates, and the rendering of a job's raw lines and of
// the finished image a job should deliver.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "sim_geometry.h"

namespace hv::sim {

struct Rgb {
  uint8_t r, g, b;
};

// A binary PNM image in memory: 1 (grey) or 3 (RGB) bytes a pixel, rows packed.
struct PnmImage {
  uint32_t width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};

// Reads a P5 or P6 file with maxval 1..255.  1 on success; 0 with a reason in err otherwise.
int LoadPnm(const char* path, PnmImage* out, std::span<char> err);
// Parses P5/P6 bytes already in memory (same rules as LoadPnm).
int ParsePnm(std::span<const uint8_t> bytes, PnmImage* out, std::span<char> err);

// What lies on the glass.  image == nullptr is the test chart; otherwise the image covers the
// glass from its top-left corner at imageDpi, and white beyond its edges.  stamp is drawn on the
// chart as a 16-bit bar code (sheet number * 2 + 1 for a back side; 0 for the flatbed).
struct PageSource {
  const PnmImage* image = nullptr;
  uint32_t imageDpi = 600;
  uint32_t stamp = 0;
};

// The chart's colour at page point (x, y) in 1/600 inch; deterministic, defined everywhere.
Rgb ChartPixel(uint32_t x, uint32_t y, uint32_t stamp);
Rgb SamplePage(const PageSource& page, uint32_t x, uint32_t y);

// Grey value of a colour as the device's grey mode computes it (exact for r == g == b).
inline uint8_t GreyOf(Rgb c) { return uint8_t((77u * c.r + 150u * c.g + 29u * c.b + 128u) >> 8); }

// One raw line of a job, exactly as the device sends it (rawBytesPerLine bytes).  scratch
// must hold 3 * imagePixels bytes.
void RenderRawLine(const PageSource& page, const JobLayout& job, uint32_t line,
                   std::span<uint8_t> out, std::span<uint8_t> scratch);

// The whole image a job should deliver, without the raw padding: packed RGB rows (colour),
// grey rows, or bi-level rows of (pixels + 7) / 8 bytes, 1 = black, MSB first, with the bits
// past the last pixel 0.
void RenderJobImage(const PageSource& page, const JobLayout& job, std::vector<uint8_t>* out);

// Writes P6, P5 or P4 (by the job's mode) from RenderJobImage's rows.  1 on success.
int WriteJobPnm(const char* path, const JobLayout& job, std::span<const uint8_t> rows);

}  // namespace hv::sim
