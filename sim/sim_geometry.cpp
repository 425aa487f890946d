// Parameter-block decoding and the device's geometry rule.
#include "sim_geometry.h"

#include <algorithm>

#include "common/bytes.h"

namespace hv::sim {

// Turns the parameter block into a request and a request into a job: clipped area, pixel counts,
// padded raw lines and byte totals. Decoding copies bytes without judging them; DeriveJob alone
// rejects bad codes, so it must accept a request before its layout is used. The functions share no
// state and leave their output untouched on failure.
static_assert(kRawAlign % 32 == 0, "bi-level raw lines must cover the 4-byte rounded image row");

int DecodeScanParams(std::span<const uint8_t> b, ScanRequest* out) {
  if (b.size() < kParamsSize) return 0;
  ScanRequest r;
  r.resolutionCode = b[0];
  r.modeCode = b[1];
  r.brightness = b[2];
  r.paperCode = b[3];
  r.left = LoadLe16(&b[4]);
  r.top = LoadLe16(&b[6]);
  r.width = LoadLe16(&b[8]);
  r.length = LoadLe16(&b[10]);
  r.source = b[12];
  *out = r;
  return 1;
}

void EncodeScanParams(const ScanRequest& r, std::span<uint8_t, kParamsSize> b) {
  b[0] = r.resolutionCode;
  b[1] = r.modeCode;
  b[2] = r.brightness;
  b[3] = r.paperCode;
  StoreLe16(&b[4], r.left);
  StoreLe16(&b[6], r.top);
  StoreLe16(&b[8], r.width);
  StoreLe16(&b[10], r.length);
  b[12] = r.source;
}

uint32_t ResolutionDpi(uint8_t code) {
  switch (code) {
    case 0: return 150;
    case 1: return 300;
    case 2: return 600;
    case kPrescanResolution: return 50;
    default: return 0;
  }
}

uint32_t RawBytesPerLine(uint8_t modeCode, uint32_t rawPixels) {
  if (modeCode == kModeColour) return 3 * rawPixels;
  if (modeCode == kModeGrey) return rawPixels;
  // Rounds up to whole bytes. Derived jobs divide evenly, but an announced geometry need not: 10
  // pixels take 2 bytes.
  return (rawPixels + 7) / 8;
}

int DeriveJob(const ScanRequest& r, JobLayout* out) {
  uint32_t dpi = ResolutionDpi(r.resolutionCode);
  if (!dpi || r.modeCode > kModeColour || r.brightness < 1 || r.brightness > 9 ||
      r.source > kFeederDuplex)
    return 0;
  JobLayout j;
  j.dpi = dpi;
  j.step = 600 / dpi;
  j.modeCode = r.modeCode;
  j.brightness = r.brightness;
  j.left = std::min<uint32_t>(r.left, kGlassWidth);
  j.top = std::min<uint32_t>(r.top, kGlassLength);
  // Left is clamped first, so this subtraction cannot go below zero. Left 7000 with width 100
  // leaves 20.
  j.width = std::min<uint32_t>(r.width, kGlassWidth - j.left);
  j.length = std::min<uint32_t>(r.length, kGlassLength - j.top);
  uint32_t pixels = j.width / j.step, lines = j.length / j.step;
  if (pixels && lines) {
    // Adds the margin, then rounds up. The full width at 300 dpi gives 7020 / 2 = 3510 pixels;
    // 3510 + 64 = 3574 rounds up to 3584, or 10752 bytes a colour line.
    uint32_t raw = (pixels + kRawMargin + kRawAlign - 1) / kRawAlign * kRawAlign;
    j.geometry = {uint16_t(raw), uint16_t(lines), uint16_t(pixels), uint16_t(lines)};
    j.rawBytesPerLine = RawBytesPerLine(j.modeCode, raw);
    j.totalBytes = j.rawBytesPerLine * lines;  // at most 21504 * 10200: no wrap
  }
  *out = j;
  return 1;
}

void EncodeGeometry(const ScanGeometry& g, std::span<uint8_t, kGeometrySize> b) {
  StoreLe16(&b[0], g.rawPixels);
  StoreLe16(&b[2], g.rawLines);
  StoreLe16(&b[4], g.imagePixels);
  StoreLe16(&b[6], g.imageLines);
}

}  // namespace hv::sim
