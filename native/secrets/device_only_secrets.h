#pragma once

// Device-only secrets: small named byte values that never leave this device
// and open only for the current user (the login session, sign-in requests,
// consents, seed and mirror keys). The port reads, writes and removes a value
// by its name (UTF-8 text). Two stores stand behind it:
//  - the session's Secret Service, when a keyring answers with an unlocked
//    default collection: one item per secret, its attributes the secrets
//    folder and the name's hexadecimal form;
//  - otherwise sealed files: one file per secret in the folder
//    "device-only-secrets" of the app data folder, named by the lower-case
//    hexadecimal form of the name's UTF-8 bytes and holding the value sealed
//    with AES-256-GCM under a key kept in the 0600 file
//    "device-only-secrets-key" beside that folder.
// Values are never written in the clear and never logged.
//
// Any thread may call the port; each call runs on the calling thread and may
// block on the disk or the session bus (each bus call at most 25 seconds).
//
// A failure's `code` is its step: "length", "key", "protect", "folder",
// "write", "delete", "read" or "unprotect"; its message starts with the
// failure text "<step>:<code>" (the code a signed decimal: the OS error
// number, 13 for bytes that are not a sealed value, 0 for a length, -1 when
// the failure carries no number), then says what failed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/expected.h"
#include "native/secrets/secret_bytes.h"

namespace tavrin::secrets {

// The longest value (and name) either store takes; longer ones fail at the
// step "length" with the code 0. It keeps every length within OpenSSL's int.
inline constexpr std::size_t kMaxSecretLength = std::size_t{1} << 30;

enum class StoreKind : std::uint8_t { secret_service, sealed_file };

// The port of the OS ports record's device-only secrets slot.
class DeviceOnlySecretsPort {
 public:
  virtual ~DeviceOnlySecretsPort() = default;

  // The value, or none when nothing is stored under the name (also when the
  // store's folder does not exist). Failing to open a stored value logs
  // "device_only_secrets unsealing_failed {detail}" under "native".
  [[nodiscard]] virtual Expected<std::optional<SecretBytes>> read(std::string_view name) const = 0;

  // Stores the value under the name, replacing any earlier one. The value is
  // wiped whatever the outcome. Two writes of one name race at the final step
  // and the last one wins.
  [[nodiscard]] virtual Expected<void> write(std::string_view name, SecretBytes value) const = 0;

  // Removes the named value; a value that does not exist counts as removed.
  [[nodiscard]] virtual Expected<void> remove(std::string_view name) const = 0;

  [[nodiscard]] virtual StoreKind kind() const = 0;
};

// The never-failing reading face of the port: a failure is logged as
// "device_only_secrets read_failed {failure text}" under "native" and
// answers none.
class DeviceOnlySecretsReader {
 public:
  explicit DeviceOnlySecretsReader(std::shared_ptr<const DeviceOnlySecretsPort> port) : port_(std::move(port)) {}
  [[nodiscard]] std::optional<SecretBytes> read(std::string_view name) const;

 private:
  std::shared_ptr<const DeviceOnlySecretsPort> port_;
};

// Where the stores keep their parts, inside the app data folder.
struct SecretsPlaces {
  std::string secrets_folder;  // <app data>/device-only-secrets
  std::string key_file;        // <app data>/device-only-secrets-key
};
[[nodiscard]] SecretsPlaces secrets_places(std::string_view app_data_folder);

// The lower-case hexadecimal form of the name's bytes: "ab" is "6162".
[[nodiscard]] std::string secret_file_name(std::string_view name);

// How long opening the port waits for the Secret Service to answer. It runs
// inside the native host start, on the drawing thread, so it takes the
// boundary's stop budget rather than the bus's 25 seconds.
inline constexpr std::chrono::milliseconds kConnectLimit{5000};
// How long one Secret Service call of the port may take: the bus's own
// default method call limit.
inline constexpr std::chrono::milliseconds kCallLimit{25000};

// Opens the port for the app data folder: the Secret Service when a keyring
// answers with an unlocked default collection, else the sealed files. Never
// fails; logs "device_only_secrets store=secret_service" or
// "device_only_secrets store=sealed_file reason={code}: {why}" under "native".
[[nodiscard]] std::shared_ptr<const DeviceOnlySecretsPort> open_device_only_secrets(std::string_view app_data_folder);

// The failure record of a step: code `step`, message "<step>:<code> <detail>".
[[nodiscard]] Failure step_failure(std::string_view step, std::int64_t code, std::string_view detail);

// The failure text "<step>:<code>" at the head of a failure's message.
[[nodiscard]] std::string_view failure_text(const Failure& failure);

}  // namespace tavrin::secrets
