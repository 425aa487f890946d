// The kernel measurements of kernel_cases.h in the i686 build, run under Wine: the code that
// ships, timed the way the x86-64 benchmark times it (best of five repetitions, each at least
// 50 ms of runs). Prints the same table lines with "-i686" after each name.
//   hv_bench_kernels_i686.exe [--isa=NAME] [--benchmark_filter=REGEX]   one path (default: best)
//   hv_bench_kernels_i686.exe --list-isa                                 the paths this machine has
#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <string>

#include "kernel_cases.h"

namespace {

using namespace hvbench;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds per run: the fastest of five repetitions, the least disturbed by other work.
double Measure(const Case& c) {
  if (c.setup) c.setup();
  c.run();  // first touch of every buffer
  double best = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    double spent = 0;
    int runs = 0;
    while (spent < 0.05 || runs == 0) {
      if (c.setup) c.setup();
      const double t0 = Seconds();
      c.run();
      spent += Seconds() - t0;
      ++runs;
    }
    best = std::min(best, spent / runs);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--list-isa") == 0) {
      for (int isa = kIsaScalar; isa <= DetectedKernelIsa(); ++isa) std::printf("%s\n", KernelIsaName(KernelIsa(isa)));
      return 0;
    }
  if (!TakeIsaArgument(&argc, argv)) {
    std::fprintf(stderr, "unknown or unavailable --isa\n");
    return 2;
  }
  std::regex filter(".*");
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) filter = std::regex(argv[i] + 19);
    else if (std::strncmp(argv[i], "--benchmark_", 12) != 0) {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  ThePage();
  std::map<Kind, double> copy;
  for (Kind k : {kColour, kGrey, kBiLevel}) copy[k] = Measure(Case{MemcpyName(k), k, "", "", MemcpyRun(k), {}});
  std::printf("#table\n");
  for (const Case& c : KernelCases()) {
    if (!std::regex_search(c.name, filter)) continue;
    const double s = Measure(c);
    std::printf("%s-i686 %.0f vs-memcpy=%.2f vs-opencv=- ms=%.2f page=%s isa=%s%s%s\n", c.name.c_str(),
                double(KindBytes(c.kind)) / 1e6 / s, copy[c.kind] / s, s * 1e3, KindName(c.kind),
                KernelIsaName(ActiveKernelIsa()), c.extra.empty() ? "" : " ", c.extra.c_str());
    std::fflush(stdout);
  }
  for (Kind k : {kColour, kGrey, kBiLevel})
    std::printf("memcpy-%s-i686 %.0f vs-memcpy=1.00 vs-opencv=- ms=%.2f bytes=%zu isa=%s\n", KindName(k),
                double(KindBytes(k)) / 1e6 / copy[k], copy[k] * 1e3, KindBytes(k), KernelIsaName(ActiveKernelIsa()));
  return 0;
}
