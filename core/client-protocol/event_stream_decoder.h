#pragma once

// Decoder of the backend's server-sent event stream (text/event-stream), fed
// one byte at a time. It keeps the partial line and the event being gathered,
// and hands back a complete event when a blank line ends one. Only events that
// are named and carry data are handed out. A line or an event's data past its
// limit is a fault that ends the stream; a failed decoder repeats its fault.
//
// Owner: the event stream machine that holds it; not thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tavrin::client_protocol {

inline constexpr std::size_t kEventStreamMaxLineBytes = 1'048'583;
inline constexpr std::size_t kEventStreamMaxDataBytes = 1'048'576;
inline constexpr std::size_t kEventStreamMaxNameBytes = 64;

struct StreamEvent {
  std::string name;
  std::string data;

  friend bool operator==(const StreamEvent&, const StreamEvent&) = default;
};

enum class StreamFault : std::uint8_t {
  line_too_long = 0,
  data_too_large = 1,
};

struct NeedMore {
  friend bool operator==(const NeedMore&, const NeedMore&) = default;
};

using DecodeResult = std::variant<NeedMore, StreamEvent, StreamFault>;

class EventStreamDecoder {
 public:
  [[nodiscard]] DecodeResult push_byte(std::uint8_t byte);

  // The reconnection hint of the last "retry" line, in seconds (not negative).
  [[nodiscard]] const std::optional<double>& retry_hint() const { return retry_hint_; }
  [[nodiscard]] bool failed() const { return fault_.has_value(); }

 private:
  enum class Pending : std::uint8_t { unnamed, named, spoiled };

  DecodeResult end_line();
  void take_field(std::string_view field, std::string_view value);

  std::string line_;
  std::optional<StreamFault> fault_;
  Pending pending_ = Pending::unnamed;
  std::string name_;
  std::optional<std::string> data_;
  std::optional<double> retry_hint_;
};

}  // namespace tavrin::client_protocol
