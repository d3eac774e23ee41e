#pragma once

// Small operations the account side lends its neighbours: the display form of
// the agent's name, a JSON number read as a 32-bit count, the responder of a
// chat write answer, a dictation piece's timing in milliseconds, the callback
// that hands a service's number back to the chat sync engine, and the
// liveness probe of the event stream client. (Cache folders are trimmed by
// `storage::trim_folder`.)
//
// Pure, except the probe, which any thread may call.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/json_value.h"
#include "core/runtime/channel.h"

namespace tavrin::client_protocol {

class StreamClient;

// A name whose length is not 6 bytes comes back as given; the product's own
// name (also when none is given) is written in Korean or Japanese script for
// those languages unless `keep_as_given`. Languages: 0 "en", 1 "ko", 2 "ja",
// 3 "tr", 4 "zh-Hant".
[[nodiscard]] std::string agent_display_name(const std::optional<std::string>& name, bool keep_as_given,
                                             std::uint8_t language);

// A JSON number that is a whole number from 0 to 2^32 - 1.
[[nodiscard]] std::optional<std::uint32_t> json_u32(const json::JsonValue* value);

enum class ResponderKind : std::uint8_t { voice, chat };
// Exactly "voice" is voice; every other text chat.
[[nodiscard]] ResponderKind responder_kind(std::string_view text);

// (start, start + duration) in whole milliseconds, each rounded to the
// nearest; none when either lies outside 0..1,800,000 ms before or after
// rounding.
[[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> dictation_span_ms(double start_s, double duration_s);

// Input 44 of the chat sync engine: the value a service handed back to the
// engine's callback `callback_id`.
struct EngineValueInput {
  static constexpr std::uint8_t kInputNumber = 44;
  std::uint64_t callback_id = 0;
  std::int32_t value = 0;
};

// Queues one `EngineValueInput` on the engine's input channel per call; once
// the engine closed its channel the value is dropped. `Input` is the
// engine's input type, made from an `EngineValueInput`.
// TODO: the chat sync engine's input union takes `EngineValueInput` as its
// case 44 once the engine is built; its own channel is then `Input`.
template <class Input = EngineValueInput>
class EngineValueCallback {
 public:
  EngineValueCallback(runtime::UnboundedSender<Input> inputs, std::uint64_t id) : inputs_(std::move(inputs)), id_(id) {}
  void operator()(std::int32_t value) const { (void)inputs_.send(Input(EngineValueInput{id_, value})); }

 private:
  runtime::UnboundedSender<Input> inputs_;
  std::uint64_t id_;
};

// True while the event stream client exists and is live.
class StreamLivenessProbe {
 public:
  explicit StreamLivenessProbe(std::weak_ptr<const StreamClient> client) : client_(std::move(client)) {}
  [[nodiscard]] bool operator()() const;

 private:
  std::weak_ptr<const StreamClient> client_;
};

}  // namespace tavrin::client_protocol
