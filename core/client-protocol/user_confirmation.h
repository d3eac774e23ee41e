#pragma once

// The account's user-confirmation key: a key pair that the OS key port keeps
// for this device and this login session, whose public key the backend binds
// to the login session and whose signatures answer the backend's
// confirmation challenges. The core holds only the key's representation (the
// port's opaque name) and its public key, stored as the key document in the
// account's named-secret store ("client-protocol.user_confirmation_key.<env>")
// through the device key item store, with the keys owed for removal beside it
// ("client-protocol.user_confirmation_key_owed_removals.<env>").
//
// `UserConfirmationState` is opened once per open account and shared by every
// authorized request of the account, the background registration and the
// login-session controller. Creating and signing block on the OS (it may ask
// the user): run them on the blocking pool. Creation is serialised per state.
// The registered flag and the unavailable reason sit behind their own short
// locks, taken for one read or write.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/device_secrets_port.h"
#include "core/client-protocol/key_item_store.h"
#include "core/client-protocol/login_confirmation_link.h"
#include "core/client-protocol/user_confirmation_error.h"
#include "core/client-protocol/user_confirmation_key_port.h"

namespace tavrin::client_protocol {

// The first line of every signed confirmation message.
inline constexpr std::string_view kUserConfirmationPurpose = "tavrin-user-confirmation-v1";

[[nodiscard]] std::string user_confirmation_key_item_name(EnvironmentIndex environment);
[[nodiscard]] std::string user_confirmation_owed_removals_name(EnvironmentIndex environment);
// The purpose line, one line feed, then the challenge exactly as received.
[[nodiscard]] std::string user_confirmation_message(std::string_view challenge);

struct UserConfirmationKey {
  std::vector<std::uint8_t> representation;
  std::vector<std::uint8_t> public_key;

  // base64url of the public key, as the registration sends it.
  [[nodiscard]] std::string public_key_text() const;
  // Compact JSON {"representation", "public_key"}, both base64url.
  [[nodiscard]] std::vector<std::uint8_t> document() const;
  // A JSON object whose two members are strict base64url texts (no padding);
  // other members ignored, any order.
  [[nodiscard]] static std::optional<UserConfirmationKey> parse(std::span<const std::uint8_t> document);
  [[nodiscard]] static std::optional<std::vector<std::uint8_t>> parse_representation(
      std::span<const std::uint8_t> document);

  friend bool operator==(const UserConfirmationKey&, const UserConfirmationKey&) = default;
};

struct KeyLoadFailure {
  enum class Kind : std::uint8_t { not_read, unparsed };
  Kind kind = Kind::not_read;
  std::string detail;  // the store's failure text (not read)

  // key_not_read with the detail, or key_item_unparsed.
  [[nodiscard]] UserConfirmationError to_error() const;

  friend bool operator==(const KeyLoadFailure&, const KeyLoadFailure&) = default;
};

// The outcome of a background key registration, for its log line.
struct RegistrationReport {
  struct Bound {};
  struct NotBound {};
  struct Failed {
    std::string code;
  };
  std::variant<Bound, NotBound, Failed> value;
};

struct UserConfirmationSettings {
  EnvironmentIndex environment = EnvironmentIndex::prod;
  std::shared_ptr<const UserConfirmationKeyPort> port;
  std::shared_ptr<const NamedSecretStore> secrets;
  KeyEventSink events;
  // What the system shows when it asks the user to approve a signature.
  std::string reason_text;
};

class UserConfirmationState final : public LoginConfirmationLink {
 public:
  [[nodiscard]] static std::shared_ptr<UserConfirmationState> open(UserConfirmationSettings settings);

  // The stored key; none when nothing usable is stored (also a key owed for
  // removal); a failure when the document cannot be read or does not parse.
  [[nodiscard]] Expected<std::optional<UserConfirmationKey>, KeyLoadFailure> load_key() const;
  // Blocking. A new key, stored as the key document (a replaced key is owed
  // for removal). A cached unavailable reason fails at once without the port.
  [[nodiscard]] Expected<UserConfirmationKey, KeyPortError> create_key();
  // Blocking. The signature of the challenge's message, base64url.
  [[nodiscard]] Expected<std::string, KeyPortError> sign_challenge(std::span<const std::uint8_t> representation,
                                                                   std::string_view challenge) const;

  // The backend is known to hold a key for this login session.
  [[nodiscard]] bool key_registered() const;
  void mark_key_registered();

  // Deletes the key (or owes its removal) and clears the registered flag.
  void clear_for_new_login() override;
  void settle_owed_removals() override;
  // One registration event: "user_confirmation_key held_post bound",
  // "... not_bound" or "... failed code=<code>".
  void report_registration(const RegistrationReport& report) const;

  explicit UserConfirmationState(UserConfirmationSettings settings);

 private:
  const UserConfirmationSettings settings_;
  KeyItemStore items_;
  std::mutex create_mutex_;
  mutable std::mutex reason_mutex_;
  std::optional<UnavailableReason> unavailable_;  // guarded by reason_mutex_
  mutable std::mutex flag_mutex_;
  bool registered_ = false;  // guarded by flag_mutex_
};

}  // namespace tavrin::client_protocol
