#pragma once

// The agent page messages (kinds 129, 130, 178 to 182, 191). Kind 129 is a
// pure question: the page's blocks computed from its props.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/base/cbor_reader.h"
#include "core/base/json_value.h"

namespace tavrin::drawing_wire {

// An action as the core wrote it in the page's blocks, sent back unchanged.
struct PageAction {
  enum class Case : std::uint8_t { url = 0, ref = 1, prompt = 2, send = 3 };
  Case action = Case::url;
  std::string text;  // the url, ref, send text, or the prompt's first text
  std::string second;                 // `prompt`
  std::optional<std::string> third;   // `prompt`
  std::string fourth;                 // `prompt`
  friend bool operator==(const PageAction&, const PageAction&) = default;
};

struct PageControlPart {
  enum class Case : std::uint8_t { toggle = 0, step_down = 1, step_up = 2, option = 3, star = 4 };
  Case part = Case::toggle;
  std::uint32_t value = 0;  // the option's index, or the star's step (1 to 255)
  friend bool operator==(const PageControlPart&, const PageControlPart&) = default;
};

struct PagePicturePlace {
  std::uint32_t block = 0;
  std::optional<std::uint32_t> item;
  friend bool operator==(const PagePicturePlace&, const PagePicturePlace&) = default;
};

struct TryAgentPageBlocks {  // 129, pure question
  json::JsonValue blocks;
  std::optional<json::JsonValue> control_values;
  std::optional<std::string> control_path;
  friend bool operator==(const TryAgentPageBlocks& a, const TryAgentPageBlocks& b);
};
struct AgentPagePressed {  // 130
  std::uint64_t instance = 0;
  std::uint64_t node = 0;
  PageAction action;
  std::string shown;
  friend bool operator==(const AgentPagePressed&, const AgentPagePressed&) = default;
};
struct TryAgentPagePicturesStood {  // 178
  std::uint64_t pictures = 0;
  json::JsonValue blocks;
  std::optional<std::string> control_path;
  friend bool operator==(const TryAgentPagePicturesStood& a, const TryAgentPagePicturesStood& b);
};
struct AgentPagePicturesLetGo {  // 179
  std::uint64_t pictures = 0;
  friend bool operator==(const AgentPagePicturesLetGo&, const AgentPagePicturesLetGo&) = default;
};
// Kinds 180 (wanted), 181 (asked: the picture, if ready) and 182 (the
// desktop could not read it).
struct AgentPagePictureAt {
  enum class Case : std::uint8_t { wanted, asked, unreadable };
  Case what = Case::wanted;
  std::uint64_t pictures = 0;
  PagePicturePlace place;
  friend bool operator==(const AgentPagePictureAt&, const AgentPagePictureAt&) = default;
};
struct AgentPageControlPress {  // 191
  std::uint64_t pictures = 0;
  std::string item;
  PageControlPart part;
  friend bool operator==(const AgentPageControlPress&, const AgentPageControlPress&) = default;
};

using AgentPageMessage = std::variant<TryAgentPageBlocks, AgentPagePressed, TryAgentPagePicturesStood,
                                      AgentPagePicturesLetGo, AgentPagePictureAt, AgentPageControlPress>;

[[nodiscard]] Result<std::optional<AgentPageMessage>> read_agent_page_message(std::uint64_t kind,
                                                                             cbor::Reader& reader,
                                                                             cbor::Places& places);

}  // namespace tavrin::drawing_wire
