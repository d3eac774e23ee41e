#pragma once

// The core-to-desktop batch: [3, 1, [answer or null, [messages ...]]]. Every
// return of a session call or pure question hands the desktop one batch: the
// answer to the message just sent (when it asked something) and every message
// that became pending since the previous batch, oldest first. Encoding never
// fails and never reorders, merges or drops messages.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/app-binding/drawing_wire/answers.h"
#include "core/app-binding/drawing_wire/app_messages.h"
#include "core/app-binding/drawing_wire/chat_blocks.h"
#include "core/app-binding/drawing_wire/chat_feed_drawing.h"
#include "core/app-binding/drawing_wire/feature_drawing.h"
#include "core/base/cbor_writer.h"

namespace tavrin::drawing_wire {

// Core-to-desktop messages. Each case writes [kind, fields ...].
// The feature surfaces' messages are `FeatureDrawing` cases, the chat file
// and photo viewings' `ChatFileDrawing` cases and the chat feeds'
// `ChatFeedDrawing` cases.
struct RenderMessage {
  std::uint64_t window = 0;
  std::uint64_t instance = 0;
  std::vector<std::uint8_t> tree;
  friend bool operator==(const RenderMessage&, const RenderMessage&) = default;
};
struct WindowChange {
  std::uint64_t window = 0;
  std::vector<std::uint8_t> change;
  friend bool operator==(const WindowChange&, const WindowChange&) = default;
};
struct InstanceGone {
  std::uint64_t window = 0;
  std::uint64_t instance = 0;
  friend bool operator==(const InstanceGone&, const InstanceGone&) = default;
};
struct AccountEnded {
  friend bool operator==(const AccountEnded&, const AccountEnded&) = default;
};
struct AnswerLinkReceived {
  friend bool operator==(const AnswerLinkReceived&, const AnswerLinkReceived&) = default;
};
struct WindowAppearance {
  enum class Mode : std::uint8_t { follow_os = 0, light = 1, dark = 2 };
  Mode mode = Mode::follow_os;
  friend bool operator==(const WindowAppearance&, const WindowAppearance&) = default;
};

class ToDrawing {
 public:
  using Case = std::variant<RenderMessage, WindowChange, InstanceGone, AccountEnded, AnswerLinkReceived,
                            WindowAppearance, Confirmation, Notice, AppLockCoverChanged, VeskFigureChanged,
                            VeskCompositorBehind, CaptureMounted, CaptureWindowVisibility, AppIcon,
                            FeatureDrawing, ChatFileDrawing, ChatFeedDrawing>;

  ToDrawing(Case message) : message_(std::move(message)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] std::uint64_t kind() const;
  [[nodiscard]] const Case& message() const { return message_; }

  // Appends [kind, fields ...].
  void encode(render::wire::cbor::Output& out) const;

  friend bool operator==(const ToDrawing&, const ToDrawing&) = default;

 private:
  Case message_;
};

struct Batch {
  std::optional<ToCoreAnswer> answer;
  std::vector<ToDrawing> messages;
};

[[nodiscard]] std::vector<std::uint8_t> encode_batch(const Batch& batch);

}  // namespace tavrin::drawing_wire
