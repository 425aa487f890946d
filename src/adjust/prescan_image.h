// The prescan image file (a 7-byte header, then rows of red, green, blue pixels) as untrusted
// input: its header check, and the two readers that count its samples, the Levels histogram
// and the automatic tone tables of the Auto scanning mode.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "adjust/adjustment_state.h"

namespace hv {

inline constexpr size_t kPrescanHeaderBytes = 7;
// What a 50 dpi prescan of the 11.70 x 17.00 inch glass can hold.
inline constexpr uint16_t kMaxPrescanPixels = 585;
inline constexpr uint16_t kMaxPrescanRows = 850;
inline constexpr uint16_t kMaxPrescanLength = 1700;  // 1/100 inch, the glass length
inline constexpr uint8_t kPrescanColour = 0;         // mode byte: 3 samples a pixel
inline constexpr uint8_t kPrescanGray = 1;           // mode byte: 1 sample a pixel

struct PrescanHeader {
  uint16_t rows;
  uint16_t pixels;  // per row
  uint8_t mode;
  uint16_t length;  // prescanned length, 1/100 inch
};

// 1 when bytes start with a header a prescan of this glass can have: 1..850 rows of
// 1..585 pixels, mode 0 or 1, length 1..1700. Whether the data follow is the reader's check.
int ParsePrescanHeader(std::span<const uint8_t> bytes, PrescanHeader* out);
// Bytes of pixel data the header announces.
size_t PrescanDataBytes(const PrescanHeader& h);

// ---- Levels histogram -------------------------------------------------------------------------

struct LevelsHistogram {
  uint32_t master[256], red[256], green[256], blue[256];
  uint32_t rowsCounted;  // the header's rows rounded down to a multiple of 3
  uint32_t pixels;       // per row
};

// Rows of rowBytes bytes the readers take per read of their 65535-byte buffer: a multiple of
// 3, but at least 1 however wide the row.
uint32_t LevelsRowsPerRead(uint32_t rowBytes);

// Counts the prescan's samples through lut (the mode LUT built without the Levels stage).
// Colour kind: red, green, blue through tables 0, 1, 2 into their histograms, master their
// mean; gray: the green sample through table 0 into master (a one-sample file: its sample);
// black-and-white: nothing. Leaves every bin 0 and returns 0 for a file that fails the header
// check or holds fewer bytes than its header says.
int CountLevelsHistogram(std::span<const uint8_t> file, const ToneLut& lut, int kind, LevelsHistogram* out);

// Screen y of a bin: bottom - truncate(count x (bottom - top + 1) / full + 0.5) with the count
// capped at full = rowsCounted x pixels / 128 (at least 1).
int32_t HistogramBinY(uint32_t count, const LevelsHistogram& h, int32_t top, int32_t bottom);

// ---- Automatic tone tables --------------------------------------------------------------------

// The white and black points found in a prescan and the table built from them.
struct AutoTone {
  int32_t white, black;
  uint8_t table[256];
};

// The Auto mode's table for `kind` from the prescan file bytes (empty for no file): highlight
// and shadow points at 1.75 % and 0.75 % of the samples in bins 8..248, limited to at least
// 208 and at most 48, a stretch between them and a 0.85 gamma; black-and-white gets the
// identity. A file that fails the check counts as no file (points 240 and 8).
void ComputeAutoTone(std::span<const uint8_t> file, int kind, AutoTone* out);

// AutoToneTables: the table into all four tables of bank `kind`, and every Hue/Saturation set
// to hue 0, saturation +10, lightness 0; the packed block (the stored Manual sets) is left alone.
void ApplyAutoTone(const AutoTone& tone, int kind, AdjustmentState& state);

}  // namespace hv
