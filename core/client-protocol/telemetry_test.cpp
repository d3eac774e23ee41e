#include "core/client-protocol/telemetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

std::chrono::nanoseconds manual{0};
MonotonicNow manual_clock() {
  return [] { return manual; };
}

TEST(Telemetry, RepeatedKeyKeepsFirstPlaceAndLastValue) {
  Telemetry telemetry(manual_clock());
  telemetry.record("e",
                   {{"a", TelemetryValue::number(1)},
                    {"b", TelemetryValue::boolean(true)},
                    {"a", TelemetryValue::text("x")}},
                   1.5);
  const auto batch = telemetry.take_batch(10);
  ASSERT_EQ(batch.events.size(), 1u);
  const auto& fields = batch.events[0].fields;
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0], (TelemetryField{"a", TelemetryValue::text("x")}));
  EXPECT_EQ(fields[1].key, "b");
  EXPECT_EQ(batch.events[0].monotonic_time, 1.5);
}

TEST(Telemetry, ApproximateSizes) {
  EXPECT_EQ(TelemetryValue::text("0123456789").approximate_size(), 12u);
  EXPECT_EQ(TelemetryValue::number(1).approximate_size(), 8u);
  EXPECT_EQ(TelemetryValue::boolean(false).approximate_size(), 5u);
  EXPECT_EQ(TelemetryValue::null().approximate_size(), 4u);
  EXPECT_EQ((TelemetryEvent{"abc", {}, 0}).approximate_size(), 35u);
  EXPECT_EQ((TelemetryEvent{"abc", {{"k", TelemetryValue::null()}}, 0}).approximate_size(), 40u);
}

TEST(Telemetry, CountBoundDropsAndCounts) {
  Telemetry telemetry(manual_clock());
  for (std::size_t i = 0; i < kTelemetryMaxEvents; ++i) telemetry.record("e", {}, 0);
  EXPECT_EQ(telemetry.size(), kTelemetryMaxEvents);
  telemetry.record("e", {}, 0);
  EXPECT_EQ(telemetry.size(), kTelemetryMaxEvents);
  auto batch = telemetry.take_batch(0);
  EXPECT_TRUE(batch.events.empty());
  EXPECT_EQ(batch.dropped, 1u);
  EXPECT_EQ(telemetry.take_batch(0).dropped, 0u);
  batch = telemetry.take_batch(100000);
  EXPECT_EQ(batch.events.size(), kTelemetryMaxEvents);
  EXPECT_EQ(telemetry.pending_bytes(), 0u);
}

TEST(Telemetry, ByteBoundIsInclusive) {
  Telemetry telemetry(manual_clock());
  // 32 + 1 (name) + 1 (key) + text + 2 per event.
  const std::size_t text_len = kTelemetryMaxBytes / 2 - 36;
  const std::string text(text_len, 'x');
  telemetry.record("e", {{"k", TelemetryValue::text(text)}}, 0);
  telemetry.record("e", {{"k", TelemetryValue::text(text)}}, 0);
  EXPECT_EQ(telemetry.pending_bytes(), kTelemetryMaxBytes);
  EXPECT_EQ(telemetry.size(), 2u);
  (void)telemetry.take_batch(1);
  telemetry.record("e", {{"k", TelemetryValue::text(text + "y")}}, 0);
  EXPECT_EQ(telemetry.size(), 1u);
  EXPECT_EQ(telemetry.take_batch(5).dropped, 1u);
}

TEST(Telemetry, EventJson) {
  const TelemetryEvent event{"n",
                             {{"t", TelemetryValue::text("v")},
                              {"inf", TelemetryValue::number(std::numeric_limits<double>::infinity())},
                              {"nan", TelemetryValue::number(std::nan(""))},
                              {"b", TelemetryValue::boolean(true)},
                              {"z", TelemetryValue::null()},
                              {"n", TelemetryValue::number(2.5)}},
                             3.25};
  EXPECT_EQ(json::to_text(event.to_json()),
            R"({"name":"n","monotonic_time":3.25,"fields":{"t":"v","inf":null,"nan":null,"b":true,"z":null,"n":2.5}})");
  const TelemetryEvent odd{"x", {}, std::nan("")};
  EXPECT_EQ(json::to_text(odd.to_json()), R"({"name":"x","monotonic_time":null,"fields":{}})");
}

TEST(Telemetry, StopwatchReadsTheInjectedClock) {
  manual = std::chrono::seconds(10);
  Telemetry telemetry(manual_clock());
  EXPECT_EQ(telemetry.elapsed_seconds(), 0.0);
  manual += std::chrono::milliseconds(2500);
  EXPECT_DOUBLE_EQ(telemetry.elapsed_seconds(), 2.5);
  EXPECT_DOUBLE_EQ(seconds_of(std::chrono::nanoseconds(3'000'000'001)), 3.000000001);
}

TEST(Telemetry, RecordsFromManyThreads) {
  Telemetry telemetry;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&telemetry] {
      for (int i = 0; i < 1500; ++i) telemetry.record("e", {{"i", TelemetryValue::number(i)}}, 0);
    });
  }
  for (auto& thread : threads) thread.join();
  const auto batch = telemetry.take_batch(10000);
  EXPECT_EQ(batch.events.size() + batch.dropped, 6000u);
  EXPECT_EQ(batch.events.size(), kTelemetryMaxEvents);
}

}  // namespace
}  // namespace tavrin::client_protocol
