#include "core/client-protocol/host_admission.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/client-protocol/trust_telemetry.h"

namespace tavrin::client_protocol {
namespace {

EnvironmentEndpoints listed_entry() {
  auto pins = std::make_shared<const SpkiPins>(SpkiPins{SpkiDigest{}});
  AdmittedHosts hosts{{"files.alpha.beta", AdmittedHost{false, {443, 8443}}},
                      {"pinned.alpha.beta", AdmittedHost{true, {443}}}};
  AdmittedHosts suffixes{{"media.beta", AdmittedHost{true, {443}}},
                         {"cdn.beta", AdmittedHost{false, {443}}}};
  return EnvironmentEndpoints::make("https://api.alpha.beta", "api.alpha.beta", std::move(hosts),
                                    std::move(suffixes), std::move(pins));
}

TEST(HostAdmission, ListedEntryTable) {
  const EnvironmentEndpoints entry = listed_entry();
  struct Case {
    const char* url;
    std::optional<std::string> host;  // admitted host, or not admitted
  };
  const Case cases[] = {
      {"https://api.alpha.beta/api/x", "api.alpha.beta"},
      {"https://API.Alpha.Beta/x", "api.alpha.beta"},
      {"http://api.alpha.beta/x", std::nullopt},
      {"ws://files.alpha.beta/x", std::nullopt},
      {"https://api.alpha.beta:8443/x", std::nullopt},
      {"https://api.alpha.beta:443/x", "api.alpha.beta"},
      {"wss://files.alpha.beta:8443/s", "files.alpha.beta"},
      {"https://files.alpha.beta:9000/", std::nullopt},
      {"https://a.media.beta/", "a.media.beta"},
      {"https://a.b.media.beta/", std::nullopt},
      {"https://a.b.cdn.beta/", "a.b.cdn.beta"},
      {"https://cdn.beta/", std::nullopt},
      {"https://xcdn.beta/", std::nullopt},
      {"https://api.alpha.beta:0443/", std::nullopt},
      {"https://api.alpha.beta:/", std::nullopt},
      {"https://a.media.beta:8443/", std::nullopt},
      {"https://api.alpha.beta:443#frag", "api.alpha.beta"},
      {"https://10.0.0.1/", std::nullopt},
      {"https://xn--a.cdn.beta/", std::nullopt},
      {"api.alpha.beta/x", std::nullopt},
      {"https://user@api.alpha.beta/", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto admitted = admit_url(entry, c.url);
    if (c.host) {
      ASSERT_TRUE(admitted) << c.url;
      EXPECT_EQ(admitted->host, *c.host);
      EXPECT_EQ(admitted->url, c.url);
    } else {
      EXPECT_FALSE(admitted) << c.url;
    }
  }
}

TEST(HostAdmission, PinsForHost) {
  const EnvironmentEndpoints entry = listed_entry();
  EXPECT_EQ(pins_for_host(entry, "API.alpha.beta"), entry.pins());
  EXPECT_EQ(pins_for_host(entry, "files.alpha.beta"), nullptr);
  EXPECT_EQ(pins_for_host(entry, "pinned.alpha.beta"), entry.pins());
  EXPECT_EQ(pins_for_host(entry, "x.media.beta"), entry.pins());
  EXPECT_EQ(pins_for_host(entry, "x.y.media.beta"), nullptr);
  EXPECT_EQ(pins_for_host(entry, "x.cdn.beta"), nullptr);
  EXPECT_EQ(pins_for_host(entry, "media.beta"), nullptr);
}

TEST(HostAdmission, OpenEntryAdmitsAnyKnownSchemeAndPinsNothing) {
  const EnvironmentEndpoints open = EnvironmentEndpoints::open();
  EXPECT_TRUE(admit_url(open, "ws://anything:1/x"));
  EXPECT_TRUE(admit_url(open, "http://127.0.0.1:8080/x"));
  EXPECT_FALSE(admit_url(open, "ftp://host/x"));
  EXPECT_FALSE(admit_url(open, "https:///x"));
  EXPECT_EQ(pins_for_host(open, "api.alpha.beta"), nullptr);
}

TEST(HostAdmission, ServerUrlOfLiveKitRefusesPinnedHostsWithAReport) {
  std::chrono::nanoseconds now{0};
  auto queue = std::make_shared<Telemetry>([&now] { return now; });
  NetworkTrustTelemetry trust(queue);
  const EnvironmentEndpoints entry = listed_entry();

  EXPECT_TRUE(admit_server_url(entry, "wss://x.cdn.beta/rtc", ServerField::livekit_url, &trust));
  EXPECT_TRUE(admit_server_url(entry, "wss://x.media.beta/m", ServerField::agent_media_url, &trust));
  EXPECT_EQ(queue->size(), 0u);

  // A pinned host and a host outside the list give the same refusal.
  EXPECT_FALSE(admit_server_url(entry, "wss://x.media.beta/rtc", ServerField::livekit_url, &trust));
  EXPECT_FALSE(admit_server_url(entry, "wss://evil.example/rtc", ServerField::livekit_url, &trust));
  EXPECT_FALSE(admit_server_url(entry, "wss://Bad_Host/x", ServerField::dictation_url, &trust));
  EXPECT_FALSE(admit_server_url(entry, "no origin", ServerField::dictation_url, nullptr));
  const auto batch = queue->take_batch(10);
  ASSERT_EQ(batch.events.size(), 3u);
  EXPECT_EQ(batch.events[0].name, "server_host_rejected");
  EXPECT_EQ(batch.events[0].fields[0].value, TelemetryValue::text("livekit_url"));
  EXPECT_EQ(batch.events[0].fields[1].value, TelemetryValue::text("x.media.beta"));
  EXPECT_EQ(batch.events[1].fields[1].value, TelemetryValue::text("evil.example"));
  EXPECT_EQ(batch.events[2].fields[0].value, TelemetryValue::text("dictation_url"));
  EXPECT_EQ(batch.events[2].fields[1].value, TelemetryValue::text(""));
}

TEST(HostAdmission, CheckedOriginTable) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"http://localhost:8080", true},    {"https://alpha.beta", true},
      {"https://alpha.beta:443", false},  {"http://alpha.beta:80", false},
      {"http://alpha.beta:443", true},    {"HTTPS://alpha.beta", false},
      {"https://alpha.beta/path", false}, {"https://127.0.0.1:9000", true},
      {"https://256.0.0.1", false},       {"wss://alpha.beta", false},
      {"https://alpha.beta:0", false},    {"https://alpha.beta:", false},
      {"https://", false},                {"alpha.beta", false},
  };
  for (const Case& c : cases) {
    const auto origin = checked_origin(c.text);
    EXPECT_EQ(origin.has_value(), c.accepted) << c.text;
    if (origin) {
      EXPECT_EQ(*origin, c.text);
    }
  }
}

TEST(HostAdmission, ServerFieldBytes) {
  EXPECT_EQ(server_field_from_byte(0), ServerField::livekit_url);
  EXPECT_EQ(server_field_from_byte(5), ServerField::dictation_url);
  EXPECT_FALSE(server_field_from_byte(6));
  EXPECT_EQ(server_field_word(ServerField::ui_asset_redirect_url), "ui_asset_redirect_url");
}

}  // namespace
}  // namespace tavrin::client_protocol
