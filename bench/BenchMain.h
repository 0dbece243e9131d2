#pragma once
// main() of the Google Benchmark benches: runs them like BENCHMARK_MAIN() and exits with
// status 1 when any benchmark reported an error (a bench whose measured work did not
// happen calls state.SkipWithError), so `make bench` fails on it.
#include <benchmark/benchmark.h>

namespace shell::bench {

class ErrorCountingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.error_occurred) ++errors;
    ConsoleReporter::ReportRuns(runs);
  }
  int errors = 0;
};

inline int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  ErrorCountingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.errors ? 1 : 0;
}

}  // namespace shell::bench

#define LUMORA_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return shell::bench::RunBenchmarks(argc, argv); }
