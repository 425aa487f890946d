// The preview's redraw arithmetic: BuildToneLut and ApplyAdjustments with every stage on
// (sharpening, all tone stages, hue/saturation) on a colour thumbnail of a whole-glass 50 dpi
// prescan (585 x 850), against OpenCV doing the same kinds of work (a LUT per channel, a 3 x 3
// filter, a colour conversion round trip) and against copying the thumbnail. Ends with one
// table line after a "#table" marker: <name> <MB/s> vs-memcpy=<x> vs-opencv=<x> ms=<ms> ...
#include <benchmark/benchmark.h>

#include "table_reporter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "adjust/thumbnail_image.h"
#include "adjust/tone_stages.h"
#include "common/dib.h"
#include "pipeline/line_kernels.h"

namespace {

using namespace hv;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = 585, kHeight = 850;
// Rows are padded to a multiple of four bytes: 585 pixels take 1755 bytes, so the stride is 1756
// and each row ends in one unused byte.
constexpr uint32_t kStride = (3 * kWidth + 3) & ~3u;
constexpr size_t kImageBytes = size_t(kStride) * kHeight;

// The pristine thumbnail: a plausible prescan (paper, gradients, patches, detail).
const Bytes& Pristine() {
  // Built once on first use and then only read; the benchmarks copy it and change the copy.
  static const Bytes dib = [] {
    Bytes d(kDibHeaderBytes + kImageBytes + kThumbnailSpareBytes, 0);
    StoreDibHeader(d.data(), {int32_t(kWidth), int32_t(kHeight), 1, 24, 0, uint32_t(kImageBytes), 1968, 1968, 0, 0});
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        for (uint32_t c = 0; c < 3; ++c) {
          // Unsigned multiplication wraps, so the hash gives the same noise on every run. Its low
          // bits roughen the three bands of the picture: near-white paper, a gradient, and
          // coloured patches.
          uint32_t h = (x * 2654435761u) ^ (y * 2246822519u) ^ (c * 3266489917u);
          h ^= h >> 15;
          uint8_t v = y < 200 ? uint8_t(250 - (h & 3))
                    : y < 450 ? uint8_t((x * 255 / kWidth + c * 70 + (h & 7)) & 255)
                              : uint8_t((((x / 48 + y / 46 + c) * 53) + (h & 15)) & 255);
          d[kDibHeaderBytes + size_t(y) * kStride + 3 * x + c] = v;
        }
    return d;
  }();
  return dib;
}

AdjustmentState EveryStage() {
  AdjustmentState s{};
  // The resets must come first: the curve edits below subtract from the points already in the
  // state.
  ResetAdjustmentTables(s);
  ResetAdjustmentMap(s);
  s.brightness = 10;
  s.contrast = 20;
  s.levelsColourMaster = {5, 245, 0, 255, 130};
  s.levels[1] = {0, 240, 10, 255, 100};
  s.curves.points[0][2].y -= 20;
  s.curves.points[2][1].y -= 8;
  s.balance[0][0] = 10;
  s.balance[1][1] = -15;
  s.balance[2][2] = 20;
  s.hueSat[0] = {20, 15, 5};
  return s;
}

void PreviewRedraw(benchmark::State& st) {
  AdjustmentState s = EveryStage();
  Bytes working = Pristine();
  Bytes scratch(ThumbnailScratchBytes(kStride)), context(kStride);
  ToneLut scratchLut, lut;
  for (auto _ : st) {
    // The adjustments work in place, so each pass starts from a fresh copy; otherwise it would
    // sharpen and tone its own earlier output. The copy is part of the measured time in all three
    // benchmarks.
    memcpy(working.data(), Pristine().data(), working.size());
    // The table is rebuilt inside the loop so that its cost counts as part of a redraw.
    BuildToneLut(s, kKindColour, kToolNone, scratchLut, lut);
    SharpenFilter filter{scratch, context, 0};
    ApplyAdjustments(working, lut, {2, s.hueSat[0], kToolNone}, &filter);
    benchmark::ClobberMemory();
  }
}

void PreviewRedrawOpenCv(benchmark::State& st) {
  Bytes working = Pristine();
  cv::Mat lut(1, 256, CV_8UC3);
  for (int i = 0; i < 256; ++i) lut.at<cv::Vec3b>(0, i) = cv::Vec3b(uint8_t(i / 2 + 60), uint8_t(255 - i), uint8_t(i));
  // The weights add up to 1 (2 - 4 x 0.25), so flat areas keep their value and only edges are
  // strengthened.
  const float k[9] = {0, -0.25f, 0, -0.25f, 2, -0.25f, 0, -0.25f, 0};
  const cv::Mat kernel(3, 3, CV_32F, const_cast<float*>(k));
  cv::Mat filtered, hsv;
  for (auto _ : st) {
    memcpy(working.data(), Pristine().data(), working.size());
    // The Mat borrows the pixels behind the DIB header. The stride must be given because a row is
    // 1756 bytes, not 1755.
    cv::Mat img(int(kHeight), int(kWidth), CV_8UC3, working.data() + kDibHeaderBytes, kStride);
    cv::filter2D(img, filtered, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    // img already has the right size and type, so the result lands in working without an
    // allocation.
    cv::LUT(filtered, lut, img);
    cv::cvtColor(img, hsv, cv::COLOR_BGR2HSV);
    cv::cvtColor(hsv, img, cv::COLOR_HSV2BGR);
    benchmark::ClobberMemory();
  }
}

void CopyThumbnail(benchmark::State& st) {
  Bytes working = Pristine();
  for (auto _ : st) {
    memcpy(working.data(), Pristine().data(), working.size());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(PreviewRedraw)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(PreviewRedrawOpenCv)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(CopyThumbnail)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  // Zero makes OpenCV run sequentially, on the calling thread.
  cv::setNumThreads(0);
  Pristine();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto& b = reporter.best;
  // A benchmark filter can leave some of the three out, and the ratios need all of them, so the
  // table is then skipped.
  if (b.count("PreviewRedraw") && b.count("PreviewRedrawOpenCv") && b.count("CopyThumbnail")) {
    const double ours = b.at("PreviewRedraw"), cv = b.at("PreviewRedrawOpenCv"), copy = b.at("CopyThumbnail");
    std::printf("#table\n");
    // The times are in seconds. If ours is 0.004 and OpenCV's 0.008, the line shows 373 MB/s and
    // vs-opencv=2.00; above 1 means the redraw is faster.
    std::printf("preview-redraw %.0f vs-memcpy=%.2f vs-opencv=%.2f ms=%.2f opencv-ms=%.2f goal-ms=4 thumbnail=%ux%u isa=%s\n",
                double(kImageBytes) / 1e6 / ours, copy / ours, cv / ours, ours * 1e3, cv * 1e3, kWidth, kHeight,
                KernelIsaName(ActiveKernelIsa()));
  }
  return 0;
}
