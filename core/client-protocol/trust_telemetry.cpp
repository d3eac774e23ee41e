#include "core/client-protocol/trust_telemetry.h"

#include <cmath>

#include "core/base/ascii.h"

namespace tavrin::client_protocol {
namespace {


std::string_view reason_word(RejectionReason reason) {
  switch (reason) {
    case RejectionReason::size: return "size";
    case RejectionReason::format: return "format";
    case RejectionReason::signature: return "signature";
    case RejectionReason::serial: return "serial";
  }
  return "format";
}

}  // namespace

std::string_view trust_failure_word(TrustFailure failure) {
  switch (failure) {
    case TrustFailure::certificate_bad_date: return "certificate_bad_date";
    case TrustFailure::certificate_not_yet_valid: return "certificate_not_yet_valid";
    case TrustFailure::certificate_unknown_root: return "certificate_unknown_root";
    case TrustFailure::certificate_untrusted: return "certificate_untrusted";
    case TrustFailure::trust_evaluation_failed: return "trust_evaluation_failed";
    case TrustFailure::pin_mismatch: return "pin_mismatch";
  }
  return "trust_evaluation_failed";
}

NetworkTrustTelemetry::NetworkTrustTelemetry(std::shared_ptr<Telemetry> telemetry)
    : telemetry_(std::move(telemetry)) {}

void NetworkTrustTelemetry::tls_trust_failure(std::string_view host, TrustFailure failure) {
  std::lock_guard lock(mutex_);
  const auto now = telemetry_->clock().elapsed();
  const double stamp = seconds_of(now);
  for (const auto& [key, count] : trust_failures_.note(TrustKey{ascii::lowered(host), failure}, now)) {
    telemetry_->record("tls_trust_failure",
                       {{"host", TelemetryValue::text(key.first)},
                        {"error", TelemetryValue::text(trust_failure_word(key.second))},
                        {"count", TelemetryValue::number(count)}},
                       stamp);
  }
}

void NetworkTrustTelemetry::server_host_rejected(ServerField field,
                                                 const std::optional<std::string>& host) {
  std::lock_guard lock(mutex_);
  const auto now = telemetry_->clock().elapsed();
  const double stamp = seconds_of(now);
  for (const auto& [key, count] : host_rejections_.note(HostKey{field, host.value_or("")}, now)) {
    telemetry_->record("server_host_rejected",
                       {{"field", TelemetryValue::text(server_field_word(key.first))},
                        {"host", TelemetryValue::text(key.second)},
                        {"count", TelemetryValue::number(count)}},
                       stamp);
  }
}

void NetworkTrustTelemetry::response_over_bound(std::string_view label, const BodyBound& bound) {
  std::optional<std::uint64_t> reported;
  if (bound.kind == BoundKind::bounded_named) reported = bound.limit;
  std::lock_guard lock(mutex_);
  const auto now = telemetry_->clock().elapsed();
  const double stamp = seconds_of(now);
  for (const auto& [key, count] : over_bound_.note(BoundKey{std::string(label), reported}, now)) {
    std::vector<TelemetryField> fields{{"count", TelemetryValue::number(count)},
                                       {"request", TelemetryValue::text(key.first)}};
    if (key.second) {
      fields.push_back({"bound_bytes", TelemetryValue::number(static_cast<double>(*key.second))});
    }
    telemetry_->record("response_over_bound", std::move(fields), stamp);
  }
}

void NetworkTrustTelemetry::endpoint_resolver_rejected(RejectionReason reason,
                                                       RejectionOrigin origin) {
  double stamp = 0;
  {
    std::lock_guard lock(mutex_);
    stamp = seconds_of(telemetry_->clock().elapsed());
    const auto now_ms = static_cast<std::int64_t>(std::llround(stamp * 1000.0));
    const auto key = std::make_pair(reason, origin);
    const auto found = last_rejection_ms_.find(key);
    if (found != last_rejection_ms_.end() && now_ms - found->second < 60'000) return;
    last_rejection_ms_[key] = now_ms;
  }
  telemetry_->record("endpoint_resolver_state",
                     {{"kind", TelemetryValue::text("rejected")},
                      {"reason", TelemetryValue::text(reason_word(reason))},
                      {"origin", TelemetryValue::text(origin == RejectionOrigin::refresh ? "refresh"
                                                                                         : "stored")}},
                     stamp);
}

void endpoint_resolver_boot(Telemetry& telemetry, const EndpointResolverBoot& boot) {
  std::string_view mode = "signed";
  std::string_view source = boot.stored ? "stored" : "bundled";
  double serial = static_cast<double>(boot.serial);
  if (boot.build_address) {
    mode = "build_address";
    source = "build_address";
    serial = 0;
  }
  telemetry.record("endpoint_resolver_state",
                   {{"kind", TelemetryValue::text("boot")},
                    {"mode", TelemetryValue::text(mode)},
                    {"source", TelemetryValue::text(source)},
                    {"serial", TelemetryValue::number(serial)}},
                   telemetry.elapsed_seconds());
}

void endpoint_resolver_forced_refresh(Telemetry& telemetry, std::uint8_t cause) {
  telemetry.record("endpoint_resolver_state",
                   {{"kind", TelemetryValue::text("forced_refresh")},
                    {"cause", TelemetryValue::text(cause == 0 ? "transport" : "host_rejected")}},
                   telemetry.elapsed_seconds());
}

}  // namespace tavrin::client_protocol
