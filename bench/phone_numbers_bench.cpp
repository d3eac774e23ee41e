// The as-you-type phone formatter: a 20-digit number typed one character at a
// time (every prefix formatted afresh, as a text field asks), against
// python3-phonenumbers' AsYouTypeFormatter fed the same characters. After the
// runs it prints the time ratio (ours / peer).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/ratio_reporter.h"
#include "core/phone-numbers/as_you_type_formatter.h"

namespace {

using tavrin::phone_numbers::AsYouTypeFormatter;
using tavrin::phone_numbers::PhoneMetadataTable;

constexpr const char* kTyped = "+82101234567890123456";  // "+" and 20 digits

const PhoneMetadataTable& table() {
  static const PhoneMetadataTable loaded = PhoneMetadataTable::load_built_in().value();
  return loaded;
}

void typing_tavrin(benchmark::State& state) {
  const std::string typed = kTyped;
  for (auto _ : state) {
    AsYouTypeFormatter formatter(table(), 1);
    for (const char c : typed) benchmark::DoNotOptimize(formatter.input_digit(c));
  }
}
BENCHMARK(typing_tavrin);

// Nanoseconds per typed number in python3-phonenumbers: the best of six passes.
std::optional<double> python_time_ns() {
  const std::string script =
      "import time, phonenumbers\n"
      "typed = '" + std::string(kTyped) + "'\n"
      "best = None\n"
      "for p in range(6):\n"
      "    n = 2000\n"
      "    start = time.perf_counter_ns()\n"
      "    for i in range(n):\n"
      "        f = phonenumbers.AsYouTypeFormatter('US')\n"
      "        for c in typed: f.input_digit(c)\n"
      "    took = (time.perf_counter_ns() - start) / n\n"
      "    best = took if best is None or took < best else best\n"
      "print(best)\n";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\"";
  return tavrin::bench::peer_number(command);
}

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& times) {
    const auto ours = times.time_of("typing_tavrin");
    if (!ours) return;
    if (const auto python = python_time_ns()) {
      std::printf("typing a 20-digit number: tavrin / python3-phonenumbers time ratio = %.3f\n", *ours / *python);
    } else {
      std::printf("python3-phonenumbers did not run (run scripts/install-deps)\n");
    }
  });
}
