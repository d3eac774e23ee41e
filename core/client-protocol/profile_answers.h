#pragma once

// The answers to the requests for the user's own profile and for the user's
// agent character. Both bodies must be JSON text of an object; a failure says
// which answer it belongs to.
//
// Readers of outside bytes: they fail only by value. Plain values; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/base/expected.h"
#include "core/client-protocol/account_records.h"

namespace tavrin::client_protocol {

enum class AnswerOwner : std::uint8_t { profile = 0, character = 1 };

struct AnswerBodyFailure {
  AnswerOwner owner = AnswerOwner::profile;
  // The parser's message, "not an object" or "no character name".
  std::string message;
  friend bool operator==(const AnswerBodyFailure&, const AnswerBodyFailure&) = default;
};

struct ProfileAnswer {
  std::string display_name;  // empty when missing or not a string
  std::optional<std::string> handle;
  std::optional<std::string> profile_url;
  bool has_avatar = false;  // "avatar_url" is a non-empty string

  [[nodiscard]] static Expected<ProfileAnswer, AnswerBodyFailure> from_body(std::span<const std::uint8_t> body);
  friend bool operator==(const ProfileAnswer&, const ProfileAnswer&) = default;
};

// Read only when "body_kind" is a string.
struct CharacterBodyLook {
  CharacterBodyKind kind = CharacterBodyKind::standard;
  std::optional<std::string> vesk_color;
  std::optional<std::string> solid_color;
  std::optional<std::uint32_t> vesk_portrait_version;
  std::optional<std::string> critter_species_name;
  std::optional<std::string> critter_drawn_at;
  friend bool operator==(const CharacterBodyLook&, const CharacterBodyLook&) = default;
};

struct CharacterAnswer {
  std::string name;
  std::optional<CharacterBodyLook> body;
  std::optional<CharacterStatus> status;
  std::optional<std::string> avatar_url;
  std::optional<std::string> voice;
  std::optional<std::string> vesk_glyph;
  std::optional<std::string> vesk_material;
  std::optional<std::uint32_t> jars_remaining;

  // Fails only for the body or a "name" that is not a non-empty string.
  [[nodiscard]] static Expected<CharacterAnswer, AnswerBodyFailure> from_body(std::span<const std::uint8_t> body);
  friend bool operator==(const CharacterAnswer&, const CharacterAnswer&) = default;
};

}  // namespace tavrin::client_protocol
