#pragma once

// The UI-definition requests of the bundle fetcher and the answers they come
// back as: the request record (three headers, a JSON body, a timeout, an id
// and an endpoint), the answer record the delivery step reads, the port the
// delivery sends its requests through, and the reading of a seed-key answer.
//
// Records and pure functions; any thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavrin::interpreter::fetcher {

using Duration = std::chrono::nanoseconds;

enum class RequestEndpoint : std::uint8_t { Public = 0, Account = 1, SeedKey = 2 };

inline constexpr Duration kRequestTimeout = std::chrono::seconds(15);

struct DefinitionRequest {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  Duration timeout = kRequestTimeout;
  std::uint64_t id = 0;
  RequestEndpoint endpoint = RequestEndpoint::Public;
};

// The answer of one request, as the delivery step reads it.
struct AnswerResponse {
  std::uint16_t status = 0;
  std::string body;
  friend bool operator==(const AnswerResponse&, const AnswerResponse&) = default;
};
struct AnswerRetryLater {
  Duration delay{0};
  std::optional<std::uint16_t> status;
  friend bool operator==(const AnswerRetryLater&, const AnswerRetryLater&) = default;
};
// A 403 whose error code is "desktop_not_allowed".
struct AnswerRefused {
  friend bool operator==(const AnswerRefused&, const AnswerRefused&) = default;
};
struct AnswerTransportFailure {
  std::optional<std::uint16_t> status;
  friend bool operator==(const AnswerTransportFailure&, const AnswerTransportFailure&) = default;
};
using BackendAnswer = std::variant<AnswerResponse, AnswerRetryLater, AnswerRefused, AnswerTransportFailure>;

using AnswerCompletion = std::function<void(BackendAnswer)>;

// What the delivery sends its requests through: the default sender, or the
// signed-in account's authorized one. The completion is called at most once,
// on any thread.
class RequestSender {
 public:
  virtual ~RequestSender() = default;
  virtual void send(DefinitionRequest request, AnswerCompletion completion) = 0;
};

// The key of a 200 seed-key answer: {"key": canonical standard Base64 of 32
// bytes}; other members are ignored. None for any fault.
[[nodiscard]] std::optional<std::array<std::uint8_t, 32>> parse_seed_key_answer(std::string_view body);

// Strict RFC 4648 Base64 (standard alphabet, padding required, no trailing
// bits); none on any fault.
[[nodiscard]] std::optional<std::string> decode_base64_strict(std::string_view text);

}  // namespace tavrin::interpreter::fetcher
