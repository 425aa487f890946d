// Throughput of the line kernels and rotations (x86-64 build) on one A4 page at 600 dpi (the
// cases of kernel_cases.h) against memcpy of the same bytes and against OpenCV's equivalent on
// the same buffers, single-threaded; --isa=NAME limits the instruction set. Ends with one table
// line per measurement after a "#table" marker: <name> <MB/s> vs-memcpy=<x> vs-opencv=<x or -> ...
#include <benchmark/benchmark.h>

#include "table_reporter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kernel_cases.h"

namespace {

using namespace hvbench;

// Holds the case list beyond registration, because PrintTable walks it again after the run to join
// each case with its memcpy and OpenCV timings by name. It is empty until RegisterAll fills it.
std::vector<Case>& Cases() {
  static std::vector<Case> c;
  return c;
}

template <class F>
void Add(const std::string& name, F fn) {
  // The callable is captured by copy, since the benchmark runs long after Add has returned. It
  // receives the state so that a case with a setup step can pause the clock.
  benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& st) {
    for (auto _ : st) fn(st);
  })->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->MinTime(0.05);
}

// ---- the measurements ----

void RegisterOpenCv() {
  // Refers to the function-local static in ThePage, so the lambdas below may keep a reference to
  // it after this function returns.
  const Page& page = ThePage();
  const uint32_t W = kWidth, H = kHeight, B = 3 * kWidth;

  Add("opencv/lut-colour", [=](benchmark::State&) {
    Buffer& buf = Scratch(1, kColourBytes);
    // The Mat wraps the scratch memory without copying. As source and destination have the same
    // size and type, the lookup runs in place, like ApplyLut.
    cv::Mat m(int(H), int(W), CV_8UC3, buf.data());
    cv::Mat lut(1, 256, CV_8UC3);
    for (int v = 0; v < 256; ++v)
      lut.at<cv::Vec3b>(0, v) = cv::Vec3b(Table(0)[v], Table(1)[v], Table(2)[v]);
    cv::LUT(m, lut, m);
  });
  Add("opencv/lut-grey", [=](benchmark::State&) {
    Buffer& buf = Scratch(1, kGreyBytes);
    cv::Mat m(int(H), int(W), CV_8UC1, buf.data());
    cv::Mat lut(1, 256, CV_8UC1, const_cast<uint8_t*>(Table(0).data()));
    cv::LUT(m, lut, m);
  });
  Add("opencv/calchist-grey", [=, &page](benchmark::State&) {
    cv::Mat m(int(H), int(W), CV_8UC1, const_cast<uint8_t*>(page.grey.data()));
    cv::Mat hist;
    int channels[] = {0}, size[] = {256};
    // calcHist excludes the upper bound, so 256 gives bins of width one and still counts the value
    // 255.
    float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::calcHist(&m, 1, channels, cv::Mat(), hist, 1, size, ranges);
    benchmark::DoNotOptimize(hist.data);
  });
  Add("opencv/merge", [=, &page](benchmark::State&) {
    Buffer& out = Scratch(1, kColourBytes);
    uint8_t* raw = const_cast<uint8_t*>(page.planar.data());
    cv::Mat planes[3];
    // Each raw line holds its R, G and B runs one after another, so row y of plane c starts at y *
    // B + c * W. The step of B = 14880 bytes skips the other two planes.
    for (uint32_t c = 0; c < 3; ++c) planes[c] = cv::Mat(int(H), int(W), CV_8UC1, raw + c * W, B);
    cv::Mat dst(int(H), int(W), CV_8UC3, out.data());
    cv::merge(planes, 3, dst);
  });
  Add("opencv/cvtcolor-rgb2bgr", [=](benchmark::State&) {
    Buffer& buf = Scratch(1, kColourBytes);
    cv::Mat m(int(H), int(W), CV_8UC3, buf.data());
    cv::cvtColor(m, m, cv::COLOR_RGB2BGR);
  });
  // filter2D with the same 3 x 3 weights as each sharpen level.
  for (const SharpenLevelCase& lv : kSharpenLevels) {
    // The nine weights sum to 1 at every level, which keeps flat areas unchanged: level 1 gives
    // 1.5 - 4 * 0.125 = 1.
    cv::Mat kernel = (cv::Mat_<float>(3, 3) << lv.corner, lv.edge, lv.corner, lv.edge, lv.centre, lv.edge,
                      lv.corner, lv.edge, lv.corner);
    for (Kind k : {kGrey, kColour}) {
      Add("opencv/filter2d-" + std::string(lv.name) + "-" + KindName(k), [=, &page](benchmark::State&) {
        int type = k == kGrey ? CV_8UC1 : CV_8UC3;
        const Bytes& in = k == kGrey ? page.grey : page.colour;
        Buffer& out = Scratch(1, in.size());
        cv::Mat src(int(H), int(W), type, const_cast<uint8_t*>(in.data()));
        cv::Mat dst(int(H), int(W), type, out.data());
        cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
      });
    }
  }
  for (const RotateCase& r : kRotateCases) {
    // A Mat element takes at least one byte, so packed bilevel rows have no counterpart;
    // KernelCases leaves the OpenCV name empty for them too.
    if (r.bpp == 1) continue;
    for (bool right : {true, false}) {
      Add("opencv/rotate-" + std::string(right ? "right-" : "left-") + std::to_string(r.bpp),
          [=, &page](benchmark::State&) {
            int type = r.bpp == 8 ? CV_8UC1 : CV_8UC3;
            const Bytes& in = r.bpp == 8 ? page.grey : page.colour;
            Buffer& out = Scratch(2, in.size());
            cv::Mat src(int(H), int(W), type, const_cast<uint8_t*>(in.data()));
            // Rows and columns trade places: the result is 7015 pixels wide and 4960 high. With
            // any other shape, rotate would allocate its own output instead of using the scratch
            // buffer.
            cv::Mat dst(int(W), int(H), type, out.data());
            cv::rotate(src, dst, right ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
          });
    }
  }
}

void RegisterAll() {
  for (Kind k : {kColour, kGrey, kBiLevel}) {
    auto run = MemcpyRun(k);
    Add(MemcpyName(k), [run](benchmark::State&) {
      run();
      benchmark::ClobberMemory();
    });
  }
  Cases() = KernelCases();
  for (const Case& c : Cases()) {
    auto run = c.run;
    auto setup = c.setup;
    Add(c.name, [run, setup](benchmark::State& st) {
      // Needed by a kernel that changes its buffer in place and must see the same input each time,
      // such as HueSatLight; the page copy stays off the clock.
      if (setup) {
        st.PauseTiming();
        setup();
        st.ResumeTiming();
      }
      run();
      benchmark::ClobberMemory();
    });
  }
  RegisterOpenCv();
}

// The map gives seconds per run by benchmark name. A grey page (34.79 MB) in 0.010 s prints 3479
// MB/s, and with a memcpy of 0.005 s vs-memcpy is 0.50, so values below 1 mean slower than the
// copy.
void PrintTable(const std::map<std::string, double>& best) {
  std::printf("#table\n");
  for (const Case& e : Cases()) {
    auto ours = best.find(e.name);
    auto copy = best.find(MemcpyName(e.kind));
    // A filter may have left out the case or its memcpy; without both there is no ratio, so the
    // line is dropped.
    if (ours == best.end() || copy == best.end()) continue;
    double mbs = double(KindBytes(e.kind)) / 1e6 / ours->second;
    char cv[32] = "-";
    auto other = e.opencv.empty() ? best.end() : best.find(e.opencv);
    if (other != best.end()) std::snprintf(cv, sizeof cv, "%.2f", other->second / ours->second);
    std::printf("%s %.0f vs-memcpy=%.2f vs-opencv=%s ms=%.2f page=%s isa=%s%s%s%s\n", e.name.c_str(), mbs,
                copy->second / ours->second, cv, ours->second * 1e3, KindName(e.kind),
                KernelIsaName(ActiveKernelIsa()), FormField(e).c_str(), e.extra.empty() ? "" : " ", e.extra.c_str());
  }
  for (Kind k : {kColour, kGrey, kBiLevel}) {
    auto copy = best.find(MemcpyName(k));
    if (copy != best.end())
      std::printf("memcpy-%s %.0f vs-memcpy=1.00 vs-opencv=- ms=%.2f bytes=%zu\n", KindName(k),
                  double(KindBytes(k)) / 1e6 / copy->second, copy->second * 1e3, KindBytes(k));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Zero makes OpenCV run its functions sequentially, to compare one thread with one thread.
  cv::setNumThreads(0);
  // Has to come before the library parses the arguments: it removes --isa from argv, which would
  // otherwise be reported as unrecognized below.
  if (!TakeIsaArgument(&argc, argv)) {
    std::fprintf(stderr, "unknown or unavailable --isa\n");
    return 2;
  }
  ThePage();
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintTable(reporter.best);
  return 0;
}
