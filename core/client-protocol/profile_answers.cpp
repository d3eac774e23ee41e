#include "core/client-protocol/profile_answers.h"

#include <utility>

#include "core/base/json_text.h"
#include "core/client-protocol/record_fields.h"

namespace tavrin::client_protocol {
namespace {

namespace fields = record_fields;

Expected<json::JsonValue, AnswerBodyFailure> object_body(std::span<const std::uint8_t> body, AnswerOwner owner) {
  auto parsed = json::parse(body);
  if (!parsed) return tl::unexpected(AnswerBodyFailure{owner, std::move(parsed.error().message)});
  if (!parsed->is_object()) return tl::unexpected(AnswerBodyFailure{owner, "not an object"});
  return std::move(*parsed);
}

}  // namespace

Expected<ProfileAnswer, AnswerBodyFailure> ProfileAnswer::from_body(std::span<const std::uint8_t> body) {
  auto object = object_body(body, AnswerOwner::profile);
  if (!object) return tl::unexpected(std::move(object.error()));
  ProfileAnswer answer;
  answer.display_name = fields::text(*object, "display_name").value_or("");
  answer.handle = fields::text(*object, "handle");
  answer.profile_url = fields::text(*object, "profile_url");
  answer.has_avatar = fields::non_empty_text(*object, "avatar_url").has_value();
  return answer;
}

Expected<CharacterAnswer, AnswerBodyFailure> CharacterAnswer::from_body(std::span<const std::uint8_t> body) {
  auto object = object_body(body, AnswerOwner::character);
  if (!object) return tl::unexpected(std::move(object.error()));
  const json::JsonValue& o = *object;
  CharacterAnswer answer;
  auto name = fields::non_empty_text(o, "name");
  if (!name) return tl::unexpected(AnswerBodyFailure{AnswerOwner::character, "no character name"});
  answer.name = std::move(*name);
  const json::JsonValue* kind = o.get("body_kind");
  if (kind != nullptr && kind->is_string()) {
    CharacterBodyLook look;
    look.kind = character_body_kind(kind);
    look.vesk_color = fields::non_empty_text(o, "vesk_color");
    look.solid_color = fields::non_empty_text(o, "solid_color");
    look.vesk_portrait_version = fields::count(o.get("vesk_portrait_version"));
    look.critter_species_name = fields::non_empty_text(o, "critter_species_name");
    look.critter_drawn_at = fields::non_empty_text(o, "critter_drawn_at");
    answer.body = std::move(look);
  }
  answer.status = CharacterStatus::from_json(o.get("status"));
  answer.avatar_url = fields::non_empty_text(o, "avatar_url");
  answer.voice = fields::non_empty_text(o, "voice");
  answer.vesk_glyph = fields::text(o, "vesk_glyph");
  answer.vesk_material = fields::text(o, "vesk_material");
  answer.jars_remaining = fields::count(o.get("jars_remaining"));
  return answer;
}

}  // namespace tavrin::client_protocol
