// The prescan file as the thumbnail, the Levels histogram and the Auto tone tables read it:
// any header and data, any control rectangle and image kind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adjust/prescan_image.h"
#include "adjust/thumbnail_image.h"
#include "adjust/tone_stages.h"

using namespace hv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The first four bytes choose the rectangle and the kind; the rest is the file.
  const int32_t rectWidth = int32_t(data[0]) * 2 - 8;
  const int32_t rectHeight = int32_t(data[1]) * 2 - 8;
  const int kind = data[2] % 3;
  const int32_t sharp = int32_t(data[3] % 6) - 2;
  std::span<const uint8_t> file(data + 4, size - 4);
  // A copy of exactly the file's size, so reading past it is caught.
  std::vector<uint8_t> bytes(file.begin(), file.end());
  // Half the inputs get a header a prescan can have (the data after it may still be short), so
  // the readers' bodies are reached without a corpus.
  if ((data[3] & 0x80) && bytes.size() >= kPrescanHeaderBytes) {
    const uint16_t rows = uint16_t(1 + bytes[0] % 40), pixels = uint16_t(1 + bytes[2] % 60);
    const uint16_t length = uint16_t(1 + (bytes[5] | bytes[6] << 8) % kMaxPrescanLength);
    bytes[0] = uint8_t(rows), bytes[1] = 0, bytes[2] = uint8_t(pixels), bytes[3] = 0;
    bytes[4] &= 1;
    bytes[5] = uint8_t(length), bytes[6] = uint8_t(length >> 8);
  }

  ThumbnailPlan plan;
  if (PlanThumbnail(bytes, rectWidth, rectHeight, kind, &plan)) {
    std::vector<uint8_t> dib(plan.dibBytes);
    std::span<const uint8_t> body(bytes);
    if (FillThumbnail(plan, body.subspan(kPrescanHeaderBytes), 300, dib)) {
      ToneLut lut;
      IdentityToneLut(lut);
      std::vector<uint8_t> scratch(ThumbnailScratchBytes(plan.stride)), context(plan.stride);
      SharpenFilter filter{scratch, context, 0};
      ApplyAdjustments(dib, lut, {sharp, {30, -20, 10}, kToolNone}, &filter);
    }
  }
  ToneLut lut;
  IdentityToneLut(lut);
  LevelsHistogram h;
  CountLevelsHistogram(bytes, lut, kind, &h);
  for (int i = 0; i < 256; ++i) HistogramBinY(h.master[i], h, 10, 300);
  AutoTone tone;
  ComputeAutoTone(bytes, kind, &tone);
  return 0;
}
