#pragma once

// The device key item store: for one kind of device key of an account, the
// item (the stored document of the key in use) and the owed-removals record
// (the representations of keys still to be deleted), both kept in the
// account's named-secret store. A representation is never forgotten while its
// key may exist: it moves from the item to the owed record before the item
// goes, and leaves the owed record only after the key is deleted. Failures
// become small key events and are retried by the next settle or clear.
//
// Owed-removals record: compact JSON {"representations": [base64url, ...]}
// in the order owed, without duplicates; no record means nothing is owed.
//
// Any thread; operations block on the secret store and the key port, so they
// run on the blocking pool or under a caller's short lock. One mutex per store
// covers every read-modify-write of the two records, so concurrent operations
// never lose a representation.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/device_secrets_port.h"
#include "core/client-protocol/user_confirmation_key_port.h"

namespace tavrin::client_protocol {

// The account's named-secret store: the same read, write and remove of small
// named byte values as the device-only secrets.
using NamedSecretStore = DeviceOnlySecretsPort;

// The steps that may fail, by their log names.
enum class KeyStep : std::uint8_t {
  item_read = 0,
  remove = 1,
  item_delete = 2,
  owed_record_read = 3,
  owed_record_write = 4,
};
[[nodiscard]] std::string_view key_step_name(KeyStep step);

// One small diagnostic event of a device key.
struct KeyEvent {
  enum class Kind : std::uint8_t {
    discard_failure,  // a step failed; nothing lost, retried later
    name_lost,        // a fresh key could neither be deleted nor owed
    unparsed,         // a stored record could not be read: its names are lost
    registration,     // the outcome of a background key registration
  };
  Kind kind = Kind::discard_failure;
  KeyStep step = KeyStep::item_read;
  // 1: the user-confirmation key.
  std::uint8_t key_kind = 1;
  // The failure's code text; for a registration "bound", "not_bound" or
  // "failed code=" and the code.
  std::string code;
  // For unparsed: the owed record rather than the item.
  bool owed_record = false;
};
// The event's log line, e.g. "user_confirmation_key discard remove failed
// code=cancelled" or "user_confirmation_key name_lost item_unparsed".
[[nodiscard]] std::string key_event_line(const KeyEvent& event);

using KeyEventSink = std::function<void(const KeyEvent&)>;

// The code text of a secret-store failure: "platform:" and the failure text
// ("<step>:<code>" at the head of its message) made safe.
[[nodiscard]] std::string secret_store_code(const Failure& failure);

struct OwedRemovals {
  std::vector<std::vector<std::uint8_t>> representations;
  // Entries (or the whole record) could not be read and were dropped.
  bool damaged = false;
};
// Reads a stored owed-removals record (see above); elements that are not
// base64url after trailing "=" are trimmed are dropped and mark it damaged.
[[nodiscard]] OwedRemovals read_owed_removals_record(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::vector<std::uint8_t> owed_removals_record(
    const std::vector<std::vector<std::uint8_t>>& representations);

class KeyItemStore {
 public:
  // The representation an item names; none: the item does not parse.
  using ItemReader = std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;

  KeyItemStore(std::string item_name, std::string owed_name, std::shared_ptr<const NamedSecretStore> secrets,
               KeyEventSink events, ItemReader reader, std::uint8_t key_kind = 1);

  // Writes a new item. An earlier item naming another key is owed for removal
  // first, so that its key is never orphaned; an earlier item that does not
  // parse is reported lost. Fails, writing nothing, when the current item or
  // the owed record cannot be read or written.
  [[nodiscard]] Expected<void> store_item(std::vector<std::uint8_t> item);
  // The stored item; none when nothing is stored.
  [[nodiscard]] Expected<std::optional<std::vector<std::uint8_t>>> read_item() const;
  // Deletes the item's key and the item; reports instead of failing.
  void clear_item(const UserConfirmationKeyPort& port);
  // Retries every owed removal; reports instead of failing.
  void settle_owed_removals(const UserConfirmationKeyPort& port);
  // Deletes a key that was just made but could not be stored.
  void undo_new_key(std::span<const std::uint8_t> representation, const UserConfirmationKeyPort& port);
  // Whether the representation is owed for removal.
  [[nodiscard]] Expected<bool> is_owed(std::span<const std::uint8_t> representation) const;

 private:
  struct OwedFailure {
    KeyStep step;
    std::string code;
  };
  [[nodiscard]] Expected<OwedRemovals> read_owed() const;
  [[nodiscard]] Expected<void> write_owed(const OwedRemovals& owed) const;
  [[nodiscard]] std::optional<OwedFailure> owe_removal(std::span<const std::uint8_t> representation) const;
  bool remove_item() const;
  bool release_item_for(std::span<const std::uint8_t> representation) const;
  void report(KeyEvent::Kind kind, KeyStep step, std::string code) const;
  void report_unparsed(bool owed_record) const;

  const std::string item_name_;
  const std::string owed_name_;
  const std::shared_ptr<const NamedSecretStore> secrets_;
  const KeyEventSink events_;
  const ItemReader reader_;
  const std::uint8_t key_kind_;
  mutable std::mutex mutex_;
};

}  // namespace tavrin::client_protocol
