// A screen-data arrival through the screen-data session: a mounted screen
// shows a document of 1,000 rows; each run reloads it and times the arrival
// of the next version, in which every row changed, from the answer reaching
// the session to the session's output batch (ledger, value cache, page
// check, publishing, settling). Printed after the runs: the p50 and p99
// arrival-to-batch time as a ratio to the 16.7 ms frame of a 60 Hz display.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/interpreter/src/binding/screen_data/session.h"

namespace {

namespace sd = tavrin::interpreter::screen_data;
namespace so = sd::session_output;
using tavrin::json::JsonArray;
using tavrin::json::JsonObject;
using tavrin::json::JsonValue;

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kRows = 1000;

std::vector<double>& arrival_samples() {
  static std::vector<double> samples;
  return samples;
}

class NoScope final : public tavrin::interpreter::expression::EvaluationScope {
 public:
  JsonValue resolve_path(const std::vector<tavrin::interpreter::expression::PathSegment>&) const override {
    return {};
  }
};

// The document of version `turn`: 1,000 rows, each with an id, a title and a
// count that changes with the version.
sd::arrival::Body rows_of(std::uint64_t turn) {
  JsonArray items;
  items.reserve(kRows);
  for (int row = 0; row < kRows; ++row) {
    items.push_back(JsonValue::from_object(JsonObject{
        {"id", JsonValue::from_string("row-" + std::to_string(row))},
        {"title", JsonValue::from_string("Conversation " + std::to_string(row))},
        {"count", JsonValue::from_number(static_cast<double>(turn * kRows + static_cast<std::uint64_t>(row)))},
    }));
  }
  JsonValue document = JsonValue::from_object(JsonObject{{"items", JsonValue::from_vec(std::move(items))}});
  return sd::arrival::Body{"v" + std::to_string(turn), sd::CachePolicy::max_age(60, 0), std::move(document),
                           std::make_shared<const std::string>(std::string(64 * kRows, 'x'))};
}

sd::Instant instant_of(std::uint64_t ms) {
  return sd::Instant{ms / 1000, static_cast<std::uint32_t>(ms % 1000 * 1'000'000)};
}

void BM_ScreenDataArrivalOfAThousandChangedRows(benchmark::State& state) {
  auto sources = std::make_shared<sd::RegisteredSources>();
  sources->register_source("inbox", sd::SourceTemplate{"/api/inbox", {}});
  sd::ScreenDataSession session(sources, "account", "en");
  sd::ScreenDataMount mount;
  mount.data.emplace();
  mount.data->kind = "inbox";
  std::uint64_t clock = 0;
  auto [instance, mounted] = session.mount_instance(std::move(mount), NoScope(), instant_of(clock));
  std::uint64_t request = std::get<so::FetchRequest>(mounted.at(0)).fetch.request_id;
  std::uint64_t turn = 0;
  for (auto _ : state) {
    sd::arrival::Body body = rows_of(++turn);
    clock += 10;
    const auto started = std::chrono::steady_clock::now();
    sd::SessionOutputs batch = session.documents_arrived(request, std::move(body), instant_of(clock));
    const auto ended = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(batch.data());
    const double ms = std::chrono::duration<double, std::milli>(ended - started).count();
    state.SetIterationTime(ms / 1000.0);
    arrival_samples().push_back(ms);
    if (std::none_of(batch.begin(), batch.end(),
                     [](const sd::SessionOutput& output) { return std::holds_alternative<so::InstanceChanged>(output); })) {
      state.SkipWithError("the arrival changed nothing");
      break;
    }
    // The next version is asked for outside the timed part.
    auto [ticket, reloaded] = session.reload_instance(instance, instant_of(++clock));
    benchmark::DoNotOptimize(ticket);
    request = 0;
    for (const sd::SessionOutput& output : reloaded) {
      if (const auto* fetch = std::get_if<so::FetchRequest>(&output)) request = fetch->fetch.request_id;
    }
  }
}
BENCHMARK(BM_ScreenDataArrivalOfAThousandChangedRows)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter&) {
    std::vector<double> times = arrival_samples();
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    const auto at = [&times](double q) {
      return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))];
    };
    std::printf("1,000 changed rows: arrival to batch p50 %.4f ms (%.5f of a 16.7 ms frame), p99 %.4f ms (%.5f of a "
                "frame)\n",
                at(0.5), at(0.5) / kFrameMs, at(0.99), at(0.99) / kFrameMs);
  });
}
