// Geometry validation. Every downstream division by the raw line length (lines per read, per
// slot, per band) must give at least one line, and every buffer product must fit 32 bits, so
// the checks here are what keeps a device's odd answer from becoming a stall or a short buffer.
#include "device/geometry_check.h"

#include "common/checked_math.h"
#include "device/command_blocks.h"

namespace hv {

uint32_t RawLineBytes(uint8_t modeCode, uint32_t rawPixelsPerLine) {
  switch (modeCode) {
    case ModeText:
    case ModeBwPhoto: return rawPixelsPerLine / 8 + (rawPixelsPerLine % 8 != 0);
    case ModeGrey: return rawPixelsPerLine;
    case ModeColour: {
      uint32_t b = 0;
      return MulU32(3, rawPixelsPerLine, &b) ? b : 0;
    }
    default: return 0;
  }
}

int CheckGeometry(const ScanGeometry& g, uint8_t modeCode, GeometryFacts* facts) {
  GeometryFacts f{};
  if (facts) *facts = f;
  if (modeCode > ModeColour) return GeometryBadMode;
  if (g.rawPixelsPerLine == 0 || g.rawLines == 0 || g.imagePixelsPerLine == 0 || g.imageLines == 0)
    return GeometryZeroField;
  f.rawLineBytes = RawLineBytes(modeCode, g.rawPixelsPerLine);
  if (f.rawLineBytes > kSpoolSlotBytes) return GeometryLineOverSlot;
  if (f.rawLineBytes > kMaxReadBytes) return GeometryLineOverRead;
  if (g.imagePixelsPerLine > g.rawPixelsPerLine) return GeometryImageWider;
  if (g.imageLines > g.rawLines) return GeometryImageTaller;
  if (!MulU32(f.rawLineBytes, g.rawLines, &f.totalRawBytes)) return GeometryTooLarge;
  f.linesPerRead = kMaxReadBytes / f.rawLineBytes;
  f.linesPerSlot = kSpoolSlotBytes / f.rawLineBytes;
  if (facts) *facts = f;
  return GeometryOk;
}

}  // namespace hv
