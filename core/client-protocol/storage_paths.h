#pragma once

// Where the client's keyed-value files lie under the application's data
// folder: the client folder "client-protocol", its "device.json", and each
// account's folder "accounts/<account folder name>". Plain path joins.

#include <filesystem>
#include <string_view>

namespace tavrin::client_protocol::storage::paths {

[[nodiscard]] inline std::filesystem::path client_folder(const std::filesystem::path& data_folder) {
  return data_folder / "client-protocol";
}

[[nodiscard]] inline std::filesystem::path device_values_file(const std::filesystem::path& client_folder) {
  return client_folder / "device.json";
}

// The folder of one account, given its account folder name
// (`account_folder_name::folder_name` of the account id).
[[nodiscard]] inline std::filesystem::path account_folder(const std::filesystem::path& client_folder,
                                                          std::string_view folder_name) {
  return client_folder / "accounts" / std::filesystem::path(folder_name);
}

}  // namespace tavrin::client_protocol::storage::paths
