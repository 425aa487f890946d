// What the simulated scanner makes of a parameter block: the decoded request, and the job
// layout (image and raw sizes) a real device would derive from it.
#pragma once
#include <cstdint>
#include <span>

#include "sim_protocol.h"

namespace hv::sim {

// The glass in 1/600 inch (11.70 x 17.00 inches).
constexpr uint32_t kGlassWidth = 7020;
constexpr uint32_t kGlassLength = 10200;

// Raw lines are the image line plus at least kRawMargin pixels of sensor overhang, rounded up
// to a multiple of kRawAlign pixels (so bi-level raw lines are whole multiples of 16 bytes).
constexpr uint32_t kRawAlign = 128;
constexpr uint32_t kRawMargin = 64;

enum ModeCode : uint8_t { kModeText = 0, kModePhoto = 1, kModeGrey = 2, kModeColour = 3 };
enum SourceCode : uint8_t { kFlatbed = 0, kFeederSimplex = 1, kFeederDuplex = 2 };
constexpr uint8_t kPrescanResolution = 0xFF;  // the prescan's resolution code: 50 dpi

// The 13-byte parameter block, field by field.
struct ScanRequest {
  uint8_t resolutionCode = 0;
  uint8_t modeCode = 0;
  uint8_t brightness = 5;
  uint8_t paperCode = 0;
  uint16_t left = 0, top = 0, width = 0, length = 0;  // 1/600 inch
  uint8_t source = 0;
};

// The geometry reply, field by field.
struct ScanGeometry {
  uint16_t rawPixels = 0, rawLines = 0, imagePixels = 0, imageLines = 0;
};

// Everything the device needs to produce a job's raw lines.
struct JobLayout {
  uint32_t dpi = 0;
  uint32_t step = 0;            // 1/600 inch per pixel: 600 / dpi
  uint8_t modeCode = 0;
  uint8_t brightness = 5;
  uint32_t left = 0, top = 0;   // 1/600 inch, after clamping to the glass
  uint32_t width = 0, length = 0;
  ScanGeometry geometry;
  uint32_t rawBytesPerLine = 0;
  uint32_t totalBytes = 0;      // rawBytesPerLine * rawLines
};

// Decodes the 13 bytes; 0 when fewer are given.
int DecodeScanParams(std::span<const uint8_t> bytes, ScanRequest* out);
void EncodeScanParams(const ScanRequest& r, std::span<uint8_t, kParamsSize> out);

// dpi for a resolution code (0 150, 1 300, 2 600, 0xFF 50), 0 for any other code.
uint32_t ResolutionDpi(uint8_t code);

// Derives the job from a request.  Returns 1, or 0 when the request is one the device rejects
// (unknown resolution, mode or source code, brightness outside 1..9).  An area reaching past the
// glass is clipped to it; an area smaller than one pixel gives an all-zero geometry.
int DeriveJob(const ScanRequest& r, JobLayout* out);

void EncodeGeometry(const ScanGeometry& g, std::span<uint8_t, kGeometrySize> out);

// Raw bytes of one line for a mode: colour 3 planes, grey 1 byte a pixel, bi-level 1 bit.
uint32_t RawBytesPerLine(uint8_t modeCode, uint32_t rawPixels);

}  // namespace hv::sim
