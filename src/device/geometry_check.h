// Checks the geometry a device reports before a scan is sized from it, and derives the byte
// counts the scan uses (raw line length, total for CMD_START_SCAN, lines per read and per slot).
#pragma once
#include <cstdint>

#include "device/device_replies.h"

namespace hv {

// Size of each buffer slot between the device reader and the spool writer.
inline constexpr uint32_t kSpoolSlotBytes = 131072;

// Bytes of one raw line for a mode code: colour three planes, grey a byte a pixel, B/W (photo)
// and text a bit a pixel. 0 for a mode code the device does not define.
uint32_t RawLineBytes(uint8_t modeCode, uint32_t rawPixelsPerLine);

enum GeometryFault : int {
  GeometryOk = 0,
  GeometryBadMode = 1,         // the mode code is not 0..3
  GeometryZeroField = 2,       // a field is 0: nothing to scan or to hand over
  GeometryLineOverSlot = 3,    // one raw line does not fit a spool slot
  GeometryLineOverRead = 4,    // one raw line does not fit the largest CMD_READ_DATA
  GeometryImageWider = 5,      // more image pixels than raw pixels per line
  GeometryImageTaller = 6,     // more image lines than raw lines
  GeometryTooLarge = 7,        // raw line bytes x raw lines does not fit 32 bits
  GeometryOverLimit = 8,       // the image or the raw scan is larger than one job can be
};

// The most one job may hold, as the finished image in one block (a DIB, a BMP file) and as the
// raw image in the spool: what a 32-bit process can allocate and hand over in one piece.
inline constexpr uint32_t kMaxJobBytes = 0x7FFF0000;

struct GeometryFacts {
  uint32_t rawLineBytes;   // b
  uint32_t totalRawBytes;  // b x raw lines: the count CMD_START_SCAN announces
  uint32_t linesPerRead;   // whole lines in one CMD_READ_DATA (kMaxReadBytes div b), at least 1
  uint32_t linesPerSlot;   // whole lines in one spool slot, at least 1
};

// GeometryOk and *facts filled (facts may be null), or the first fault found; *facts is zeroed
// on a fault.
int CheckGeometry(const ScanGeometry& geometry, uint8_t modeCode, GeometryFacts* facts);

}  // namespace hv
