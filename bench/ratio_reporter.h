#pragma once

// The console reporter of our benchmarks: it keeps each run's real time per
// iteration, so a benchmark program can print our time against its peer's
// after the runs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The time per iteration of the benchmark registered under `name` (its
  // function name, without arguments or thread counts), when it ran.
  [[nodiscard]] std::optional<double> time_of(const std::string& name) const {
    const auto found = times_.find(name);
    if (found == times_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, double> times_;
};

// Runs the benchmarks the command line selects, then `print_ratios`.
template <class PrintRatios>
int run_with_ratios(int argc, char** argv, PrintRatios print_ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter);
  benchmark::Shutdown();
  return 0;
}

// Runs a peer's command (a shell line the benchmark wrote itself, never outside
// input) and reads the one number it prints; none when the peer could not run.
inline std::optional<double> peer_number(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  char buffer[64] = {};
  const bool read = std::fgets(buffer, sizeof(buffer), pipe) != nullptr;
  const int status = pclose(pipe);
  if (!read || status != 0) return std::nullopt;
  return std::strtod(buffer, nullptr);
}

}  // namespace tavrin::bench
