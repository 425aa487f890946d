// Throughput of the line kernels and rotations on one A4 page at 600 dpi (4960 x 7015 pixels),
// called the way band processing calls them, against memcpy of the same bytes and against
// OpenCV's equivalent on the same buffers, single-threaded. Ends with one table line per
// measurement after a "#table" marker: <name> <MB/s> vs-memcpy=<x> vs-opencv=<x or -> ...
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pipeline/line_kernels.h"
#include "pipeline/rotate.h"

namespace {

using namespace hv;

constexpr uint32_t kWidth = 4960, kHeight = 7015;
constexpr size_t kGreyBytes = size_t(kWidth) * kHeight;   // 34.8 MB
constexpr size_t kColourBytes = 3 * kGreyBytes;           // 104.4 MB
constexpr uint32_t kBiLine = kWidth / 8;                  // 620 bytes
constexpr size_t kBiBytes = size_t(kBiLine) * kHeight;    // 4.3 MB

using Bytes = std::vector<uint8_t>;

// A plausible page: paper white with sensor noise, gradients, colour patches and fine
// text-like detail, so that table lookups, branches and histograms see real-looking data.
uint8_t Sample(uint32_t x, uint32_t y, uint32_t c) {
  uint32_t h = (x * 2654435761u) ^ (y * 2246822519u) ^ (c * 3266489917u);
  h ^= h >> 15;
  if (y < 1800) return uint8_t(255 - (h & 3));
  if (y < 3400) return uint8_t((x * 255 / kWidth + c * 70 + y / 16 + (h & 7)) & 255);
  if (y < 5000) return uint8_t((((x / 410 + y / 390 + c) * 53) + (h & 15)) & 255);
  return ((x / 3 ^ y / 5) & 7) == 0 ? uint8_t(20 + (h & 7)) : uint8_t(250 - (h & 7));
}

struct Page {
  Bytes planar;   // raw colour lines: R plane, G plane, B plane
  Bytes colour;   // interleaved RGB
  Bytes grey;
  Bytes bilevel;
};

const Page& ThePage() {
  static const Page page = [] {
    Page p;
    p.planar.resize(kColourBytes);
    p.colour.resize(kColourBytes);
    p.grey.resize(kGreyBytes);
    p.bilevel.resize(kBiBytes);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        size_t line = size_t(y) * 3 * kWidth;
        for (uint32_t c = 0; c < 3; ++c) {
          uint8_t v = Sample(x, y, c);
          p.planar[line + c * kWidth + x] = v;
          p.colour[line + 3 * x + c] = v;
        }
        uint8_t g = Sample(x, y, 1);
        p.grey[size_t(y) * kWidth + x] = g;
        if (g < 128) p.bilevel[size_t(y) * kBiLine + x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    return p;
  }();
  return page;
}

// Scratch buffers of page size, touched once so that no page fault lands in a measurement.
// HV_BENCH_HUGEPAGES=1 asks for 2 MB pages, to show how much of a rotation is TLB misses.
struct Buffer {
  uint8_t* ptr = nullptr;
  size_t n = 0;
  uint8_t* data() { return ptr; }
  size_t size() const { return n; }
  operator std::span<uint8_t>() { return {ptr, n}; }
};
Buffer& Scratch(int which, size_t bytes) {
  static Buffer buffers[3];
  Buffer& b = buffers[which];
  if (b.n < bytes) {
    std::free(b.ptr);
    size_t rounded = (bytes + (2u << 20) - 1) & ~size_t((2u << 20) - 1);
    b.ptr = static_cast<uint8_t*>(std::aligned_alloc(2u << 20, rounded));
    const char* huge = std::getenv("HV_BENCH_HUGEPAGES");
    if (huge && huge[0] == '1') madvise(b.ptr, rounded, MADV_HUGEPAGE);
    std::memset(b.ptr, 0, rounded);
    b.n = bytes;
  }
  return b;
}

std::span<const uint8_t, 256> Table(int which) {
  static uint8_t tables[3][256];
  static bool made = false;
  if (!made) {
    for (int v = 0; v < 256; ++v) {
      tables[0][v] = uint8_t(255 - v);
      tables[1][v] = uint8_t(std::min(255, v * 5 / 4));
      tables[2][v] = uint8_t(v * v / 255);
    }
    made = true;
  }
  return std::span<const uint8_t, 256>(tables[which], 256);
}

// ---- what each measurement is ----

enum Kind { kColour, kGrey, kBiLevel };
size_t KindBytes(Kind k) { return k == kColour ? kColourBytes : k == kGrey ? kGreyBytes : kBiBytes; }
const char* KindName(Kind k) { return k == kColour ? "colour" : k == kGrey ? "grey" : "bilevel"; }

struct Entry {
  std::string name;     // our measurement
  Kind kind;            // whose page bytes count
  std::string opencv;   // name of the OpenCV measurement, or empty
  std::string extra;    // more key=value fields
};
std::vector<Entry>& Entries() {
  static std::vector<Entry> e;
  return e;
}

template <class F>
void Add(const std::string& name, F fn) {
  benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& st) {
    for (auto _ : st) fn(st);
  })->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->MinTime(0.05);
}

// ---- the measurements ----

void RegisterAll() {
  const Page& page = ThePage();
  const uint32_t W = kWidth, H = kHeight, B = 3 * kWidth;

  for (Kind k : {kColour, kGrey, kBiLevel}) {
    Add(std::string("memcpy/") + KindName(k), [k, &page](benchmark::State&) {
      const Bytes& src = k == kColour ? page.colour : k == kGrey ? page.grey : page.bilevel;
      Buffer& dst = Scratch(0, src.size());
      std::memcpy(dst.data(), src.data(), src.size());
      benchmark::DoNotOptimize(dst.data());
    });
  }

  // ApplyLut: a colour line is three calls with step 3, a grey line one call.
  Entries().push_back({"apply-lut-colour", kColour, "opencv/lut-colour", "calls=3/line"});
  Add("apply-lut-colour", [=, &page](benchmark::State&) {
    Buffer& buf = Scratch(1, kColourBytes);
    for (uint32_t y = 0; y < H; ++y) {
      std::span<uint8_t> line(buf.data() + size_t(y) * B, B);
      for (int c = 0; c < 3; ++c) ApplyLut(line.subspan(c), Table(c), W, 3);
    }
    benchmark::ClobberMemory();
  });
  Entries().push_back({"apply-lut-grey", kGrey, "opencv/lut-grey", ""});
  Add("apply-lut-grey", [=](benchmark::State&) {
    Buffer& buf = Scratch(1, kGreyBytes);
    for (uint32_t y = 0; y < H; ++y) ApplyLut(std::span(buf.data() + size_t(y) * W, W), Table(0), W, 1);
    benchmark::ClobberMemory();
  });
  Add("opencv/lut-colour", [=](benchmark::State&) {
    Buffer& buf = Scratch(1, kColourBytes);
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

  // CountHistogram: the grey page, and the colour page as three channels of step 3.
  Entries().push_back({"count-histogram-grey", kGrey, "opencv/calchist-grey", ""});
  Add("count-histogram-grey", [=, &page](benchmark::State&) {
    uint32_t counters[256] = {};
    for (uint32_t y = 0; y < H; ++y)
      CountHistogram(std::span(page.grey.data() + size_t(y) * W, W), std::span<uint32_t, 256>(counters), W, 1);
    benchmark::DoNotOptimize(counters);
  });
  Entries().push_back({"count-histogram-colour", kColour, "", "calls=3/line"});
  Add("count-histogram-colour", [=, &page](benchmark::State&) {
    uint32_t counters[3][256] = {};
    for (uint32_t y = 0; y < H; ++y)
      for (int c = 0; c < 3; ++c)
        CountHistogram(std::span(page.colour.data() + size_t(y) * B + c, B - c),
                       std::span<uint32_t, 256>(counters[c]), W, 3);
    benchmark::DoNotOptimize(counters);
  });
  Add("opencv/calchist-grey", [=, &page](benchmark::State&) {
    cv::Mat m(int(H), int(W), CV_8UC1, const_cast<uint8_t*>(page.grey.data()));
    cv::Mat hist;
    int channels[] = {0}, size[] = {256};
    float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::calcHist(&m, 1, channels, cv::Mat(), hist, 1, size, ranges);
    benchmark::DoNotOptimize(hist.data);
  });

  // HueSatLight on every colour line, from the same page each time.
  Entries().push_back({"hue-sat-light-colour", kColour, "", "h=30 s=120 l=110"});
  Add("hue-sat-light-colour", [=, &page](benchmark::State& st) {
    st.PauseTiming();
    Buffer& buf = Scratch(1, kColourBytes);
    std::memcpy(buf.data(), page.colour.data(), kColourBytes);
    st.ResumeTiming();
    for (uint32_t y = 0; y < H; ++y) HueSatLight(std::span(buf.data() + size_t(y) * B, B), B, 1, 30, 120, 110, 0);
    benchmark::ClobberMemory();
  });

  // InterleavePlane: three calls per raw line, planes to byte offsets 0, 1, 2.
  Entries().push_back({"interleave-plane-colour", kColour, "opencv/merge", "calls=3/line"});
  Add("interleave-plane-colour", [=, &page](benchmark::State&) {
    Buffer& out = Scratch(1, kColourBytes);
    for (uint32_t y = 0; y < H; ++y) {
      const uint8_t* raw = page.planar.data() + size_t(y) * B;
      std::span<uint8_t> line(out.data() + size_t(y) * B, B);
      for (uint32_t c = 0; c < 3; ++c) InterleavePlane(line.subspan(c), std::span(raw + c * W, W), W);
    }
    benchmark::ClobberMemory();
  });
  Add("opencv/merge", [=, &page](benchmark::State&) {
    Buffer& out = Scratch(1, kColourBytes);
    uint8_t* raw = const_cast<uint8_t*>(page.planar.data());
    cv::Mat planes[3];
    for (uint32_t c = 0; c < 3; ++c) planes[c] = cv::Mat(int(H), int(W), CV_8UC1, raw + c * W, B);
    cv::Mat dst(int(H), int(W), CV_8UC3, out.data());
    cv::merge(planes, 3, dst);
  });

  // SwapRedBlue on every colour line.
  Entries().push_back({"swap-red-blue-colour", kColour, "opencv/cvtcolor-rgb2bgr", ""});
  Add("swap-red-blue-colour", [=](benchmark::State&) {
    Buffer& buf = Scratch(1, kColourBytes);
    for (uint32_t y = 0; y < H; ++y) SwapRedBlue(std::span(buf.data() + size_t(y) * B, B), W);
    benchmark::ClobberMemory();
  });
  Add("opencv/cvtcolor-rgb2bgr", [=](benchmark::State&) {
    Buffer& buf = Scratch(1, kColourBytes);
    cv::Mat m(int(H), int(W), CV_8UC3, buf.data());
    cv::cvtColor(m, m, cv::COLOR_RGB2BGR);
  });

  // PadRows: colour rows of 4959 pixels widened by 3 bytes, in place.
  Entries().push_back({"pad-rows-colour", kColour, "", "row=14877 pad=3"});
  Add("pad-rows-colour", [=](benchmark::State&) {
    Buffer& buf = Scratch(1, kColourBytes);
    PadRows(std::span<uint8_t>(buf), B - 3, 3, H);
    benchmark::ClobberMemory();
  });

  // Sharpen / soften over the whole page: grey with the one-byte form, colour with the
  // three-byte form three times (and fused), OpenCV's filter2D with the same 3 x 3 weights.
  struct Level { int32_t level; const char* name; float centre, edge, corner; };
  const Level levels[] = {{1, "1", 1.5f, -0.125f, 0}, {2, "2", 2.0f, -0.25f, 0},
                          {3, "3", 2.5f, -0.375f, 0}, {-1, "soft1", 0.5f, 0.125f, 0},
                          {-2, "soft2", 1 / 9.0f, 1 / 9.0f, 1 / 9.0f}};
  for (const Level& lv : levels) {
    std::string base = std::string("sharpen-") + lv.name;
    cv::Mat kernel = (cv::Mat_<float>(3, 3) << lv.corner, lv.edge, lv.corner, lv.edge, lv.centre, lv.edge,
                      lv.corner, lv.edge, lv.corner);
    int32_t level = lv.level;
    Entries().push_back({base + "-grey", kGrey, "opencv/filter2d-" + std::string(lv.name) + "-grey", ""});
    Add(base + "-grey", [=, &page](benchmark::State&) {
      Buffer& out = Scratch(1, kGreyBytes);
      SharpenOneByte(level, std::span<uint8_t>(out).subspan(W), page.grey, H, W);
      benchmark::ClobberMemory();
    });
    Entries().push_back({base + "-colour", kColour, "opencv/filter2d-" + std::string(lv.name) + "-colour",
                         "calls=3"});
    Add(base + "-colour", [=, &page](benchmark::State&) {
      Buffer& out = Scratch(1, kColourBytes);
      for (int c = 0; c < 3; ++c)
        SharpenThreeByte(level, std::span<uint8_t>(out).subspan(B + c), std::span(page.colour).subspan(c), H, W, B);
      benchmark::ClobberMemory();
    });
    Entries().push_back({base + "-colour-fused", kColour,
                         "opencv/filter2d-" + std::string(lv.name) + "-colour", "calls=1"});
    Add(base + "-colour-fused", [=, &page](benchmark::State&) {
      Buffer& out = Scratch(1, kColourBytes);
      SharpenPixels(level, std::span<uint8_t>(out).subspan(B), page.colour, H, W, B);
      benchmark::ClobberMemory();
    });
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

  // Rotations, strip by strip as band processing feeds them (65535 div line bytes lines,
  // rounded down to a multiple of 8 above 8).
  struct Rot { int32_t bpp; Kind kind; uint32_t lineBytes; };
  for (const Rot& r : {Rot{8, kGrey, W}, Rot{24, kColour, B}, Rot{1, kBiLevel, kBiLine}}) {
    uint32_t bandStrip = 65535 / r.lineBytes;
    if (bandStrip > 8) bandStrip -= bandStrip % 8;
    // The strip band processing uses, and taller strips (what a larger rotation input buffer
    // would give): the destination rows then fill whole cache lines per pass.
    for (uint32_t strip : {bandStrip, 64u, 256u})
    for (bool right : {true, false}) {
      if (strip != bandStrip && (r.bpp == 1 || strip < bandStrip)) continue;
      std::string name = std::string("rotate-") + (right ? "right-" : "left-") + std::to_string(r.bpp) +
                         (strip == bandStrip ? "" : "-strip" + std::to_string(strip));
      std::string cvName = r.bpp == 1 ? "" : "opencv/rotate-" + std::string(right ? "right-" : "left-") +
                                                 std::to_string(r.bpp);
      Entries().push_back({name, r.kind, cvName.empty() ? "" : cvName.substr(0, cvName.size()), "strip=" + std::to_string(strip)});
      Add(name, [=, &page](benchmark::State&) {
        const Bytes& in = r.kind == kGrey ? page.grey : r.kind == kColour ? page.colour : page.bilevel;
        RotatedShape shape;
        RotateShape(r.lineBytes, H, r.bpp, &shape);
        Buffer& out = Scratch(2, shape.imageBytes);
        for (uint32_t k = 0; k < H; k += strip) {
          uint32_t n = std::min(strip, H - k);
          std::span<const uint8_t> part(in.data() + size_t(k) * r.lineBytes, size_t(n) * r.lineBytes);
          if (right) RotateRight(out, part, r.lineBytes, n, H, k, r.bpp);
          else RotateLeft(out, part, r.lineBytes, n, H, k, r.bpp);
        }
        benchmark::ClobberMemory();
      });
      if (cvName.empty() || strip != bandStrip) continue;
      Add(cvName, [=, &page](benchmark::State&) {
        int type = r.bpp == 8 ? CV_8UC1 : CV_8UC3;
        const Bytes& in = r.bpp == 8 ? page.grey : page.colour;
        Buffer& out = Scratch(2, in.size());
        cv::Mat src(int(H), int(W), type, const_cast<uint8_t*>(in.data()));
        cv::Mat dst(int(W), int(H), type, out.data());
        cv::rotate(src, dst, right ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
      });
    }
  }
}

// Keeps the fastest repetition of every measurement (the least disturbed by other work on
// the machine) while the console shows the usual report.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> best;  // seconds per page
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      double s = r.real_accumulated_time / double(r.iterations);
      auto it = best.find(r.run_name.function_name);
      if (it == best.end() || s < it->second) best[r.run_name.function_name] = s;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintTable(const std::map<std::string, double>& best) {
  std::printf("#table\n");
  for (const Entry& e : Entries()) {
    auto ours = best.find(e.name);
    auto copy = best.find(std::string("memcpy/") + KindName(e.kind));
    if (ours == best.end() || copy == best.end()) continue;
    double mbs = double(KindBytes(e.kind)) / 1e6 / ours->second;
    char cv[32] = "-";
    auto other = e.opencv.empty() ? best.end() : best.find(e.opencv);
    if (other != best.end()) std::snprintf(cv, sizeof cv, "%.2f", other->second / ours->second);
    std::printf("%s %.0f vs-memcpy=%.2f vs-opencv=%s ms=%.2f page=%s isa=%s%s%s\n", e.name.c_str(), mbs,
                copy->second / ours->second, cv, ours->second * 1e3, KindName(e.kind),
                KernelIsaName(ActiveKernelIsa()), e.extra.empty() ? "" : " ", e.extra.c_str());
  }
  for (Kind k : {kColour, kGrey, kBiLevel}) {
    auto copy = best.find(std::string("memcpy/") + KindName(k));
    if (copy != best.end())
      std::printf("memcpy-%s %.0f vs-memcpy=1.00 vs-opencv=- ms=%.2f bytes=%zu\n", KindName(k),
                  double(KindBytes(k)) / 1e6 / copy->second, copy->second * 1e3, KindBytes(k));
  }
}

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(0);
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
