#pragma once

// Where a signed-in account's files live: its folder under the client
// folder's "accounts" (named by the account id's lower-case base32), the
// records store "records.json" in it, and the values store "values.json" in
// its "cache" folder. An account id that names no folder runs with stores
// kept in memory only.
//
// Runs on the core's runtime; the folder work and the loads use its blocking
// pool, one after another.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/client-protocol/keyed_values.h"
#include "core/runtime/async.h"

namespace tavrin::client_protocol::client_runtime {

struct AccountFiles {
  // The account folder; none when the id names no folder.
  std::optional<std::filesystem::path> folder;
  std::shared_ptr<storage::KeyedValues> records;
  std::shared_ptr<storage::KeyedValues> values;

  // Creates the cache folder (and its parents), tells `folder_observer` its
  // path when that succeeded (also when it existed), then opens the records
  // store and then the values store. Never fails: a folder that cannot be
  // made is left to the stores' first saves.
  [[nodiscard]] static runtime::Async<AccountFiles> open(std::filesystem::path client_folder, std::string account_id,
                                                         std::function<void(std::string)> folder_observer);
};

}  // namespace tavrin::client_protocol::client_runtime
