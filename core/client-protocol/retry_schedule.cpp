#include "core/client-protocol/retry_schedule.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/base/panic.h"

namespace tavrin::client_protocol {

RetrySchedule::RetrySchedule(std::vector<double> delays, double last)
    : delays_(std::move(delays)), last_(last) {}

RetrySchedule RetrySchedule::with_last(double first, std::vector<double> further) {
  DelaysWithLast built = delays_with_last(first, std::move(further));
  return RetrySchedule(std::move(built.delays), built.last);
}

double RetrySchedule::next_delay(double jitter) {
  TAVRIN_CHECK(attempt_ != std::numeric_limits<std::uint64_t>::max());
  const std::uint64_t i = attempt_++;
  const double base = i < delays_.size() ? delays_[static_cast<std::size_t>(i)] : last_;
  const double product = jitter * base;
  // A negative or not-a-number product gives 0.
  return product > 0 ? product : 0.0;
}

DelaysWithLast delays_with_last(double first, std::vector<double> further) {
  DelaysWithLast out;
  out.last = further.empty() ? first : further.back();
  out.delays.reserve(further.size() + 1);
  out.delays.push_back(first);
  out.delays.insert(out.delays.end(), further.begin(), further.end());
  return out;
}

double jitter_from_u32(std::uint32_t u) {
  return 0.8 + 0.4 * static_cast<double>(u) / 4294967296.0;
}

double jitter_factor(RandomSource& random) {
  std::array<std::uint8_t, 4> bytes{};
  random.fill(bytes);
  const std::uint32_t u = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                          (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  return jitter_from_u32(u);
}

double retry_after_seconds(std::optional<std::string_view> header_value) {
  if (!header_value) return 0.0;
  std::string_view text = *header_value;
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return 0.0;
  }
  if (text.empty()) return 0.0;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0.0;
  if (!std::isfinite(value)) return 0.0;
  return value > 0 ? value : 0.0;
}

double server_wait(double requested, double cap, double jitter) {
  if (requested == 0) return 0.0;
  const double bound = std::isnan(cap) ? kDefaultServerWaitCap : cap;
  // A NaN request stays NaN (std::fmin would give the cap) and so gives 0.
  const double m = std::isnan(requested) ? requested : std::fmin(requested, bound);
  const double wait = (jitter + 0.2) * m;
  return wait > 0 ? wait : 0.0;
}

double delay_after_failure(RetrySchedule& schedule, double requested, double cap, double jitter) {
  const double n = schedule.next_delay(jitter);
  const double s = server_wait(requested, cap, jitter);
  if (std::isnan(s)) return n;
  return s > n ? s : n;
}

}  // namespace tavrin::client_protocol
