// Arbitrary bytes through the readers of backend records: the first byte
// picks the reader, the rest is the body.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/base/json_text.h"
#include "core/client-protocol/address_checks.h"
#include "core/client-protocol/chat_event.h"
#include "core/client-protocol/chat_part_ref.h"
#include "core/client-protocol/chat_push.h"
#include "core/client-protocol/manifest_entry.h"
#include "core/client-protocol/profile_answers.h"
#include "core/client-protocol/profile_draft.h"
#include "core/client-protocol/user_profile.h"

namespace cp = tavrin::client_protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> body(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  switch (data[0] % 5) {
    case 0:
      (void)cp::ProfileAnswer::from_body(body);
      break;
    case 1:
      (void)cp::CharacterAnswer::from_body(body);
      break;
    case 2: {
      auto parsed = tavrin::json::parse(body);
      if (!parsed) break;
      cp::relations::StoredProfiles stored;
      for (auto& profile : cp::relations::profiles_in_document(*parsed)) {
        stored.emplace(*profile.user_id, profile);
      }
      (void)cp::relations::overlay_document(*parsed, stored);
      (void)cp::relations::ProfileDraftCard::from_draft_object(*parsed);
      if (auto ref = cp::chat::ChatPartRef::from_json(&*parsed)) (void)ref->to_json();
      if (const auto* object = parsed->as_object()) (void)cp::manifest::ManifestEntry::from_json(*object, "a/b");
      break;
    }
    case 3: {
      // Pushed chat traffic, with what a message record would say of an
      // object: one with a string "role" is a message.
      const cp::chat::MessageFactsReader read_message =
          [](const tavrin::json::JsonValue& object) -> std::optional<cp::chat::MessageFacts> {
        const auto* role = object.get("role");
        if (role == nullptr || !role->as_str()) return std::nullopt;
        cp::chat::MessageFacts facts;
        facts.role = std::string(*role->as_str());
        facts.has_path = object.get("path") != nullptr;
        facts.has_title = object.get("title") != nullptr;
        facts.has_actor = object.get("actor") != nullptr;
        facts.has_seq = object.get("seq") != nullptr;
        if (const auto* event = object.get("event"); event != nullptr && event->as_str()) {
          facts.event = std::string(*event->as_str());
        }
        return facts;
      };
      (void)cp::chat::ChatPushUpdate::from_text(body, read_message);
      auto parsed = tavrin::json::parse(body);
      if (!parsed) break;
      (void)cp::chat::ChatEvent::from_json(*parsed, read_message(*parsed));
      (void)cp::chat::accept_element_v1(*parsed);
      (void)cp::chat::ReactionEntry::from_json(*parsed);
      (void)cp::chat::CardStateEntry::from_json(*parsed, read_message);
      (void)cp::chat::PageRef::from_json(*parsed);
      break;
    }
    default:
      (void)cp::check_update_feed_address(text);
      (void)cp::check_build_number(text);
      (void)cp::check_id_segment(text);
      break;
  }
  return 0;
}
