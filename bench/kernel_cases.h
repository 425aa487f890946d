// The kernel measurements both kernel benchmarks run (the x86-64 one under Google Benchmark, the
// i686 one under Wine): one A4 page at 600 dpi, each kernel called the way band processing
// calls it, and the instruction-set switch they share with the tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#ifdef _WIN32
#include <malloc.h>
#else
#include <sys/mman.h>
#endif

#include "pipeline/line_kernels.h"
#include "pipeline/rotate.h"

namespace hvbench {

using namespace hv;

constexpr uint32_t kWidth = 4960, kHeight = 7015;
constexpr size_t kGreyBytes = size_t(kWidth) * kHeight;   // 34.8 MB
constexpr size_t kColourBytes = 3 * kGreyBytes;           // 104.4 MB
constexpr uint32_t kBiLine = kWidth / 8;                  // 620 bytes
constexpr size_t kBiBytes = size_t(kBiLine) * kHeight;    // 4.3 MB

using Bytes = std::vector<uint8_t>;

// A plausible page: paper white with sensor noise, gradients, colour patches and fine
// text-like detail, so that table lookups, branches and histograms see real-looking data.
inline uint8_t Sample(uint32_t x, uint32_t y, uint32_t c) {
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

inline const Page& ThePage() {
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
// HV_BENCH_HUGEPAGES=1 asks Linux for 2 MB pages, to show how much of a rotation is TLB misses.
struct Buffer {
  uint8_t* ptr = nullptr;
  size_t n = 0;
  uint8_t* data() { return ptr; }
  size_t size() const { return n; }
  operator std::span<uint8_t>() { return {ptr, n}; }
};
inline Buffer& Scratch(int which, size_t bytes) {
  static Buffer buffers[3];
  Buffer& b = buffers[which];
  if (b.n < bytes) {
    size_t rounded = (bytes + (2u << 20) - 1) & ~size_t((2u << 20) - 1);
#ifdef _WIN32
    _aligned_free(b.ptr);
    b.ptr = static_cast<uint8_t*>(_aligned_malloc(rounded, 4096));
#else
    std::free(b.ptr);
    b.ptr = static_cast<uint8_t*>(std::aligned_alloc(2u << 20, rounded));
    const char* huge = std::getenv("HV_BENCH_HUGEPAGES");
    if (huge && huge[0] == '1') madvise(b.ptr, rounded, MADV_HUGEPAGE);
#endif
    std::memset(b.ptr, 0, rounded);
    b.n = bytes;
  }
  return b;
}

inline std::span<const uint8_t, 256> Table(int which) {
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

enum Kind { kColour, kGrey, kBiLevel };
inline size_t KindBytes(Kind k) { return k == kColour ? kColourBytes : k == kGrey ? kGreyBytes : kBiBytes; }
inline const char* KindName(Kind k) { return k == kColour ? "colour" : k == kGrey ? "grey" : "bilevel"; }

// One measurement: `run` is timed, `setup` (if any) runs untimed before each timed run.
struct Case {
  std::string name;     // the table line's name
  Kind kind;            // whose page bytes count
  std::string opencv;   // name of OpenCV's equivalent measurement, or empty
  std::string extra;    // more key=value fields
  std::function<void()> run;
  std::function<void()> setup;
  int entry = -1;       // the KernelEntry whose form the run times, or -1 (one form on every path)
};

// " form=NAME": which set's form of the case's kernel serves it on the active path (empty for a
// kernel with one form everywhere).
inline std::string FormField(const Case& c) {
  if (c.entry < 0) return "";
  return std::string(" form=") + KernelIsaName(KernelFormIsa(KernelEntry(c.entry), ActiveKernelIsa()));
}

// memcpy of each page kind, the yardstick of every line.
inline std::string MemcpyName(Kind k) { return std::string("memcpy/") + KindName(k); }
inline std::function<void()> MemcpyRun(Kind k) {
  return [k] {
    const Page& page = ThePage();
    const Bytes& src = k == kColour ? page.colour : k == kGrey ? page.grey : page.bilevel;
    Buffer& dst = Scratch(0, src.size());
    std::memcpy(dst.data(), src.data(), src.size());
  };
}

struct SharpenLevelCase { int32_t level; const char* name; float centre, edge, corner; };
inline constexpr SharpenLevelCase kSharpenLevels[] = {
    {1, "1", 1.5f, -0.125f, 0}, {2, "2", 2.0f, -0.25f, 0}, {3, "3", 2.5f, -0.375f, 0},
    {-1, "soft1", 0.5f, 0.125f, 0}, {-2, "soft2", 1 / 9.0f, 1 / 9.0f, 1 / 9.0f}};

// The strip heights a rotation is measured with: the one band processing feeds (65535 div line
// bytes lines, rounded down to a multiple of 8 above 8) and taller ones.
struct RotateCase { int32_t bpp; Kind kind; uint32_t lineBytes; };
inline constexpr RotateCase kRotateCases[] = {{8, kGrey, kWidth}, {24, kColour, 3 * kWidth}, {1, kBiLevel, kBiLine}};
inline uint32_t BandStrip(uint32_t lineBytes) {
  uint32_t s = 65535 / lineBytes;
  return s > 8 ? s - s % 8 : s;
}

// Every kernel measurement, in table order.
inline std::vector<Case> KernelCases() {
  const Page& page = ThePage();
  const uint32_t W = kWidth, H = kHeight, B = 3 * kWidth;
  std::vector<Case> c;

  // ApplyLut: a colour line is three calls with step 3, a grey line one call.
  c.push_back({"apply-lut-colour", kColour, "opencv/lut-colour", "calls=3/line", [=] {
    Buffer& buf = Scratch(1, kColourBytes);
    for (uint32_t y = 0; y < H; ++y) {
      std::span<uint8_t> line(buf.data() + size_t(y) * B, B);
      for (int ch = 0; ch < 3; ++ch) ApplyLut(line.subspan(ch), Table(ch), W, 3);
    }
  }, {}});
  c.back().entry = kEntryLut3;
  c.push_back({"apply-lut-grey", kGrey, "opencv/lut-grey", "", [=] {
    Buffer& buf = Scratch(1, kGreyBytes);
    for (uint32_t y = 0; y < H; ++y) ApplyLut(std::span(buf.data() + size_t(y) * W, W), Table(0), W, 1);
  }, {}});
  c.back().entry = kEntryLut1;

  // CountHistogram: the grey page, and the colour page as three channels of step 3.
  c.push_back({"count-histogram-grey", kGrey, "opencv/calchist-grey", "", [=, &page] {
    static uint32_t counters[256];
    for (uint32_t y = 0; y < H; ++y)
      CountHistogram(std::span(page.grey.data() + size_t(y) * W, W), std::span<uint32_t, 256>(counters), W, 1);
  }, {}});
  c.push_back({"count-histogram-colour", kColour, "", "calls=3/line", [=, &page] {
    static uint32_t counters[3][256];
    for (uint32_t y = 0; y < H; ++y)
      for (int ch = 0; ch < 3; ++ch)
        CountHistogram(std::span(page.colour.data() + size_t(y) * B + ch, B - ch),
                       std::span<uint32_t, 256>(counters[ch]), W, 3);
  }, {}});

  // HueSatLight on every colour line, from the same page each time.
  c.push_back({"hue-sat-light-colour", kColour, "", "h=30 s=120 l=110", [=] {
    Buffer& buf = Scratch(1, kColourBytes);
    for (uint32_t y = 0; y < H; ++y) HueSatLight(std::span(buf.data() + size_t(y) * B, B), B, 1, 30, 120, 110, 0);
  }, [&page] { std::memcpy(Scratch(1, kColourBytes).data(), page.colour.data(), kColourBytes); }});
  c.back().entry = kEntryHsl;

  // InterleavePlane: three calls per raw line, planes to byte offsets 0, 1, 2.
  c.push_back({"interleave-plane-colour", kColour, "opencv/merge", "calls=3/line", [=, &page] {
    Buffer& out = Scratch(1, kColourBytes);
    for (uint32_t y = 0; y < H; ++y) {
      const uint8_t* raw = page.planar.data() + size_t(y) * B;
      std::span<uint8_t> line(out.data() + size_t(y) * B, B);
      for (uint32_t ch = 0; ch < 3; ++ch) InterleavePlane(line.subspan(ch), std::span(raw + ch * W, W), W);
    }
  }, {}});
  c.back().entry = kEntryInterleave;

  // SwapRedBlue on every colour line.
  c.push_back({"swap-red-blue-colour", kColour, "opencv/cvtcolor-rgb2bgr", "", [=] {
    Buffer& buf = Scratch(1, kColourBytes);
    for (uint32_t y = 0; y < H; ++y) SwapRedBlue(std::span(buf.data() + size_t(y) * B, B), W);
  }, {}});
  c.back().entry = kEntrySwap;

  // PadRows: colour rows of 4959 pixels widened by 3 bytes, in place.
  c.push_back({"pad-rows-colour", kColour, "", "row=14877 pad=3", [=] {
    Buffer& buf = Scratch(1, kColourBytes);
    PadRows(std::span<uint8_t>(buf), B - 3, 3, H);
  }, {}});

  // Sharpen / soften over the whole page: grey with the one-byte form, colour with the
  // three-byte form three times (and fused).
  for (const SharpenLevelCase& lv : kSharpenLevels) {
    std::string base = std::string("sharpen-") + lv.name;
    int32_t level = lv.level;
    c.push_back({base + "-grey", kGrey, "opencv/filter2d-" + std::string(lv.name) + "-grey", "", [=, &page] {
      Buffer& out = Scratch(1, kGreyBytes);
      SharpenOneByte(level, std::span<uint8_t>(out).subspan(W), page.grey, H, W);
    }, {}});
    c.push_back({base + "-colour", kColour, "opencv/filter2d-" + std::string(lv.name) + "-colour", "calls=3",
                 [=, &page] {
      Buffer& out = Scratch(1, kColourBytes);
      for (int ch = 0; ch < 3; ++ch)
        SharpenThreeByte(level, std::span<uint8_t>(out).subspan(B + ch), std::span(page.colour).subspan(ch), H, W, B);
    }, {}});
    c.push_back({base + "-colour-fused", kColour, "opencv/filter2d-" + std::string(lv.name) + "-colour", "calls=1",
                 [=, &page] {
      Buffer& out = Scratch(1, kColourBytes);
      SharpenPixels(level, std::span<uint8_t>(out).subspan(B), page.colour, H, W, B);
    }, {}});
    for (size_t k = c.size() - 3; k < c.size(); ++k) c[k].entry = kEntryFilterRows;
  }

  // Rotations, strip by strip as band processing feeds them (the line without a height in its
  // name), and taller strips up to the whole page in one call (what a larger rotation input
  // buffer would give).
  for (const RotateCase& r : kRotateCases) {
    const uint32_t bandStrip = BandStrip(r.lineBytes);
    const uint32_t heights[] = {bandStrip, 8u, 64u, 256u, H};
    for (const uint32_t& strip : heights)
      for (bool right : {true, false}) {
        if (strip <= bandStrip && (strip != bandStrip || &strip != &heights[0])) continue;
        std::string name = std::string("rotate-") + (right ? "right-" : "left-") + std::to_string(r.bpp) +
                           (strip == bandStrip ? "" : "-strip" + std::to_string(strip));
        std::string cvName = r.bpp == 1 || strip != bandStrip
                                 ? ""
                                 : "opencv/rotate-" + std::string(right ? "right-" : "left-") + std::to_string(r.bpp);
        c.push_back({name, r.kind, cvName, "strip=" + std::to_string(strip), [=, &page] {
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
        }, {}});
        c.back().entry = r.bpp == 8 ? kEntryRotate8 : r.bpp == 24 ? kEntryRotate24 : kEntryRotate1;
      }
  }
  return c;
}

// The benchmarks' instruction-set switch, the one the tests use: "--isa=NAME" limits the
// kernels to that path (KernelIsaName's names) and is taken out of argv; returns 0 for a name
// this build does not know or a path the processor lacks.
inline int TakeIsaArgument(int* argc, char** argv) {
  int kept = 1;
  int ok = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--isa=", 6) != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    ok = 0;
    for (int isa = kIsaScalar; isa <= DetectedKernelIsa(); ++isa)
      if (std::strcmp(argv[i] + 6, KernelIsaName(KernelIsa(isa))) == 0) {
        LimitKernelIsa(KernelIsa(isa));
        ok = 1;
      }
  }
  *argc = kept;
  return ok;
}

}  // namespace hvbench
