#include "core/app-binding/app_core/desktop_vocabulary.h"

#include <sstream>

#include "core/base/json_text.h"

namespace tavrin::app_core {

std::string_view desktop_vocabulary_text() {
  static constexpr std::string_view kText = R"({
  "actions": {},
  "atoms": {},
  "enums": {
    "onboarding_step": [
      "login",
      "phone",
      "invite_waitlist",
      "name",
      "birthday",
      "consent",
      "guide",
      "guide_privacy",
      "model_training_consent",
      "vesk",
      "character_name",
      "character_voice",
      "loading",
      "location_access",
      "region_closed",
      "suspended"
    ]
  },
  "motion_kinds": {},
  "sources": {
    "head_platforms": {},
    "heads": {},
    "retired_client_fields": [],
    "server_heads": [
      "character",
      "chat",
      "consumables",
      "credits",
      "onboarding",
      "plans",
      "profile",
      "session",
      "social",
      "usage"
    ],
    "widget": {}
  },
  "style": {},
  "system_actions": {}
}
)";
  return kText;
}

Expected<std::shared_ptr<const Vocabulary>> parse_vocabulary_document(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) {
    std::ostringstream error;
    error << parsed.error();
    return fail("vocabulary", "vocabulary document is not JSON: " + error.str());
  }
  if (!parsed->is_object()) return fail("vocabulary", "vocabulary document must be an object");
  return std::make_shared<const Vocabulary>(Vocabulary{*std::move(parsed)});
}

}  // namespace tavrin::app_core
