#pragma once

// Decisions over chat messages and their cards that several chat screens
// share: the card a system message carries, the spoken labels of a gallery's
// photos, and what the row of a card that only the phone app can complete
// shows (which sources stay, its notice and title, its phone-only and
// pending marks, its pictures).
//
// Pure; any thread. Fixed texts come from the native string tables in the
// given language (0 "en", 1 "ko", 2 "ja", 3 "tr", 4 "zh-Hant").

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::client_protocol {

// The card of a message whose role is exactly "system", that has a text, and
// whose card has a non-empty "kind" text; none otherwise. The message record
// is read for these three members only.
[[nodiscard]] std::optional<json::JsonValue> system_card(std::string_view role, const std::optional<std::string>& text,
                                                         const std::optional<json::JsonValue>& card);

// "Photo 1 of 3. " and so on: one label per photo, index 1 to `count`, with an
// empty caption.
[[nodiscard]] std::vector<std::string> gallery_photo_labels(std::uint64_t count, std::uint8_t language);

// What a card row reads of the chat text presentation's context.
struct PhoneOnlyCardContext {
  std::uint8_t language = 0;
  bool allow_phone_only_sources = false;
  std::set<std::string, std::less<>> phone_only_kinds;
  // Either account condition keeps a phone-only card from showing as pending.
  bool pending_suppressed_first = false;
  bool pending_suppressed_second = false;
};

struct PhoneOnlyCardDecisions {
  // The card's data with the phone-only sources taken out.
  json::JsonValue data;
  std::string notice;
  // Present only with the not-on-this-computer notice.
  std::optional<std::string> title;
  bool phone_only = false;
  bool pending = false;
  // The non-empty texts of the data's "images", in order.
  std::vector<std::string> images;
};

// The decisions of a card's row. `data` is the card's data object, `original`
// the card as it came in (its "sources" decide whether every source was
// phone-only), `state` the card's state text, and `title` the card's title by
// the chat models' card title rule.
// TODO: the chat models' card title rule and part reference, and the feed
// row the chat text presentation builds from these decisions, are not built
// yet; callers pass the title in.
[[nodiscard]] PhoneOnlyCardDecisions phone_only_card_decisions(std::string_view kind, const json::JsonValue& data,
                                                               const json::JsonValue& original,
                                                               std::string_view state, std::string_view title,
                                                               const PhoneOnlyCardContext& context);

}  // namespace tavrin::client_protocol
