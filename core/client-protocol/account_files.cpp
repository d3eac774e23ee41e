#include "core/client-protocol/account_files.h"

#include "core/account-folder-name/account_folder_name.h"
#include "core/client-protocol/store_files.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol::client_runtime {

runtime::Async<AccountFiles> AccountFiles::open(std::filesystem::path client_folder, std::string account_id,
                                                std::function<void(std::string)> folder_observer) {
  AccountFiles out;
  std::optional<std::filesystem::path> records_path;
  std::optional<std::filesystem::path> values_path;
  if (auto name = account_folder_name::folder_name(account_id)) {
    const std::filesystem::path folder = client_folder / "accounts" / *name;
    const std::filesystem::path cache = folder / "cache";
    auto job = [cache] { return storage::create_folders(cache).has_value(); };
    const auto created = co_await runtime::run_blocking(std::move(job));
    if (created.value_or(false) && folder_observer) folder_observer(cache.string());
    out.folder = folder;
    records_path = folder / "records.json";
    values_path = cache / "values.json";
  }
  auto records = co_await storage::KeyedValues::open(records_path);
  out.records = std::make_shared<storage::KeyedValues>(std::move(records));
  auto values = co_await storage::KeyedValues::open(values_path);
  out.values = std::make_shared<storage::KeyedValues>(std::move(values));
  co_return out;
}

}  // namespace tavrin::client_protocol::client_runtime
