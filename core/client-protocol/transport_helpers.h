#pragma once

// Small pure helpers beside the transport: the check of an HTTPS origin text,
// the two chat-turn interruption codes, the failure word of a backend API
// failure, joining two texts with one space, and the two shared texts of the
// phone sign-in flow.
//
// Pure functions and plain values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin::client_protocol {

// A copy of the text when it is exactly "https://" + host [":" port], the
// host accepted by `is_host_name` and the port by `parse_port`.
[[nodiscard]] std::optional<std::string> parse_https_origin(std::string_view text);

// "chat_response_interrupted" or "chat_turn_incomplete", exactly.
[[nodiscard]] bool is_interruption_code(std::string_view code);

// A backend API failure as telemetry and transition causes name it.
struct ApiFailure {
  std::string code;
  std::optional<std::uint16_t> status;
  std::optional<std::string> detail;

  // The code when it is at most 64 bytes of "a"-"z", "0"-"9", ":" and "_",
  // else "http_" and the status ("http_0" without one); then "." and the
  // detail when there is one.
  [[nodiscard]] std::string failure_word() const;
};

// The first text, one space unless the first is empty or ends in white
// space, and the second; an empty second gives the first.
[[nodiscard]] std::string join_with_space(std::string_view first, std::string_view second);

// The two shared texts of the phone sign-in flow. The caller holds the
// record's lock.
struct PhoneSignInTexts {
  std::optional<std::string> first;
  std::optional<std::string> second;

  struct ClearSecond {};
  struct SetFirst {
    std::string text;
  };
  struct SecondFromResult {
    std::string text;
    std::uint8_t kind = 0;
  };
  struct ClearFirst {};
  struct Status {
    std::uint8_t status = 0;
  };
  using Update = std::variant<ClearSecond, SetFirst, SecondFromResult, ClearFirst, Status>;

  void apply(Update update);
};

}  // namespace tavrin::client_protocol
