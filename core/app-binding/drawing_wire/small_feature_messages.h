#pragma once

// The small feature groups: composer dictation (185, 186), the app icon
// (205), media picked for an issue report (131), the text share sheet (106,
// 107), the web view's file panel (166) and a share received from the
// system (210). The updater's kinds are read with the app group.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/cbor_reader.h"

namespace tavrin::drawing_wire {

struct ChatComposerDictationPress {  // 185
  std::uint64_t feed = 0;
  std::optional<std::string> language;  // a BCP 47 tag
  friend bool operator==(const ChatComposerDictationPress&, const ChatComposerDictationPress&) = default;
};
struct ChatComposerDictationCancel {  // 186
  std::uint64_t feed = 0;
  friend bool operator==(const ChatComposerDictationCancel&, const ChatComposerDictationCancel&) = default;
};
struct DictationToCore {
  std::variant<ChatComposerDictationPress, ChatComposerDictationCancel> message;
  friend bool operator==(const DictationToCore&, const DictationToCore&) = default;
};

struct AppIconStood {  // 205
  bool stood = false;
  friend bool operator==(const AppIconStood&, const AppIconStood&) = default;
};
struct IssueMediaPicked {  // 131
  std::uint64_t request = 0;
  std::vector<std::string> paths;
  friend bool operator==(const IssueMediaPicked&, const IssueMediaPicked&) = default;
};

enum class TextShareEnd : std::uint8_t { not_stood = 0, dismissed = 1, shared = 2 };
// The word the boundary logs for an end.
[[nodiscard]] std::string_view text_share_end_word(TextShareEnd end);

struct TextShareStood {  // 106
  std::uint64_t share = 0;
  friend bool operator==(const TextShareStood&, const TextShareStood&) = default;
};
struct TextShareEnded {  // 107
  std::uint64_t share = 0;
  TextShareEnd end = TextShareEnd::not_stood;
  friend bool operator==(const TextShareEnded&, const TextShareEnded&) = default;
};
struct TextShareToCore {
  std::variant<TextShareStood, TextShareEnded> message;
  friend bool operator==(const TextShareToCore&, const TextShareToCore&) = default;
};

struct WebViewDecideFilePanel {  // 166, asked: the file panel decision
  std::uint64_t run = 0;
  friend bool operator==(const WebViewDecideFilePanel&, const WebViewDecideFilePanel&) = default;
};
struct ShareReceived {  // 210
  std::vector<std::string> items;
  friend bool operator==(const ShareReceived&, const ShareReceived&) = default;
};

using SmallFeatureMessage = std::variant<DictationToCore, AppIconStood, IssueMediaPicked, TextShareToCore,
                                         WebViewDecideFilePanel, ShareReceived>;

[[nodiscard]] Result<std::optional<SmallFeatureMessage>> read_small_feature_message(std::uint64_t kind,
                                                                                   cbor::Reader& reader,
                                                                                   cbor::Places& places);

}  // namespace tavrin::drawing_wire
