#include "core/client-protocol/account_side_helpers.h"

#include <cmath>

#include "core/client-protocol/event_stream_client.h"

namespace tavrin::client_protocol {

std::string agent_display_name(const std::optional<std::string>& name, bool keep_as_given, std::uint8_t language) {
  if (name && name->size() != 6) return *name;
  const std::string own = name.value_or("Tavrin");
  if (keep_as_given || own != "Tavrin") return own;
  if (language == 1) return "\uD0C0\uBE0C\uB9B0";
  if (language == 2) return "\u30BF\u30F4\u30EA\u30F3";
  return own;
}

std::optional<std::uint32_t> json_u32(const json::JsonValue* value) {
  if (value == nullptr) return std::nullopt;
  const auto number = value->as_number();
  if (!number || !(*number >= 0) || *number >= 4'294'967'296.0 || std::trunc(*number) != *number) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

ResponderKind responder_kind(std::string_view text) { return text == "voice" ? ResponderKind::voice : ResponderKind::chat; }

std::optional<std::pair<std::int64_t, std::int64_t>> dictation_span_ms(double start_s, double duration_s) {
  constexpr double kLargest = 1'800'000;
  const double start = start_s * 1000;
  const double end = (start_s + duration_s) * 1000;
  const double start_rounded = std::round(start);
  const double end_rounded = std::round(end);
  for (const double ms : {start, end, start_rounded, end_rounded}) {
    // NaN fails both comparisons and is refused too.
    if (!(ms >= 0 && ms <= kLargest)) return std::nullopt;
  }
  return std::pair{static_cast<std::int64_t>(start_rounded), static_cast<std::int64_t>(end_rounded)};
}

bool StreamLivenessProbe::operator()() const {
  const auto client = client_.lock();
  return client != nullptr && client->is_live();
}

}  // namespace tavrin::client_protocol
