#pragma once

// The composer of a chat room as the feed update carries it: whether it
// stands, its placeholder, input, send and call buttons, notice, labels,
// attachment queue, dictation and a change the core makes to the body.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/DrawingWire/chat_rows.h"
#include "desktop/DrawingWire/drawing_wire_reader.h"

namespace tavrin::desktop::drawing_wire {

enum class ChatRoomComposerInput : std::uint8_t { Open, BodyClosed, Dictating };
// Declaration order; the wire numbers them 0, 1, 3, 2.
enum class ChatRoomComposerSend : std::uint8_t { Absent, Available, Disabled, AwaitingRow };
enum class ChatRoomComposerCall : std::uint8_t { Absent, Available, Disabled };
struct ChatRoomComposerAlert {
  std::string title, message, close_label;
  std::uint64_t number = 0;
  bool operator==(const ChatRoomComposerAlert&) const = default;
};
enum class ChatRoomComposerAttachmentState : std::uint8_t { Importing, Uploading, Uploaded, Failed, Sent };
struct ChatRoomComposerAttachment {
  std::string id, name, suffix;
  ChatRoomComposerAttachmentState state{};
  std::uint8_t family = 0;  // a ChatFileFamily number, 0..9
  std::string mark_label;
  bool first_flag = false, second_flag = false;
  bool operator==(const ChatRoomComposerAttachment&) const = default;
};
struct ChatRoomComposerAttachments {
  std::optional<std::uint8_t> open_limit;  // none: the add control is closed
  std::vector<ChatRoomComposerAttachment> queued;
  std::optional<std::string> text;
  bool operator==(const ChatRoomComposerAttachments&) const = default;
};
enum class ChatRoomDictationPhase : std::uint8_t { Idle, StartWait, Listening, ConfirmWait };
enum class ChatRoomComposerDictationPress : std::uint8_t { Taken, Waiting, Disabled };
struct ChatRoomComposerDictation {
  ChatRoomDictationPhase phase{};
  std::string pill_label, cancel_label;
  ChatRoomComposerDictationPress press{};
  bool operator==(const ChatRoomComposerDictation&) const = default;
};
struct ChatRoomComposerState {
  std::string placeholder;
  ChatRoomComposerInput input{};
  std::optional<ChatRowReply> reply;
  ChatRoomComposerSend send{};
  ChatRoomComposerCall call{};
  std::optional<ChatRoomComposerAlert> alert;
  std::array<std::string, 10> labels;
  ChatRoomComposerAttachments attachments;
  ChatRoomComposerDictation dictation;
  bool operator==(const ChatRoomComposerState&) const = default;
};
struct BodyReplace {
  std::string text;
  bool operator==(const BodyReplace&) const = default;
};
struct BodyRemoveLeading {
  std::uint32_t count = 0;  // UTF-16 code units
  bool operator==(const BodyRemoveLeading&) const = default;
};
struct BodyInsertTyped {
  std::string text;
  bool operator==(const BodyInsertTyped&) const = default;
};
using ChatRoomComposerBodyChange = std::variant<BodyReplace, BodyRemoveLeading, BodyInsertTyped>;
struct ComposerPresent {
  ChatRoomComposerState state;
  std::optional<ChatRoomComposerBodyChange> body_change;
  bool operator==(const ComposerPresent&) const = default;
};
// None: no composer stands.
using ChatRoomComposer = std::optional<ComposerPresent>;

namespace decode {
ChatRoomComposer chat_composer(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
