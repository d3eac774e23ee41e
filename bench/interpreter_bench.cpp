// The interpreter's readers against peers on the same input:
// - the desktop vocabulary document: our vocabulary reader (JSON read and
//   every check) against Boost.JSON's parse of the same bytes;
// - 100,000 random expressions of the language's JavaScript subset: our
//   parser against acorn (Node, from tests/oracles) parsing the same texts.
// After the runs it prints each time ratio (ours / peer).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/json/src.hpp>

#include "bench/ratio_reporter.h"
#include "core/interpreter/src/expression/expression.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

namespace {

using namespace tavrin::interpreter;

// A deterministic stream of expressions: paths, numbers, strings, prefix
// "!", the binary operators that JavaScript shares and conditionals.
class ExpressionSource {
 public:
  std::string expression(int depth) {
    std::string text;
    if (next() % 6 == 0) text += "!";
    text += operand(depth);
    const int operators = depth > 0 ? static_cast<int>(next() % 4) : 0;
    static const char* const kOperators[] = {"*", "/", "%", "+", "-", "<", "<=", ">", ">=", "==", "!=", "&&", "||"};
    for (int i = 0; i < operators; ++i) {
      text += " ";
      text += kOperators[next() % 13];
      text += " ";
      text += operand(depth - 1);
    }
    if (depth > 0 && next() % 8 == 0) text += " ? " + expression(depth - 1) + " : " + expression(depth - 1);
    return text;
  }

 private:
  std::string operand(int depth) {
    static const char* const kNames[] = {"params", "data", "local", "device", "screen", "item", "row"};
    static const char* const kFields[] = {"count", "title", "items", "selected", "now_epoch_ms", "id"};
    switch (next() % 6) {
      case 0:
        return std::to_string(next() % 100000);
      case 1:
        return "'" + std::string(kFields[next() % 6]) + "'";
      case 2:
        if (depth > 0) return "(" + expression(depth - 1) + ")";
        [[fallthrough]];
      default: {
        std::string path = kNames[next() % 7];
        const int steps = static_cast<int>(next() % 4);
        for (int i = 0; i < steps; ++i) {
          if (next() % 3 == 0) {
            path += "[" + std::to_string(next() % 20) + "]";
          } else {
            path += ".";
            path += kFields[next() % 6];
          }
        }
        return path;
      }
    }
  }
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

const std::vector<std::string>& expressions() {
  static const std::vector<std::string> all = [] {
    ExpressionSource source;
    std::vector<std::string> out;
    out.reserve(100000);
    for (int i = 0; i < 100000; ++i) out.push_back(source.expression(3));
    return out;
  }();
  return all;
}

void vocabulary_tavrin(benchmark::State& state) {
  const std::string_view text = vocabulary::desktop_vocabulary_text();
  for (auto _ : state) {
    auto document = vocabulary::parse_document(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void vocabulary_boost(benchmark::State& state) {
  const std::string_view text = vocabulary::desktop_vocabulary_text();
  for (auto _ : state) {
    boost::system::error_code error;
    boost::json::value value = boost::json::parse(text, error);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void expressions_tavrin(benchmark::State& state) {
  const auto& all = expressions();
  for (auto _ : state) {
    for (const std::string& text : all) {
      auto tree = expression::parse(text);
      benchmark::DoNotOptimize(tree);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}

BENCHMARK(vocabulary_tavrin);
BENCHMARK(vocabulary_boost);
BENCHMARK(expressions_tavrin)->Unit(benchmark::kMillisecond);

// Acorn's time for the whole list, in nanoseconds: the best of five passes
// after a warm-up pass, measured inside Node. None when Node or acorn is
// missing.
std::optional<double> acorn_time_ns() {
  const std::string list_path = "/tmp/tavrin-bench-expressions.txt";
  {
    std::ofstream out(list_path);
    for (const std::string& text : expressions()) out << text << '\n';
  }
  const std::string script =
      "const acorn = require('acorn');"
      "const lines = require('fs').readFileSync(process.argv[1], 'utf8').split('\\n').slice(0, -1);"
      "let best = Infinity;"
      "for (let pass = 0; pass < 6; ++pass) {"
      "  const start = process.hrtime.bigint();"
      "  for (const line of lines) acorn.parseExpressionAt(line, 0, {ecmaVersion: 2022});"
      "  const took = Number(process.hrtime.bigint() - start);"
      "  if (pass > 0 && took < best) best = took;"
      "}"
      "console.log(best);";
  const std::string command = "NODE_PATH=" TAVRIN_SOURCE_DIR "/tests/oracles/node_modules node -e \"" + script +
                              "\" " + list_path;
  return tavrin::bench::peer_number(command);
}

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& times) {
    std::printf("vocabulary document: %zu bytes\n", vocabulary::desktop_vocabulary_text().size());
    const auto ours = times.time_of("vocabulary_tavrin");
    const auto peer = times.time_of("vocabulary_boost");
    if (ours && peer) std::printf("vocabulary: tavrin reader / boost.json parse time ratio = %.2f\n", *ours / *peer);
    const auto parse_ms = times.time_of("expressions_tavrin");
    if (parse_ms) {
      if (const auto acorn = acorn_time_ns()) {
        std::printf("expressions: tavrin / acorn time ratio = %.2f (%zu expressions)\n", *parse_ms * 1e6 / *acorn,
                    expressions().size());
      } else {
        std::printf("expressions: acorn did not run (run scripts/install-deps)\n");
      }
    }
  });
}
