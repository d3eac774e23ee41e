#include "core/client-protocol/user_confirmation.h"

#include <utility>

#include "core/base/json_text.h"
#include "core/client-protocol/jwt_claims.h"

namespace tavrin::client_protocol {

std::string_view environment_name(EnvironmentIndex index) {
  switch (index) {
    case EnvironmentIndex::prod: return "prod";
    case EnvironmentIndex::dev: return "dev";
    case EnvironmentIndex::alpha: return "alpha";
    case EnvironmentIndex::local: return "local";
  }
  return "prod";
}

namespace {

std::optional<std::vector<std::uint8_t>> base64url_member(const json::JsonObject& object, std::string_view key) {
  const json::JsonValue* value = object.get(key);
  const auto text = value != nullptr ? value->as_str() : std::nullopt;
  if (!text) return std::nullopt;
  return base64url_decode(*text);
}

}  // namespace

std::string user_confirmation_key_item_name(EnvironmentIndex environment) {
  return "client-protocol.user_confirmation_key." + std::string(environment_name(environment));
}

std::string user_confirmation_owed_removals_name(EnvironmentIndex environment) {
  return "client-protocol.user_confirmation_key_owed_removals." + std::string(environment_name(environment));
}

std::string user_confirmation_message(std::string_view challenge) {
  std::string message(kUserConfirmationPurpose);
  message.push_back('\n');
  message.append(challenge);
  return message;
}

std::string UserConfirmationKey::public_key_text() const { return base64url_encode(public_key); }

std::vector<std::uint8_t> UserConfirmationKey::document() const {
  json::JsonObject object;
  object.insert("representation", json::JsonValue::from_string(base64url_encode(representation)));
  object.insert("public_key", json::JsonValue::from_string(base64url_encode(public_key)));
  const std::string text = json::to_text(json::JsonValue::from_object(std::move(object)));
  return {text.begin(), text.end()};
}

std::optional<UserConfirmationKey> UserConfirmationKey::parse(std::span<const std::uint8_t> document) {
  auto parsed = json::parse(document);
  const json::JsonObject* object = parsed ? parsed->as_object() : nullptr;
  if (object == nullptr) return std::nullopt;
  auto representation = base64url_member(*object, "representation");
  auto public_key = base64url_member(*object, "public_key");
  if (!representation || !public_key) return std::nullopt;
  return UserConfirmationKey{std::move(*representation), std::move(*public_key)};
}

std::optional<std::vector<std::uint8_t>> UserConfirmationKey::parse_representation(
    std::span<const std::uint8_t> document) {
  auto key = parse(document);
  if (!key) return std::nullopt;
  return std::move(key->representation);
}

UserConfirmationError KeyLoadFailure::to_error() const {
  if (kind == Kind::unparsed) return UserConfirmationError::KeyItemUnparsed{};
  return UserConfirmationError::KeyNotRead{detail};
}

std::shared_ptr<UserConfirmationState> UserConfirmationState::open(UserConfirmationSettings settings) {
  return std::make_shared<UserConfirmationState>(std::move(settings));
}

UserConfirmationState::UserConfirmationState(UserConfirmationSettings settings)
    : settings_(std::move(settings)),
      items_(user_confirmation_key_item_name(settings_.environment),
             user_confirmation_owed_removals_name(settings_.environment), settings_.secrets, settings_.events,
             &UserConfirmationKey::parse_representation, 1) {}

Expected<std::optional<UserConfirmationKey>, KeyLoadFailure> UserConfirmationState::load_key() const {
  auto stored = items_.read_item();
  if (!stored) return tl::unexpected(KeyLoadFailure{KeyLoadFailure::Kind::not_read, stored.error().message});
  if (!stored->has_value()) return std::optional<UserConfirmationKey>();
  auto key = UserConfirmationKey::parse(**stored);
  if (!key) return tl::unexpected(KeyLoadFailure{KeyLoadFailure::Kind::unparsed, {}});
  auto owed = items_.is_owed(key->representation);
  if (!owed) return tl::unexpected(KeyLoadFailure{KeyLoadFailure::Kind::not_read, owed.error().message});
  // A key waiting to be deleted is never used.
  if (*owed) return std::optional<UserConfirmationKey>();
  return std::optional<UserConfirmationKey>(std::move(*key));
}

Expected<UserConfirmationKey, KeyPortError> UserConfirmationState::create_key() {
  std::lock_guard create(create_mutex_);
  {
    std::lock_guard lock(reason_mutex_);
    if (unavailable_) return tl::unexpected(KeyPortError{KeyPortError::Unavailable{*unavailable_}});
  }
  items_.settle_owed_removals(*settings_.port);
  auto created = settings_.port->create();
  if (!created) {
    if (const auto* unavailable = std::get_if<KeyPortError::Unavailable>(&created.error().value)) {
      std::lock_guard lock(reason_mutex_);
      unavailable_ = unavailable->reason;
    }
    return tl::unexpected(std::move(created.error()));
  }
  UserConfirmationKey key{std::move(created->representation), std::move(created->public_key)};
  auto stored = items_.store_item(key.document());
  if (!stored) {
    items_.undo_new_key(key.representation, *settings_.port);
    return tl::unexpected(KeyPortError{KeyPortError::Platform{stored.error().message}});
  }
  return key;
}

Expected<std::string, KeyPortError> UserConfirmationState::sign_challenge(
    std::span<const std::uint8_t> representation, std::string_view challenge) const {
  auto signature = settings_.port->sign(representation, user_confirmation_message(challenge), settings_.reason_text);
  if (!signature) return tl::unexpected(std::move(signature.error()));
  return base64url_encode(*signature);
}

bool UserConfirmationState::key_registered() const {
  std::lock_guard lock(flag_mutex_);
  return registered_;
}

void UserConfirmationState::mark_key_registered() {
  std::lock_guard lock(flag_mutex_);
  registered_ = true;
}

void UserConfirmationState::clear_for_new_login() {
  items_.clear_item(*settings_.port);
  std::lock_guard lock(flag_mutex_);
  registered_ = false;
}

void UserConfirmationState::settle_owed_removals() { items_.settle_owed_removals(*settings_.port); }

void UserConfirmationState::report_registration(const RegistrationReport& report) const {
  if (!settings_.events) return;
  KeyEvent event;
  event.kind = KeyEvent::Kind::registration;
  if (std::holds_alternative<RegistrationReport::Bound>(report.value)) {
    event.code = "bound";
  } else if (std::holds_alternative<RegistrationReport::NotBound>(report.value)) {
    event.code = "not_bound";
  } else {
    event.code = "failed code=" + std::get<RegistrationReport::Failed>(report.value).code;
  }
  settings_.events(event);
}

}  // namespace tavrin::client_protocol
