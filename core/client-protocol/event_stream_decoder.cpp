#include "core/client-protocol/event_stream_decoder.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "core/client-protocol/utf8_lossy.h"

namespace tavrin::client_protocol {

DecodeResult EventStreamDecoder::push_byte(std::uint8_t byte) {
  if (fault_) return *fault_;
  if (byte != '\n') {
    if (line_.size() >= kEventStreamMaxLineBytes) {
      fault_ = StreamFault::line_too_long;
      line_ = std::string();
      data_.reset();
      name_ = std::string();
      return *fault_;
    }
    line_ += static_cast<char>(byte);
    return NeedMore{};
  }
  return end_line();
}

DecodeResult EventStreamDecoder::end_line() {
  std::string raw = std::move(line_);
  line_ = std::string();
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  const std::string text = utf8_lossy(raw);

  if (text.empty()) {
    const Pending ended = pending_;
    std::optional<std::string> data = std::move(data_);
    std::string name = std::move(name_);
    pending_ = Pending::unnamed;
    data_.reset();
    name_ = std::string();
    if (ended == Pending::named && data) return StreamEvent{std::move(name), std::move(*data)};
    return NeedMore{};
  }
  if (text.front() == ':') return NeedMore{};

  const std::string_view view = text;
  const std::size_t colon = view.find(':');
  std::string_view field = view.substr(0, colon);
  std::string_view value;
  if (colon != std::string_view::npos) {
    value = view.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  }
  take_field(field, value);
  if (fault_) return *fault_;
  return NeedMore{};
}

void EventStreamDecoder::take_field(std::string_view field, std::string_view value) {
  if (field == "data") {
    if (pending_ == Pending::spoiled) return;
    if (!data_) {
      if (value.size() > kEventStreamMaxDataBytes) {
        fault_ = StreamFault::data_too_large;
      } else {
        data_ = std::string(value);
      }
    } else if (data_->size() + 1 + value.size() > kEventStreamMaxDataBytes) {
      fault_ = StreamFault::data_too_large;
    } else {
      *data_ += '\n';
      data_->append(value);
    }
    if (fault_) {
      data_.reset();
      name_ = std::string();
    }
    return;
  }
  if (field == "event") {
    if (pending_ == Pending::spoiled) return;
    if (value.size() <= kEventStreamMaxNameBytes) {
      name_ = std::string(value);
      pending_ = Pending::named;
    } else {
      name_ = std::string();
      data_.reset();
      pending_ = Pending::spoiled;
    }
    return;
  }
  if (field == "retry") {
    if (value.empty()) return;
    for (char c : value) {
      if (c < '0' || c > '9') return;
    }
    double millis = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), millis);
    // A value too large for a double is not finite and is ignored.
    if (error != std::errc() || end != value.data() + value.size()) return;
    if (std::isfinite(millis)) retry_hint_ = std::fmax(millis / 1000.0, 0.0);
    return;
  }
  // "id" and every other field are ignored.
}

}  // namespace tavrin::client_protocol
