#include "core/client-protocol/active_environment.h"

#include <gtest/gtest.h>

#include "core/client-protocol/trust_telemetry.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol {
namespace {

using namespace std::chrono_literals;
using runtime::TaskEnd;
using runtime::testing::TestRuntime;

SharedEnvironmentRecord record(std::string origin) {
  return std::make_shared<const EnvironmentRecord>(EnvironmentRecord{std::move(origin)});
}

// A listed record: the API host, one unpinned host on two ports, one pinned
// host, a pinned suffix and an unpinned suffix.
SharedEnvironmentRecord listed_record(SharedPins pins) {
  AdmittedHosts hosts{{"files.tavrin.test", AdmittedHost{false, {443, 8443}}},
                      {"rtc.tavrin.test", AdmittedHost{true, {443}}}};
  AdmittedHosts suffixes{{"media.tavrin.test", AdmittedHost{true, {443}}},
                         {"cdn.tavrin.test", AdmittedHost{false, {443}}}};
  return std::make_shared<const EnvironmentRecord>(EnvironmentRecord::of(EnvironmentEndpoints::make(
      "https://api.tavrin.test", "api.tavrin.test", std::move(hosts), std::move(suffixes),
      std::move(pins))));
}

SharedPins some_pins(std::uint8_t first) {
  SpkiDigest digest{};
  digest[0] = first;
  return std::make_shared<const SpkiPins>(SpkiPins{digest});
}

const TelemetryValue* field_of(const TelemetryEvent& event, std::string_view key) {
  for (const auto& field : event.fields) {
    if (field.key == key) return &field.value;
  }
  return nullptr;
}

runtime::TaskHandle wait_for_change(TestRuntime& rt, EnvironmentWatch watch) {
  return rt.handle().spawn(ActiveEnvironment::changed(std::move(watch)));
}

TEST(ActiveEnvironment, AChangeIsAnotherRecordNotOtherContents) {
  TestRuntime rt;
  auto first = record("https://api.example.test");
  auto environment = ActiveEnvironment::fixed(first);
  EXPECT_EQ(environment->current(), first);
  auto waiting = wait_for_change(rt, environment->watch());

  environment->publish(first);  // the same record again: no change
  EXPECT_FALSE(waiting.join_blocking(1ms));
  EXPECT_EQ(environment->generation(), 0u);

  environment->publish(record("https://api.example.test"));  // equal contents, new record
  EXPECT_EQ(waiting.join_blocking(20s), TaskEnd::completed);
  EXPECT_EQ(environment->generation(), 1u);
}

TEST(ActiveEnvironment, AChangeBeforeTheWaitBeganEndsItAtOnce) {
  TestRuntime rt;
  auto environment = ActiveEnvironment::fixed(record("https://a.test"));
  auto watch = environment->watch();
  environment->publish(record("https://b.test"));
  EXPECT_EQ(wait_for_change(rt, std::move(watch)).join_blocking(20s), TaskEnd::completed);
}

TEST(ActiveEnvironment, AWaitWhosePublisherWentAwayNeverCompletesButCanBeAborted) {
  TestRuntime rt;
  auto environment = ActiveEnvironment::fixed(record("https://a.test"));
  auto waiting = wait_for_change(rt, environment->watch());
  environment.reset();
  EXPECT_FALSE(waiting.join_blocking(1ms));
  waiting.abort();
  EXPECT_EQ(waiting.join_blocking(20s), TaskEnd::aborted);
}

TEST(ActiveEnvironment, WhatARecordAdmits) {
  auto listed = ActiveEnvironment::fixed(listed_record(some_pins(1)));
  auto open = ActiveEnvironment::fixed(record("https://api.tavrin.test"));
  struct Case {
    const char* url;
    bool by_listed;
    bool by_open;
  };
  const Case cases[] = {
      {"https://api.tavrin.test/api/x", true, true},
      {"https://API.Tavrin.Test/api/x", true, true},
      {"https://api.tavrin.test:443/x", true, true},
      {"https://api.tavrin.test:8443/x", false, true},
      {"wss://api.tavrin.test/socket", true, true},
      // Plain schemes are refused by a listed record, even for its own host.
      {"http://api.tavrin.test/x", false, true},
      {"ws://api.tavrin.test/x", false, true},
      {"https://files.tavrin.test:8443/f", true, true},
      {"https://files.tavrin.test:9000/f", false, true},
      {"https://rtc.tavrin.test/room", true, true},
      {"https://a.media.tavrin.test/", true, true},
      {"https://a.b.media.tavrin.test/", false, true},
      {"https://a.b.cdn.tavrin.test/", true, true},
      {"https://cdn.tavrin.test/", false, true},
      {"https://other.tavrin.test/x", false, true},
      {"http://127.0.0.1:8080/x", false, true},
      {"ftp://api.tavrin.test/x", false, false},
      {"https:///x", false, false},
      {"api.tavrin.test/x", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listed->admit(c.url).has_value(), c.by_listed) << c.url;
    EXPECT_EQ(open->admit(c.url).has_value(), c.by_open) << c.url;
    for (auto field : {ServerField::live_view_url, ServerField::dictation_url}) {
      EXPECT_EQ(listed->admit_server_url(field, c.url).has_value(), c.by_listed) << c.url;
      EXPECT_EQ(open->admit_server_url(field, c.url).has_value(), c.by_open) << c.url;
    }
  }
}

TEST(ActiveEnvironment, PinsComeFromTheRecordInForce) {
  const SharedPins first = some_pins(1);
  auto environment = ActiveEnvironment::fixed(listed_record(first));
  const auto pins = pins_source(environment);
  struct Case {
    const char* host;
    bool pinned;
  };
  const Case cases[] = {
      {"api.tavrin.test", true},  {"API.TAVRIN.TEST", true},    {"rtc.tavrin.test", true},
      {"x.media.tavrin.test", true}, {"x.y.media.tavrin.test", false},
      {"files.tavrin.test", false}, {"x.cdn.tavrin.test", false}, {"other.test", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(environment->pins_for_host(c.host), c.pinned ? first : nullptr) << c.host;
    EXPECT_EQ(pins(c.host), c.pinned ? first : nullptr) << c.host;
  }
  const SharedPins second = some_pins(2);
  environment->publish(listed_record(second));
  EXPECT_EQ(pins("api.tavrin.test"), second);
  environment->publish(record("https://api.tavrin.test"));
  EXPECT_EQ(pins("api.tavrin.test"), nullptr);
}

TEST(ActiveEnvironment, AFixedEnvironmentBootsWithTheBuildAddressAndNeverChanges) {
  auto queue = std::make_shared<Telemetry>([] { return std::chrono::nanoseconds{0}; });
  auto environment =
      ActiveEnvironment::fixed(record("https://api.tavrin.test"), std::make_shared<NetworkTrustTelemetry>(queue));
  const auto events = queue->take_batch(10).events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "endpoint_resolver_state");
  EXPECT_EQ(events[0].fields, (std::vector<TelemetryField>{
                                  {"kind", TelemetryValue::text("boot")},
                                  {"mode", TelemetryValue::text("build_address")},
                                  {"source", TelemetryValue::text("build_address")},
                                  {"serial", TelemetryValue::number(0)}}));
  EXPECT_EQ(environment->api_origin(), "https://api.tavrin.test");
  EXPECT_TRUE(environment->admit("ws://anything.test:1/x"));
  EXPECT_EQ(environment->pins_for_host("api.tavrin.test"), nullptr);
  EXPECT_EQ(environment->generation(), 0u);
  // Refusals of plain admission are not reported.
  EXPECT_FALSE(environment->admit("ftp://x.test/"));
  EXPECT_EQ(queue->size(), 0u);
}

TEST(ActiveEnvironment, ServerFieldsRefuseAPinnedLiveKitHostAndReportRefusals) {
  auto queue = std::make_shared<Telemetry>([] { return std::chrono::nanoseconds{0}; });
  auto environment = ActiveEnvironment::fixed(listed_record(some_pins(1)),
                                              std::make_shared<NetworkTrustTelemetry>(queue));
  (void)queue->take_batch(10);  // the boot event

  EXPECT_FALSE(environment->admit_server_url(ServerField::livekit_url, "wss://rtc.tavrin.test/r"));
  EXPECT_TRUE(environment->admit_server_url(ServerField::live_view_url, "wss://rtc.tavrin.test/r"));
  EXPECT_TRUE(environment->admit_server_url(ServerField::livekit_url, "wss://files.tavrin.test/r"));
  EXPECT_FALSE(environment->url_for(ServerField::dictation_url, "no-scheme-here"));

  const auto events = queue->take_batch(10).events;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "server_host_rejected");
  EXPECT_EQ(*field_of(events[0], "field"), TelemetryValue::text("livekit_url"));
  EXPECT_EQ(*field_of(events[0], "host"), TelemetryValue::text("rtc.tavrin.test"));
  EXPECT_EQ(*field_of(events[1], "field"), TelemetryValue::text("dictation_url"));
  EXPECT_EQ(*field_of(events[1], "host"), TelemetryValue::text(""));

  // The admitted URL is the text unchanged; its host is lower-cased.
  const auto admitted = environment->url_for(ServerField::live_view_url, "https://Files.Tavrin.Test/A/B?Q=1");
  ASSERT_TRUE(admitted);
  EXPECT_EQ(admitted->url, "https://Files.Tavrin.Test/A/B?Q=1");
  EXPECT_EQ(admitted->host, "files.tavrin.test");
}

TEST(ActiveEnvironment, AnAdmissionNotesTheRecordItWasTakenFrom) {
  TestRuntime rt;
  auto first = listed_record(some_pins(1));
  auto environment = ActiveEnvironment::fixed(first);
  auto admitted = environment->admit("https://api.tavrin.test/x");
  ASSERT_TRUE(admitted);
  EXPECT_EQ(admitted->noted, first);
  environment->publish(listed_record(some_pins(1)));
  // The change came after the admission but before the wait: it still counts.
  EXPECT_EQ(wait_for_change(rt, std::move(*admitted)).join_blocking(20s), TaskEnd::completed);
}

}  // namespace
}  // namespace tavrin::client_protocol
