#include "core/client-protocol/chat_cards.h"

#include <limits>

#include "core/native-strings/native_strings.h"

namespace tavrin::client_protocol {

namespace {

using native_strings::NativeKey;

bool non_empty_array(const json::JsonValue* value) {
  const json::JsonArray* items = value == nullptr ? nullptr : value->as_array();
  return items != nullptr && !items->empty();
}

// The data without the sources whose "auth_kind" is "ios".
json::JsonValue without_phone_sources(const json::JsonValue& data) {
  const json::JsonObject* object = data.as_object();
  const json::JsonValue* sources = data.get("sources");
  if (object == nullptr || sources == nullptr || sources->as_array() == nullptr) return data;
  json::JsonArray kept;
  for (const json::JsonValue& source : *sources->as_array()) {
    const json::JsonValue* auth = source.get("auth_kind");
    if (auth != nullptr && auth->as_str() == std::optional<std::string_view>("ios")) continue;
    kept.push_back(source);
  }
  json::JsonObject copy = *object;
  copy.insert("sources", json::JsonValue::from_vec(std::move(kept)));
  return json::JsonValue::from_object(std::move(copy));
}

}  // namespace

std::optional<json::JsonValue> system_card(std::string_view role, const std::optional<std::string>& text,
                                           const std::optional<json::JsonValue>& card) {
  if (role != "system" || !text || !card) return std::nullopt;
  const json::JsonValue* kind = card->get("kind");
  const auto kind_text = kind == nullptr ? std::nullopt : kind->as_str();
  if (!kind_text || kind_text->empty()) return std::nullopt;
  return card;
}

std::vector<std::string> gallery_photo_labels(std::uint64_t count, std::uint8_t language) {
  const auto clamped =
      static_cast<std::int64_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::int64_t>::max()));
  std::vector<std::string> labels;
  for (std::int64_t index = 1; index <= clamped; ++index) {
    labels.push_back(native_strings::text(NativeKey::ChatRoom_galleryPhotoAccessibility, language,
                                          {index, clamped, std::string()}));
  }
  return labels;
}

PhoneOnlyCardDecisions phone_only_card_decisions(std::string_view kind, const json::JsonValue& data,
                                                 const json::JsonValue& original, std::string_view state,
                                                 std::string_view title, const PhoneOnlyCardContext& context) {
  PhoneOnlyCardDecisions row;
  row.data = context.allow_phone_only_sources ? data : without_phone_sources(data);
  const bool all_sources_phone_only = non_empty_array(original.get("sources")) && !non_empty_array(row.data.get("sources"));
  if (all_sources_phone_only) {
    row.notice = native_strings::text(NativeKey::ChatRoom_connectInPhoneApp, context.language);
  } else {
    const std::string_view looked_up = kind == "card" ? std::string_view("payment_card") : kind;
    row.phone_only = context.phone_only_kinds.find(looked_up) != context.phone_only_kinds.end();
    row.pending = row.phone_only && state == "pending" && !context.pending_suppressed_first &&
                  !context.pending_suppressed_second;
    row.title = std::string(title);
    row.notice = native_strings::text(NativeKey::Desktop_notOnThisComputer, context.language);
  }
  if (const json::JsonValue* images = row.data.get("images"); images != nullptr && images->as_array() != nullptr) {
    for (const json::JsonValue& image : *images->as_array()) {
      const auto text = image.as_str();
      if (text && !text->empty()) row.images.emplace_back(*text);
    }
  }
  return row;
}

}  // namespace tavrin::client_protocol
