// The console reporter of the native benchmarks that also keeps the fastest repetition of each
// benchmark (the one least disturbed by other work on the machine) for the table lines.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TableReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> best;  // seconds per repetition, by benchmark name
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
