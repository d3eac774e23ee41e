// Reading and writing a realistic account and screen-data document (about
// 100 KB: nested objects, arrays, texts in several scripts, numbers of every
// shape) with our JSON text and with Boost.JSON on the same bytes. After the
// runs it prints the time ratio of each pair (ours / Boost.JSON).

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json/src.hpp>

#include "bench/ratio_reporter.h"
#include "core/base/json_text.h"
#include "core/base/json_value.h"

namespace {

using tavrin::json::JsonArray;
using tavrin::json::JsonObject;
using tavrin::json::JsonValue;

JsonValue text(std::string value) { return JsonValue::from_string(std::move(value)); }
JsonValue number(double value) { return JsonValue::from_number(value); }

// A deterministic document shaped like the backend's account and screen-data
// answers.
std::string make_document() {
  static const char* const kTitles[] = {
      "Morning check-in", "Zoë's café notes ☕", "週末の予定を立てよう", "Привет, как дела?",
      "오늘의 기분 😊", "مرحبا بالعالم", "Quoted \"text\" with back\\slash", "Line one\nLine two\ttabbed",
  };
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };

  JsonArray rooms;
  for (int i = 0; i < 120; ++i) {
    JsonArray messages;
    for (int m = 0; m < 6; ++m) {
      messages.push_back(JsonValue::from_object({
          {"id", text("msg_" + std::to_string(next() % 1000000000))},
          {"author", text(m % 2 ? "companion" : "user")},
          {"text", text(kTitles[next() % 8])},
          {"sent_at", number(1.7e12 + static_cast<double>(next() % 100000000))},
          {"reactions", JsonValue::from_vec({number(next() % 5), number(next() % 3)})},
          {"edited", JsonValue::from_bool(next() % 4 == 0)},
      }));
    }
    rooms.push_back(JsonValue::from_object({
        {"room_id", text("room_" + std::to_string(i))},
        {"title", text(kTitles[i % 8])},
        {"unread", number(static_cast<double>(next() % 40))},
        {"score", number(static_cast<double>(next() % 100000) / 7.0)},
        {"muted", JsonValue::from_bool(i % 5 == 0)},
        {"cover", i % 3 ? JsonValue() : text("https://cdn.example.com/c/" + std::to_string(next()))},
        {"palette", JsonValue::from_vec({number(0.25), number(0.5), number(1e-7), number(-3.5)})},
        {"messages", JsonValue::from_vec(std::move(messages))},
    }));
  }
  JsonObject settings;
  for (int i = 0; i < 40; ++i) {
    settings.insert("setting_" + std::to_string(i), i % 2 ? number(i * 1.5) : text("value " + std::to_string(i)));
  }
  const JsonValue document = JsonValue::from_object({
      {"account", JsonValue::from_object({
                      {"id", text("acct_7f3a9c")},
                      {"display_name", text("Zoë Ångström")},
                      {"created", number(1695633000123.0)},
                      {"balance", number(-1234.5678)},
                      {"settings", JsonValue::from_object(std::move(settings))},
                  })},
      {"rooms", JsonValue::from_vec(std::move(rooms))},
      {"generation", number(9007199254740993.0)},
  });
  return tavrin::json::to_text(document);
}

const std::string& document_text() {
  static const std::string text = make_document();
  return text;
}

void read_tavrin(benchmark::State& state) {
  const std::string& bytes = document_text();
  for (auto _ : state) {
    auto value = tavrin::json::parse(bytes);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void read_boost(benchmark::State& state) {
  const std::string& bytes = document_text();
  for (auto _ : state) {
    boost::system::error_code error;
    boost::json::value value = boost::json::parse(bytes, error);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void write_tavrin(benchmark::State& state) {
  const JsonValue value = *tavrin::json::parse(document_text());
  for (auto _ : state) {
    std::string out = tavrin::json::to_text(value);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document_text().size()));
}

void write_boost(benchmark::State& state) {
  const boost::json::value value = boost::json::parse(document_text());
  for (auto _ : state) {
    std::string out = boost::json::serialize(value);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document_text().size()));
}

BENCHMARK(read_tavrin);
BENCHMARK(read_boost);
BENCHMARK(write_tavrin);
BENCHMARK(write_boost);

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& times) {
    std::printf("document: %zu bytes\n", document_text().size());
    using Clock = tavrin::bench::RatioReporter::Clock;
    for (const char* pair : {"read", "write"}) {
      const std::string ours = std::string(pair) + "_tavrin";
      const std::string peer = std::string(pair) + "_boost";
      const auto real = times.ratio(ours, peer, Clock::real);
      const auto cpu = times.ratio(ours, peer, Clock::cpu);
      const auto fastest = times.fastest_ratio(ours, peer);
      if (!real || !cpu || !fastest) continue;
      std::printf(
          "%s: tavrin / boost.json time ratio = %s, processor time %s (median [spread]), fastest runs %.2f\n",
          pair, tavrin::bench::spread_text(*real).c_str(), tavrin::bench::spread_text(*cpu).c_str(), *fastest);
    }
  });
}
