#include "core/client-protocol/trust_telemetry.h"

#include <gtest/gtest.h>

namespace tavrin::client_protocol {
namespace {

using namespace std::chrono_literals;

class TrustTelemetryTest : public ::testing::Test {
 protected:
  std::chrono::nanoseconds now_{0};
  std::shared_ptr<Telemetry> queue_ = std::make_shared<Telemetry>([this] { return now_; });
  NetworkTrustTelemetry trust_{queue_};

  std::vector<TelemetryEvent> drain() { return queue_->take_batch(1000).events; }

  static double count_of(const TelemetryEvent& event) {
    for (const auto& field : event.fields) {
      if (field.key == "count") return *field.value.as_number();
    }
    return -1;
  }
};

TEST_F(TrustTelemetryTest, FirstFailureAtOnceThenHeldBackUntilTheWindowEnds) {
  trust_.tls_trust_failure("Api.Alpha.Beta", TrustFailure::pin_mismatch);
  auto events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "tls_trust_failure");
  EXPECT_EQ(events[0].fields,
            (std::vector<TelemetryField>{{"host", TelemetryValue::text("api.alpha.beta")},
                                         {"error", TelemetryValue::text("pin_mismatch")},
                                         {"count", TelemetryValue::number(1)}}));
  for (int i = 0; i < 4; ++i) {
    now_ += 14s;
    trust_.tls_trust_failure("api.alpha.beta", TrustFailure::pin_mismatch);
  }
  EXPECT_TRUE(drain().empty());
  now_ = 60s;
  trust_.tls_trust_failure("api.alpha.beta", TrustFailure::pin_mismatch);
  events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(count_of(events[0]), 5);
  EXPECT_DOUBLE_EQ(events[0].monotonic_time, 60.0);
}

TEST_F(TrustTelemetryTest, QuietWindowForgetsTheKey) {
  trust_.tls_trust_failure("h.b", TrustFailure::certificate_bad_date);
  now_ = 61s;
  trust_.tls_trust_failure("h.b", TrustFailure::certificate_bad_date);
  const auto events = drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(count_of(events[1]), 1);
  // Another failure word is another key.
  trust_.tls_trust_failure("h.b", TrustFailure::certificate_untrusted);
  EXPECT_EQ(drain().size(), 1u);
}

TEST_F(TrustTelemetryTest, EvictionReportsOnlyHeldBackCounts) {
  for (int i = 0; i < 33; ++i) {
    trust_.tls_trust_failure("h" + std::to_string(i) + ".b", TrustFailure::pin_mismatch);
  }
  EXPECT_EQ(drain().size(), 33u);

  NetworkTrustTelemetry fresh(queue_);
  for (int i = 0; i < 3; ++i) fresh.tls_trust_failure("busy.b", TrustFailure::pin_mismatch);
  (void)drain();
  for (int i = 0; i < 32; ++i) {
    fresh.tls_trust_failure("o" + std::to_string(i) + ".b", TrustFailure::pin_mismatch);
  }
  const auto events = drain();
  ASSERT_EQ(events.size(), 33u);
  // The 32nd other host evicts busy.b, which is reported with its held-back 2
  // before the new host's own event.
  EXPECT_EQ(events[31].fields[0].value, TelemetryValue::text("busy.b"));
  EXPECT_EQ(count_of(events[31]), 2);
  EXPECT_EQ(events[32].fields[0].value, TelemetryValue::text("o31.b"));
}

TEST_F(TrustTelemetryTest, OverBoundEvents) {
  trust_.response_over_bound("account_answer", {"account_answer", 65536, BoundKind::bounded_named});
  trust_.response_over_bound("download", {"download", 10, BoundKind::bounded_unnamed});
  const auto events = drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].fields,
            (std::vector<TelemetryField>{{"count", TelemetryValue::number(1)},
                                         {"request", TelemetryValue::text("account_answer")},
                                         {"bound_bytes", TelemetryValue::number(65536)}}));
  EXPECT_EQ(events[1].fields,
            (std::vector<TelemetryField>{{"count", TelemetryValue::number(1)},
                                         {"request", TelemetryValue::text("download")}}));
}

TEST_F(TrustTelemetryTest, RejectionReportsAtMostOncePerMinutePerPair) {
  trust_.endpoint_resolver_rejected(RejectionReason::signature, RejectionOrigin::refresh);
  now_ = 30s;
  trust_.endpoint_resolver_rejected(RejectionReason::signature, RejectionOrigin::stored);
  now_ = 59900ms;
  trust_.endpoint_resolver_rejected(RejectionReason::signature, RejectionOrigin::refresh);
  now_ = 60s;
  trust_.endpoint_resolver_rejected(RejectionReason::signature, RejectionOrigin::refresh);
  const auto events = drain();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].fields,
            (std::vector<TelemetryField>{{"kind", TelemetryValue::text("rejected")},
                                         {"reason", TelemetryValue::text("signature")},
                                         {"origin", TelemetryValue::text("refresh")}}));
  EXPECT_EQ(events[1].fields[2].value, TelemetryValue::text("stored"));
  EXPECT_DOUBLE_EQ(events[2].monotonic_time, 60.0);
}

TEST_F(TrustTelemetryTest, ForcedRefreshEvent) {
  now_ += std::chrono::milliseconds(1500);
  endpoint_resolver_forced_refresh(*queue_, 1);
  endpoint_resolver_forced_refresh(*queue_, 0);
  const auto events = drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "endpoint_resolver_state");
  EXPECT_EQ(events[0].fields, (std::vector<TelemetryField>{{"kind", TelemetryValue::text("forced_refresh")},
                                                           {"cause", TelemetryValue::text("host_rejected")}}));
  EXPECT_EQ(events[1].fields[1].value, TelemetryValue::text("transport"));
  EXPECT_DOUBLE_EQ(events[0].monotonic_time, 1.5);
}

TEST_F(TrustTelemetryTest, BootEvent) {
  endpoint_resolver_boot(*queue_, {false, true, 42});
  endpoint_resolver_boot(*queue_, {false, false, 7});
  endpoint_resolver_boot(*queue_, {true, true, 42});
  const auto events = drain();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].fields,
            (std::vector<TelemetryField>{{"kind", TelemetryValue::text("boot")},
                                         {"mode", TelemetryValue::text("signed")},
                                         {"source", TelemetryValue::text("stored")},
                                         {"serial", TelemetryValue::number(42)}}));
  EXPECT_EQ(events[1].fields[2].value, TelemetryValue::text("bundled"));
  EXPECT_EQ(events[2].fields[1].value, TelemetryValue::text("build_address"));
  EXPECT_EQ(events[2].fields[2].value, TelemetryValue::text("build_address"));
  EXPECT_EQ(events[2].fields[3].value, TelemetryValue::number(0));
}

}  // namespace
}  // namespace tavrin::client_protocol
