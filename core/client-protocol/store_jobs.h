#pragma once

// The blocking jobs of the client's stores: account cache folders, the
// pending-telemetry folder, link-preview image files, picture folders and the
// device identity. Each job runs once on the blocking pool (`run_blocking`),
// owns what it is given, and turns every failure into its value or its
// neutral result (nothing, false, an empty list); no job logs.
//
// Removal never follows a symbolic link (see store_files.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/stop_flag.h"
#include "core/client-protocol/store_files.h"
#include "core/runtime/oneshot.h"

namespace tavrin::client_protocol::storage {

// Link-preview images are kept within this many bytes.
inline constexpr std::uint64_t kImageFolderBudget = 67'108'864;

// The file's path and its owner's tag, handed back on success.
struct TaggedPath {
  std::filesystem::path path;
  std::uint64_t tag = 0;
};

// Sets the last-write time of an existing file to now (never creates one).
[[nodiscard]] std::optional<TaggedPath> touch_file(std::filesystem::path path, std::uint64_t tag);

// Writes the bytes atomically (suffix ".part"), then, whatever that gave,
// trims the image folder to `kImageFolderBudget`.
[[nodiscard]] std::optional<TaggedPath> store_file_and_trim(std::filesystem::path path, std::uint64_t tag,
                                                            std::span<const std::uint8_t> bytes,
                                                            const std::filesystem::path& folder);

// Removes the folder with everything in it; a missing folder counts as removed.
[[nodiscard]] IoResult<void> remove_tree(const std::filesystem::path& path);

// Creates the folder with its parents and tells the observer its path text
// (invalid UTF-8 replaced); on failure the observer hears nothing.
[[nodiscard]] IoResult<void> create_folder_and_report(const std::filesystem::path& path,
                                                      const std::function<void(std::string)>& observer);

// Removes the "cache" folder of every account folder in `accounts` except the
// one named `current` (byte for byte). An entry that is a link or a plain
// file has no cache folder of its own: it is left alone. Failures are dropped
// and the walk goes on.
void prune_other_account_caches(const std::filesystem::path& accounts, const std::optional<std::string>& current);

// Removes every plain file and link directly in the folder; sub-folders stay.
void empty_folder(const std::filesystem::path& path);

// `write_atomically` with the suffix ".tmp"; true when written.
[[nodiscard]] bool write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The write job of a keyed-value file: `write_atomically` with ".tmp".
[[nodiscard]] IoResult<void> keyed_values_write_job(const std::filesystem::path& path, std::string content);

struct PendingReport {
  std::string name;
  std::string bytes;
  friend bool operator==(const PendingReport&, const PendingReport&) = default;
};

// The queued telemetry reports of the folder, oldest first (last-write time,
// then name, shorter first on a common prefix). A regular file whose name is
// valid UTF-8, at least 5 bytes long and ends with ".json" is a report; any
// other entry that is not a folder is removed, and so is a report that cannot
// be read. Sub-folders stay.
[[nodiscard]] std::vector<PendingReport> list_pending_reports(const std::filesystem::path& folder);

// A store of named value texts as the device identity job sees it.
class KeyedValueStore {
 public:
  virtual ~KeyedValueStore() = default;
  [[nodiscard]] virtual Expected<std::optional<std::string>> get(std::string_view key) = 0;
  [[nodiscard]] virtual Expected<void> set(std::string_view key, std::string value) = 0;
};

inline constexpr std::string_view kDeviceIdKey = "client-protocol.device_id";

// The stored device id when "client-protocol.device_id" holds {"device_id":
// <a UUID text>}; otherwise stores {"device_id": fresh} and gives `fresh`.
// Failures of the store are returned.
[[nodiscard]] Expected<std::string> load_or_store_device_id(KeyedValueStore& values, std::string fresh);

// Stops the flag (when given), then removes the folder (when given); here a
// missing folder is a failure like any other.
[[nodiscard]] std::optional<IoResult<void>> stop_and_remove_tree(std::optional<StopFlag> flag,
                                                                 std::optional<std::filesystem::path> path);

// Blocks until the one reply arrives (false) or every sender went (true).
template <class T>
[[nodiscard]] bool wait_for_store_reply(runtime::OneshotReceiver<T> reply) {
  return !reply.blocking_recv().has_value();
}

}  // namespace tavrin::client_protocol::storage
