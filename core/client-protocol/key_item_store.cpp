#include "core/client-protocol/key_item_store.h"

#include <algorithm>
#include <utility>

#include "core/base/json_text.h"
#include "core/client-protocol/jwt_claims.h"
#include "core/client-protocol/user_confirmation_error.h"

namespace tavrin::client_protocol {
namespace {

std::string_view key_kind_name(std::uint8_t kind) {
  return kind == 1 ? "user_confirmation_key" : "device_key";
}

bool same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool listed(const OwedRemovals& owed, std::span<const std::uint8_t> representation) {
  return std::any_of(owed.representations.begin(), owed.representations.end(),
                     [&](const auto& r) { return same(r, representation); });
}

}  // namespace

std::string_view key_step_name(KeyStep step) {
  switch (step) {
    case KeyStep::item_read: return "item_read";
    case KeyStep::remove: return "remove";
    case KeyStep::item_delete: return "item_delete";
    case KeyStep::owed_record_read: return "owed_record_read";
    case KeyStep::owed_record_write: return "owed_record_write";
  }
  return "item_read";
}

std::string key_event_line(const KeyEvent& event) {
  std::string line(key_kind_name(event.key_kind));
  switch (event.kind) {
    case KeyEvent::Kind::discard_failure:
      line += " discard " + std::string(key_step_name(event.step)) + " failed code=" + event.code;
      break;
    case KeyEvent::Kind::name_lost:
      line += " name_lost " + std::string(key_step_name(event.step)) + " failed code=" + event.code;
      break;
    case KeyEvent::Kind::unparsed:
      line += event.owed_record ? " name_lost owed_record_unparsed" : " name_lost item_unparsed";
      break;
    case KeyEvent::Kind::registration:
      line += " held_post " + event.code;
      break;
  }
  return line;
}

std::string secret_store_code(const Failure& failure) {
  const std::string_view message = failure.message;
  const std::string_view text = message.substr(0, message.find(' '));
  return "platform:" + safe_code_text(text.empty() ? std::string_view(failure.code) : text);
}

OwedRemovals read_owed_removals_record(std::span<const std::uint8_t> bytes) {
  OwedRemovals owed;
  auto parsed = json::parse(bytes);
  const json::JsonValue* list = parsed && parsed->is_object() ? parsed->get("representations") : nullptr;
  const json::JsonArray* items = list != nullptr ? list->as_array() : nullptr;
  if (items == nullptr) {
    owed.damaged = true;
    return owed;
  }
  for (const json::JsonValue& item : *items) {
    auto text = item.as_str();
    std::optional<std::vector<std::uint8_t>> decoded;
    if (text) {
      std::string_view trimmed = *text;
      while (!trimmed.empty() && trimmed.back() == '=') trimmed.remove_suffix(1);
      decoded = base64url_decode(trimmed);
    }
    if (decoded) {
      owed.representations.push_back(std::move(*decoded));
    } else {
      owed.damaged = true;
    }
  }
  return owed;
}

std::vector<std::uint8_t> owed_removals_record(const std::vector<std::vector<std::uint8_t>>& representations) {
  json::JsonArray items;
  for (const auto& representation : representations) {
    items.push_back(json::JsonValue::from_string(base64url_encode(representation)));
  }
  json::JsonObject object;
  object.insert("representations", json::JsonValue::from_vec(std::move(items)));
  const std::string text = json::to_text(json::JsonValue::from_object(std::move(object)));
  return {text.begin(), text.end()};
}

KeyItemStore::KeyItemStore(std::string item_name, std::string owed_name,
                           std::shared_ptr<const NamedSecretStore> secrets, KeyEventSink events, ItemReader reader,
                           std::uint8_t key_kind)
    : item_name_(std::move(item_name)),
      owed_name_(std::move(owed_name)),
      secrets_(std::move(secrets)),
      events_(std::move(events)),
      reader_(std::move(reader)),
      key_kind_(key_kind) {}

void KeyItemStore::report(KeyEvent::Kind kind, KeyStep step, std::string code) const {
  if (!events_) return;
  KeyEvent event;
  event.kind = kind;
  event.step = step;
  event.key_kind = key_kind_;
  event.code = std::move(code);
  events_(event);
}

void KeyItemStore::report_unparsed(bool owed_record) const {
  if (!events_) return;
  KeyEvent event;
  event.kind = KeyEvent::Kind::unparsed;
  event.key_kind = key_kind_;
  event.owed_record = owed_record;
  events_(event);
}

Expected<OwedRemovals> KeyItemStore::read_owed() const {
  auto stored = secrets_->read(owed_name_);
  if (!stored) return tl::unexpected(std::move(stored.error()));
  if (!stored->has_value()) return OwedRemovals{};
  return read_owed_removals_record(**stored);
}

Expected<void> KeyItemStore::write_owed(const OwedRemovals& owed) const {
  if (owed.damaged) report_unparsed(true);
  if (owed.representations.empty()) return secrets_->remove(owed_name_);
  return secrets_->write(owed_name_, owed_removals_record(owed.representations));
}

std::optional<KeyItemStore::OwedFailure> KeyItemStore::owe_removal(
    std::span<const std::uint8_t> representation) const {
  auto owed = read_owed();
  if (!owed) return OwedFailure{KeyStep::owed_record_read, secret_store_code(owed.error())};
  if (listed(*owed, representation)) return std::nullopt;
  owed->representations.emplace_back(representation.begin(), representation.end());
  auto written = write_owed(*owed);
  if (!written) return OwedFailure{KeyStep::owed_record_write, secret_store_code(written.error())};
  return std::nullopt;
}

bool KeyItemStore::remove_item() const {
  auto removed = secrets_->remove(item_name_);
  if (removed) return true;
  report(KeyEvent::Kind::discard_failure, KeyStep::item_delete, secret_store_code(removed.error()));
  return false;
}

bool KeyItemStore::release_item_for(std::span<const std::uint8_t> representation) const {
  auto item = secrets_->read(item_name_);
  if (!item) {
    report(KeyEvent::Kind::discard_failure, KeyStep::item_read, secret_store_code(item.error()));
    return false;
  }
  if (!item->has_value()) return true;
  const auto named = reader_(**item);
  if (!named || !same(*named, representation)) return true;
  return remove_item();
}

Expected<std::optional<std::vector<std::uint8_t>>> KeyItemStore::read_item() const {
  std::lock_guard lock(mutex_);
  return secrets_->read(item_name_);
}

Expected<void> KeyItemStore::store_item(std::vector<std::uint8_t> item) {
  std::lock_guard lock(mutex_);
  auto current = secrets_->read(item_name_);
  if (!current) return tl::unexpected(std::move(current.error()));
  if (current->has_value()) {
    const auto old = reader_(**current);
    const auto fresh = reader_(item);
    if (!old) {
      report_unparsed(false);
    } else if (!fresh || !same(*old, *fresh)) {
      // The replaced key is owed for removal before its name leaves the item.
      if (auto failed = owe_removal(*old)) {
        return tl::unexpected(Failure{std::string(key_step_name(failed->step)), failed->code});
      }
    }
  }
  return secrets_->write(item_name_, std::move(item));
}

void KeyItemStore::clear_item(const UserConfirmationKeyPort& port) {
  std::lock_guard lock(mutex_);
  auto item = secrets_->read(item_name_);
  if (!item) {
    report(KeyEvent::Kind::discard_failure, KeyStep::item_read, secret_store_code(item.error()));
    return;
  }
  if (!item->has_value()) return;
  const auto representation = reader_(**item);
  if (!representation) {
    report_unparsed(false);
    (void)remove_item();
    return;
  }
  std::optional<OwedFailure> failed;
  if (auto deleted = port.remove(*representation)) {
    if (remove_item()) return;
    failed = owe_removal(*representation);
    if (!failed) return;
  } else {
    report(KeyEvent::Kind::discard_failure, KeyStep::remove, deleted.error().code());
    failed = owe_removal(*representation);
    if (!failed) {
      (void)remove_item();
      return;
    }
  }
  report(KeyEvent::Kind::discard_failure, failed->step, failed->code);
}

void KeyItemStore::settle_owed_removals(const UserConfirmationKeyPort& port) {
  std::lock_guard lock(mutex_);
  auto owed = read_owed();
  if (!owed) {
    report(KeyEvent::Kind::discard_failure, KeyStep::owed_record_read, secret_store_code(owed.error()));
    return;
  }
  OwedRemovals remaining;
  remaining.damaged = owed->damaged;
  for (auto& representation : owed->representations) {
    auto deleted = port.remove(representation);
    if (!deleted) {
      report(KeyEvent::Kind::discard_failure, KeyStep::remove, deleted.error().code());
      remaining.representations.push_back(std::move(representation));
    } else if (!release_item_for(representation)) {
      remaining.representations.push_back(std::move(representation));
    }
  }
  if (remaining.representations.size() == owed->representations.size()) return;
  if (auto written = write_owed(remaining); !written) {
    report(KeyEvent::Kind::discard_failure, KeyStep::owed_record_write, secret_store_code(written.error()));
  }
}

void KeyItemStore::undo_new_key(std::span<const std::uint8_t> representation, const UserConfirmationKeyPort& port) {
  std::lock_guard lock(mutex_);
  auto deleted = port.remove(representation);
  if (deleted) return;
  report(KeyEvent::Kind::discard_failure, KeyStep::remove, deleted.error().code());
  if (auto failed = owe_removal(representation)) report(KeyEvent::Kind::name_lost, failed->step, failed->code);
}

Expected<bool> KeyItemStore::is_owed(std::span<const std::uint8_t> representation) const {
  std::lock_guard lock(mutex_);
  auto owed = read_owed();
  if (!owed) return tl::unexpected(std::move(owed.error()));
  return listed(*owed, representation);
}

}  // namespace tavrin::client_protocol
