#pragma once

// The console reporter of our benchmarks: it keeps the real time per
// iteration of every repetition of every run, so a benchmark program can
// print our time against its peer's after the runs as a median with its
// spread.
//
// Each program repeats every benchmark (5 times unless the command line says
// `--benchmark_repetitions=N`), the repetitions of all benchmarks shuffled
// together (`--benchmark_enable_random_interleaving`) so that ours and the
// peer meet the same machine noise. The console shows only the aggregates of
// repeated runs (mean, median, standard deviation, coefficient of variation);
// the reporter itself keeps every repetition. Do not pass
// `--benchmark_report_aggregates_only`, which hides the repetitions from it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::bench {

inline constexpr int kDefaultRepetitions = 5;

// The median of some figures and the lowest and highest of them.
struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

inline Spread spread_of(std::vector<double> values) {
  Spread out;
  if (values.empty()) return out;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  out.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  out.low = values.front();
  out.high = values.back();
  return out;
}

// "1.23 [1.10-1.31]": the median, then the spread.
inline std::string spread_text(const Spread& spread, int decimals = 2) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, spread.median, decimals, spread.low, decimals,
                spread.high);
  return text;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Repeated runs show only their aggregates; single runs show themselves.
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        cpu_times_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
      }
      if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  // The median time per iteration over the repetitions of the benchmark
  // registered under `name` (its function name, without arguments or thread
  // counts), when it ran.
  [[nodiscard]] std::optional<double> time_of(const std::string& name) const {
    const auto spread = spread_of_times(name);
    if (!spread) return std::nullopt;
    return spread->median;
  }

  // The median, lowest and highest time per iteration of `name`.
  [[nodiscard]] std::optional<Spread> spread_of_times(const std::string& name) const {
    const auto found = times_.find(name);
    if (found == times_.end() || found->second.empty()) return std::nullopt;
    return spread_of(found->second);
  }

  // The processor time of the fastest repetition of `top` over that of
  // `bottom`: a peer whose time has two modes is compared in its fast one.
  [[nodiscard]] std::optional<double> fastest_ratio(const std::string& top, const std::string& bottom) const {
    const auto a = cpu_times_.find(top);
    const auto b = cpu_times_.find(bottom);
    if (a == cpu_times_.end() || b == cpu_times_.end() || a->second.empty() || b->second.empty()) {
      return std::nullopt;
    }
    const double low = spread_of(b->second).low;
    if (low <= 0) return std::nullopt;
    return spread_of(a->second).low / low;
  }

  // Which time a ratio compares: the wall clock's, or the processor time of
  // the benchmark's thread, which a busy machine disturbs far less.
  enum class Clock { real, cpu };

  // The time of `top` over the time of `bottom`: the ratio of their medians,
  // with the lowest and highest ratio of their repetitions taken in order
  // (the first of one against the first of the other, and so on).
  [[nodiscard]] std::optional<Spread> ratio(const std::string& top, const std::string& bottom,
                                            Clock clock = Clock::real) const {
    const auto& table = clock == Clock::real ? times_ : cpu_times_;
    const auto a = table.find(top);
    const auto b = table.find(bottom);
    if (a == table.end() || b == table.end() || a->second.empty() || b->second.empty()) return std::nullopt;
    std::vector<double> per_repetition;
    for (std::size_t i = 0; i < std::min(a->second.size(), b->second.size()); ++i) {
      if (b->second[i] > 0) per_repetition.push_back(a->second[i] / b->second[i]);
    }
    const double bottom_median = spread_of(b->second).median;
    if (per_repetition.empty() || bottom_median <= 0) return std::nullopt;
    Spread out = spread_of(std::move(per_repetition));
    out.median = spread_of(a->second).median / bottom_median;
    return out;
  }

 private:
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, std::vector<double>> cpu_times_;
};

// Runs the benchmarks the command line selects, repeated and interleaved
// unless the command line chooses otherwise, then `print_ratios`.
template <class PrintRatios>
int run_with_ratios(int argc, char** argv, PrintRatios print_ratios) {
  std::vector<char*> args(argv, argv + argc);
  auto given = [&](std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
      if (std::string_view(argv[i]).starts_with(flag)) return true;
    }
    return false;
  };
  std::string repetitions = "--benchmark_repetitions=" + std::to_string(kDefaultRepetitions);
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  if (!given("--benchmark_repetitions")) args.push_back(repetitions.data());
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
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
