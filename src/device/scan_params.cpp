// Parameter block and job geometry arithmetic of the scan job.
#include "device/scan_params.h"

#include "common/checked_math.h"
#include "common/dib.h"
#include "device/geometry_check.h"
#include "settings/paper_table.h"

namespace hv {

namespace {

// What a DIB block holds beside its rows at most: header, a grey colour table, the spare bytes.
constexpr uint64_t kDibExtraBytes = 40 + 1024 + 96;

// Area fields go to the device as 16-bit numbers; a value the settings should never hold
// is held at the nearer end rather than wrapped into a different place on the glass.
uint16_t DeviceUnits(int32_t hundredths) { return DeviceUnitsOfHundredths(hundredths); }

bool FeederHoldsDocument(std::span<const uint8_t> condition) {
  return condition.size() >= 2 && (condition[1] & 0x01) != 0;
}

}  // namespace

uint8_t BrightnessCode(int32_t automatic, int32_t brightness) {
  if (automatic == kFormAuto) return kBrightnessNeutral;
  int32_t b = Clamp<int32_t>(brightness, -100, 100);
  int32_t code = (b + 100) / 22 + 1;
  return uint8_t(code > 9 ? 9 : code);
}

ScanParams ComputeScanParams(const ScanSettings& s, int32_t brightness,
                             std::span<const uint8_t> condition) {
  ScanParams p{};
  p.resolutionCode = s.resolutionIndex == 0 ? Resolution150
                     : s.resolutionIndex == 1 ? Resolution300
                                              : Resolution600;
  p.modeCode = DeviceModeCodeOf(ScanMode(Clamp<int32_t>(s.scanModeIndex, kScanColour, kScanText)));
  p.brightnessCode = BrightnessCode(s.automatic, brightness);
  p.paperCode = uint8_t(s.paperCode & 0xFF);
  if (s.paperSize >= 0 && s.paperSize < kFirstAreaPaperRow) {
    const PaperSize& row = PaperSizeRow(s.paperSize);
    p.left = 0;
    p.top = 0;
    p.width = uint16_t(row.widthPixels);
    p.length = uint16_t(row.lengthPixels);
  } else {
    p.left = DeviceUnits(s.areaLeft);
    p.top = DeviceUnits(s.areaTop);
    p.width = DeviceUnits(s.areaWidth);
    p.length = DeviceUnits(s.areaLength);
  }
  bool loaded = FeederHoldsDocument(condition);
  if (s.duplex == 1)
    p.source = loaded ? SourceFeederDuplex : SourceFlatbed;
  else if (s.duplex == 0)
    p.source = loaded ? SourceFeeder : SourceFlatbed;
  else
    p.source = SourceFlatbed;
  return p;
}

void BuildScanParams(const ScanSettings& s, int32_t brightness, std::span<const uint8_t> condition,
                     std::span<uint8_t, kScanParamsBytes> out) {
  StoreScanParams(ComputeScanParams(s, brightness, condition), out);
}

uint32_t ImageRowBytesFor(uint8_t modeCode, uint32_t imagePixels) {
  switch (modeCode) {
    case ModeColour: return 3 * imagePixels;
    case ModeGrey: return imagePixels;
    case ModeBwPhoto:
    case ModeText: return DibStride(1, imagePixels);
    default: return 0;
  }
}

int ComputeJobGeometry(const ScanGeometry& g, uint8_t modeCode, uint16_t xResolution,
                       uint16_t yResolution, ScanJob* job) {
  if (int fault = CheckGeometry(g, modeCode, nullptr); fault != GeometryOk) return fault;
  // CheckGeometry keeps a raw line within one read (65535 bytes) and the image within the raw
  // line, so every row count below fits its 16-bit field; the test stays as the guard of that.
  uint32_t rowBytes = ImageRowBytesFor(modeCode, g.imagePixelsPerLine);
  if (rowBytes == 0 || rowBytes > 0xFFFF) return GeometryTooLarge;
  // Refused before any scan starts: 65535 x 65535 grey pixels are a 4 GB scan for a 4 GB
  // image, and the transfer would fail only at its end, after reading all of it.
  const uint64_t imageBytes = uint64_t(DibStride(8, rowBytes)) * g.imageLines + kDibExtraBytes;
  const uint64_t rawBytes = uint64_t(RawLineBytes(modeCode, g.rawPixelsPerLine)) * g.rawLines;
  if (imageBytes > kMaxJobBytes || rawBytes > kMaxJobBytes) return GeometryOverLimit;
  bool colour = modeCode == ModeColour, grey = modeCode == ModeGrey;
  job->rawLineUnit = colour || grey ? g.rawPixelsPerLine
                                    : uint16_t((uint32_t(g.rawPixelsPerLine) + 7) / 8);
  job->rawLines = g.rawLines;
  job->rawLinesLeft = g.rawLines;
  job->imageWidth = g.imagePixelsPerLine;
  job->imageHeight = g.imageLines;
  job->imageRowBytes = uint16_t(rowBytes);
  job->bitsPerPixel = colour ? 24 : (grey ? 8 : 1);
  job->pixelKind = colour ? kPixelKindColour : (grey ? kPixelKindGrey : kPixelKindBilevel);
  job->xResolution = xResolution;
  job->yResolution = yResolution;
  return GeometryOk;
}

bool GeometryMatchesJob(const ScanGeometry& g, uint8_t modeCode, const ScanJob& job) {
  ScanJob now{};
  if (ComputeJobGeometry(g, modeCode, uint16_t(job.xResolution), uint16_t(job.yResolution), &now) != GeometryOk)
    return false;
  return now.rawLineUnit == job.rawLineUnit && now.rawLines == job.rawLines &&
         now.imageWidth == job.imageWidth && now.imageHeight == job.imageHeight &&
         now.imageRowBytes == job.imageRowBytes && now.bitsPerPixel == job.bitsPerPixel;
}

double JobImageKiB(const ScanJob& job) {
  uint64_t rows = job.imageHeight > 0 ? uint64_t(job.imageHeight) : 0;
  uint64_t bytes = uint64_t(job.imageRowBytes) * rows;
  return double((bytes + 1023) / 1024);
}

}  // namespace hv
