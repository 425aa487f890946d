// The kernel measurements of kernel_cases.h in the i686 build, run under Wine: the code that
// ships, timed the way the x86-64 benchmark times it (best of five repetitions, each at least
// 50 ms of runs), on every instruction-set path this machine has, the paths' repetitions
// interleaved so that a slow spell of the machine falls on all of them alike.
// Prints the table lines with "-i686" after each name: NAME-i686 is the path the dispatcher
// picks (what ships), NAME-i686-ISA each path; then the dispatch check, which exits 1 when the
// picked path of some kernel is more than 5 % slower (MB/s) than a lower path with another form.
//   hv_bench_kernels_i686.exe [--isa=NAME] [--benchmark_filter=REGEX]   every path (or only NAME's)
//   hv_bench_kernels_i686.exe --list-isa                                 the paths this machine has
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "kernel_cases.h"

namespace {

using namespace hvbench;

// The picked path may trail a lower one by this much (measurement noise) before the check fails.
constexpr double kMargin = 0.95;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds per run of one repetition: at least 50 ms of runs.
double Repetition(const Case& c) {
  double spent = 0;
  int runs = 0;
  while (spent < 0.05 || runs == 0) {
    if (c.setup) c.setup();
    const double t0 = Seconds();
    c.run();
    spent += Seconds() - t0;
    ++runs;
  }
  return spent / runs;
}

// The fastest repetition of each path (the least disturbed by other work), `rounds` rounds of
// one repetition per path; best[i] keeps what earlier calls found.
void Measure(const Case& c, const std::vector<KernelIsa>& paths, int rounds, std::vector<double>* best) {
  for (KernelIsa isa : paths) {
    LimitKernelIsa(isa);
    if (c.setup) c.setup();
    c.run();  // first touch of every buffer, and of this path's code
  }
  for (int r = 0; r < rounds; ++r)
    for (size_t i = 0; i < paths.size(); ++i) {
      LimitKernelIsa(paths[i]);
      (*best)[i] = std::min((*best)[i], Repetition(c));
    }
  LimitKernelIsa(kIsaAvx512Vbmi);
}

void PrintLine(const Case& c, const std::string& name, double s, double copy) {
  std::printf("%s %.0f vs-memcpy=%.2f vs-opencv=- ms=%.2f page=%s isa=%s%s%s%s\n", name.c_str(),
              double(KindBytes(c.kind)) / 1e6 / s, copy / s, s * 1e3, KindName(c.kind),
              KernelIsaName(ActiveKernelIsa()), FormField(c).c_str(), c.extra.empty() ? "" : " ", c.extra.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--list-isa") == 0) {
      for (int isa = kIsaScalar; isa <= DetectedKernelIsa(); ++isa) std::printf("%s\n", KernelIsaName(KernelIsa(isa)));
      return 0;
    }
  std::vector<KernelIsa> paths;
  for (int isa = kIsaScalar; isa <= DetectedKernelIsa(); ++isa) paths.push_back(KernelIsa(isa));
  bool one = false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--isa=", 6) == 0) one = true;
  if (!TakeIsaArgument(&argc, argv)) {
    std::fprintf(stderr, "unknown or unavailable --isa\n");
    return 2;
  }
  if (one) {
    paths = {ActiveKernelIsa()};
    LimitKernelIsa(kIsaAvx512Vbmi);
  }
  const KernelIsa picked = DetectedKernelIsa();
  std::regex filter(".*");
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) filter = std::regex(argv[i] + 19);
    else if (std::strncmp(argv[i], "--benchmark_", 12) != 0) {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  ThePage();
  double copy[3];
  for (Kind k : {kColour, kGrey, kBiLevel}) {
    std::vector<double> best{1e30};
    Measure(Case{MemcpyName(k), k, "", "", MemcpyRun(k), {}}, {picked}, 5, &best);
    copy[k] = best[0];
  }
  std::printf("#table\n");
  std::vector<std::string> failures;
  int compared = 0, sameForm = 0;
  for (const Case& c : KernelCases()) {
    if (!std::regex_search(c.name, filter)) continue;
    std::vector<double> best(paths.size(), 1e30);
    Measure(c, paths, 5, &best);
    // The picked path against every lower path that runs another form of the kernel (the same
    // form, or a kernel with one form on every path, is the same code: what separates them is
    // noise). A shortfall is measured again, twice at most, before it counts.
    const size_t top = paths.size() - 1;
    std::string failure;
    if (paths.back() == picked)
      for (size_t i = 0; i < top; ++i) {
        if (c.entry < 0 || KernelFormIsa(KernelEntry(c.entry), paths[i]) == KernelFormIsa(KernelEntry(c.entry), picked)) {
          ++sameForm;
          continue;
        }
        ++compared;
        for (int again = 0; again < 2 && best[top] * kMargin > best[i]; ++again) {
          std::vector<double> pair{best[i], best[top]};
          Measure(c, {paths[i], picked}, 5, &pair);
          best[i] = pair[0];
          best[top] = pair[1];
        }
        if (best[top] * kMargin > best[i]) {
          char line[256];
          std::snprintf(line, sizeof line, "%s-i686: %s path %.0f MB/s, %.0f %% below the %s path's %.0f MB/s",
                        c.name.c_str(), KernelIsaName(picked), double(KindBytes(c.kind)) / 1e6 / best[top],
                        100 * (1 - best[i] / best[top]), KernelIsaName(paths[i]), double(KindBytes(c.kind)) / 1e6 / best[i]);
          failures.push_back(line);
        }
      }
    for (size_t i = 0; i < paths.size(); ++i) {
      LimitKernelIsa(paths[i]);
      if (paths[i] == picked) PrintLine(c, c.name + "-i686", best[i], copy[c.kind]);
      PrintLine(c, c.name + "-i686-" + KernelIsaName(paths[i]), best[i], copy[c.kind]);
    }
    LimitKernelIsa(kIsaAvx512Vbmi);
    std::fflush(stdout);
  }
  for (Kind k : {kColour, kGrey, kBiLevel})
    std::printf("memcpy-%s-i686 %.0f vs-memcpy=1.00 vs-opencv=- ms=%.2f bytes=%zu isa=%s\n", KindName(k),
                double(KindBytes(k)) / 1e6 / copy[k], copy[k] * 1e3, KindBytes(k), KernelIsaName(picked));
  // After the table, so that tools/bench can tell the check from the lines.
  std::printf("#check\n");
  for (const std::string& f : failures) std::printf("dispatch check FAILED: %s\n", f.c_str());
  if (paths.size() > 1 && paths.back() == picked)
    std::printf("dispatch check %s: the %s path against %zu lower path(s), %d comparisons within %.0f %%, "
                "%d skipped (same form)\n",
                failures.empty() ? "passed" : "failed", KernelIsaName(picked), paths.size() - 1,
                compared - int(failures.size()), 100 * (1 - kMargin), sameForm);
  else
    std::printf("dispatch check skipped: one path measured\n");
  std::fflush(stdout);
  return failures.empty() ? 0 : 1;
}
