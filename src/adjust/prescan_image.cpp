// Prescan header check, Levels histogram and automatic tone tables.
#include "adjust/prescan_image.h"

#include <cmath>
#include <cstring>

#include "adjust/tone_stages.h"
#include "common/bytes.h"
#include "pipeline/line_kernels.h"

namespace hv {

// Checks a prescan file's header, counts its samples into 256-bin histograms and derives an
// automatic tone table from them. CountLevelsHistogram and ComputeAutoTone both get their pixels
// from PrescanData, which returns nothing unless the header parses and the announced bytes are
// present, and both count with CountRows over the rows rounded down to a multiple of 3.
// ComputeAutoTone still produces a table when nothing was counted, and ApplyAutoTone then copies
// it into the adjustment state. No state is kept between calls.
int ParsePrescanHeader(std::span<const uint8_t> bytes, PrescanHeader* out) {
  if (bytes.size() < kPrescanHeaderBytes) return 0;
  // Little-endian fields at offsets 0, 2, 4 and 5; the length starts at an odd offset, so the
  // bytes are loaded field by field, not overlaid with the struct.
  PrescanHeader h{LoadLe16(bytes.data()), LoadLe16(bytes.data() + 2), bytes[4], LoadLe16(bytes.data() + 5)};
  if (h.rows == 0 || h.rows > kMaxPrescanRows || h.pixels == 0 || h.pixels > kMaxPrescanPixels) return 0;
  if (h.mode != kPrescanColour && h.mode != kPrescanGray) return 0;
  if (h.length == 0 || h.length > kMaxPrescanLength) return 0;
  *out = h;
  return 1;
}

// Expects a header that ParsePrescanHeader accepted; its limits keep the result at or below 850 x
// 585 x 3 = 1491750 bytes.
size_t PrescanDataBytes(const PrescanHeader& h) {
  return size_t(h.rows) * h.pixels * (h.mode == kPrescanGray ? 1 : 3);
}

namespace {

// The pixel data of a checked file, or empty when it is shorter than its header says.
std::span<const uint8_t> PrescanData(std::span<const uint8_t> file, PrescanHeader* h) {
  if (!ParsePrescanHeader(file, h)) return {};
  const size_t bytes = PrescanDataBytes(*h);
  // The subtraction cannot wrap, because the parse has already refused a file shorter than the
  // header.
  if (file.size() - kPrescanHeaderBytes < bytes) return {};
  return file.subspan(kPrescanHeaderBytes, bytes);
}

// Counts `rows` rows of pixel data into up to three histograms: sample c of every pixel (step
// `samples`), mapped through table[c] when a table is given. The samples are counted as they
// are and the counts then moved to the bins the table names, which is the same as counting
// the mapped samples.
void CountRows(std::span<const uint8_t> data, uint32_t rows, uint32_t pixels, uint32_t samples,
               const uint8_t* const (&tables)[3], uint32_t* const (&hist)[3], uint32_t rowsPerRead) {
  const size_t rowBytes = size_t(pixels) * samples;
  for (uint32_t c = 0; c < 3; ++c) {
    if (!hist[c]) continue;
    uint32_t raw[256] = {};
    const size_t first = samples == 3 ? c : 0;
    for (uint32_t row = 0; row < rows; row += rowsPerRead) {
      const uint32_t n = rows - row < rowsPerRead ? rows - row : rowsPerRead;
      // Starts at sample c of the chunk's first pixel and is shorter by the same offset, so the
      // span still ends with the chunk's last row.
      std::span<const uint8_t> chunk = data.subspan(size_t(row) * rowBytes + first, size_t(n) * rowBytes - first);
      CountHistogram(chunk, raw, size_t(n) * pixels, samples);
    }
    // Added, not assigned: a table may send several raw values to the same bin.
    for (int v = 0; v < 256; ++v) hist[c][tables[c] ? tables[c][v] : v] += raw[v];
  }
}

}  // namespace

uint32_t LevelsRowsPerRead(uint32_t rowBytes) {
  if (rowBytes == 0) return 3;
  // For 585 colour pixels a row has 1755 bytes: 65535 / 1755 gives 37, cut to 36 rows.
  uint32_t rows = 65535 / rowBytes;
  rows -= rows % 3;
  return rows ? rows : 1;
}

int CountLevelsHistogram(std::span<const uint8_t> file, const ToneLut& lut, int kind, LevelsHistogram* out) {
  memset(out, 0, sizeof *out);
  PrescanHeader h;
  std::span<const uint8_t> data = PrescanData(file, &h);
  if (data.empty()) return 0;
  out->rowsCounted = h.rows - h.rows % 3;
  out->pixels = h.pixels;
  const uint32_t samples = h.mode == kPrescanGray ? 1 : 3;
  const uint32_t rowsPerRead = LevelsRowsPerRead(h.pixels * samples);
  // A one-sample file under the colour kind, like the black-and-white kind, takes neither branch:
  // the bins stay 0 but the result is still 1.
  if (kind == kKindColour && samples == 3) {
    const uint8_t* const tables[3] = {lut.table[0], lut.table[1], lut.table[2]};
    uint32_t* const hist[3] = {out->red, out->green, out->blue};
    CountRows(data, out->rowsCounted, h.pixels, 3, tables, hist, rowsPerRead);
    for (int i = 0; i < 256; ++i) out->master[i] = uint32_t((uint64_t(out->red[i]) + out->green[i] + out->blue[i]) / 3);
  } else if (kind == kKindGray) {
    // The green sample of a colour pixel, or the one sample.
    const uint8_t* const tables[3] = {nullptr, lut.table[0], nullptr};
    // The slot number selects the sample, so master sits in slot 1 to receive green; a one-sample
    // file has to use slot 0.
    uint32_t* const hist[3] = {nullptr, out->master, nullptr};
    if (samples == 3) {
      CountRows(data, out->rowsCounted, h.pixels, 3, tables, hist, rowsPerRead);
    } else {
      const uint8_t* const one[3] = {lut.table[0], nullptr, nullptr};
      uint32_t* const oneHist[3] = {out->master, nullptr, nullptr};
      CountRows(data, out->rowsCounted, h.pixels, 1, one, oneHist, rowsPerRead);
    }
  }
  return 1;
}

int32_t HistogramBinY(uint32_t count, const LevelsHistogram& h, int32_t top, int32_t bottom) {
  // An even spread over 256 bins reaches half height. 849 rows of 585 pixels give full = 3880, and
  // a bin of 970 in a 100-pixel-high box rises 25 pixels.
  uint64_t full = uint64_t(h.rowsCounted) * h.pixels / 128;
  if (full == 0) full = 1;  // a prescan of fewer than 128 pixels
  if (count > full) count = uint32_t(full);
  const float height = float(bottom - top + 1);
  return bottom - int32_t(float(count) * height / float(full) + 0.5f);
}

void ComputeAutoTone(std::span<const uint8_t> file, int kind, AutoTone* out) {
  uint32_t hist[3][256] = {};
  bool counted = false;
  PrescanHeader h;
  std::span<const uint8_t> data = PrescanData(file, &h);
  if (!data.empty() && kind != kKindBw) {
    const uint32_t rows = h.rows - h.rows % 3;
    const uint8_t* const none[3] = {nullptr, nullptr, nullptr};
    if (h.mode == kPrescanColour) {
      uint32_t* const all[3] = {hist[0], hist[1], hist[2]};
      // For the gray kind the red sample of a colour file is counted here, whereas the Levels
      // histogram takes green.
      uint32_t* const red[3] = {hist[0], nullptr, nullptr};
      const uint32_t perRead = LevelsRowsPerRead(3 * h.pixels);
      CountRows(data, rows, h.pixels, 3, none, kind == kKindColour ? all : red, perRead);
    } else if (kind == kKindGray) {
      uint32_t* const red[3] = {hist[0], nullptr, nullptr};
      CountRows(data, rows, h.pixels, 1, none, red, LevelsRowsPerRead(h.pixels));
    }
    for (const auto& c : hist)
      for (uint32_t v : c) counted = counted || v != 0;
  }

  int32_t white = 240, black = 8;
  if (counted) {
    uint64_t total[3] = {};
    for (int c = 0; c < 3; ++c)
      for (int i = 8; i <= 248; ++i) total[c] += hist[c][i];
    uint64_t high[3], low[3];
    for (int c = 0; c < 3; ++c) {
      high[c] = total[c] * 175 / 10000;
      low[c] = total[c] * 75 / 10000;
    }
    for (int c = 1; c < 3; ++c) {
      // A threshold of 0 would be met at the first bin looked at, so a channel without samples
      // borrows the first channel's threshold.
      if (high[c] == 0) high[c] = high[0];
      if (low[c] == 0) low[c] = low[0];
    }
    uint64_t sum[3] = {};
    // Whichever channel reaches its share first ends the search, so white is the brightest such
    // level of the three. With 100000 samples in a channel its share is 1750.
    for (int i = 248, found = 0; i >= 8 && !found; --i)
      for (int c = 0; c < 3 && !found; ++c)
        if ((sum[c] += hist[c][i]) >= high[c]) found = 1, white = i;
    uint64_t sumLow[3] = {};
    bool foundLow = false;
    for (int i = 8; i <= 248 && !foundLow; ++i)
      for (int c = 0; c < 3 && !foundLow; ++c)
        if ((sumLow[c] += hist[c][i]) >= low[c]) foundLow = true, black = i;
  }
  // With these limits white - black is at least 160, so the division for s below never meets 0.
  if (white < 208) white = 208;
  if (black > 48) black = 48;
  if (kind == kKindBw) {
    black = 0;
    white = 255;
  }
  uint8_t gamma[256];
  for (int i = 0; i < 256; ++i) {
    // The exponent below 1 lifts the midtones: 128 becomes 142.
    int g = kind == kKindBw ? i : int(255.0 * std::pow(double(i) / 255.0, 0.85) + 0.5);
    gamma[i] = uint8_t(g <= 0 ? 1 : g > 255 ? 255 : g);
  }
  if (kind == kKindBw) gamma[0] = 0;
  const float s = 255.0f / float(white - black);
  // With black 8 and white 240, level 128 stretches to 131 and the gamma makes it 145. Levels at
  // or below black take index 1, those beyond white index 255.
  for (int i = 0; i < 256; ++i) {
    const float scaled = float(i) * s;
    const float offset = float(black) * s;
    const int v = int(scaled - offset);
    const int index = v <= 0 ? 1 : v > 255 ? 255 : v;
    out->table[i] = gamma[index];
  }
  out->white = white;
  out->black = black;
}

void ApplyAutoTone(const AutoTone& tone, int kind, AdjustmentState& state) {
  // The kind doubles as the bank index, so it is checked before the array is touched.
  if (kind < 0 || kind >= kToneBankCount) return;
  for (auto& table : state.banks[kind].table) memcpy(table, tone.table, 256);
  // Only the sets the scan uses: the packed block is the user's own Manual setting, which the
  // map file keeps for the next Manual session.
  for (HueSatSet& set : state.hueSat) set = {0, 10, 0};
}

}  // namespace hv
