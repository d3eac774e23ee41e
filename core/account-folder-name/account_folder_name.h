#pragma once

// The name of an account's folder: the account id encoded as lower-case
// base32 (RFC 4648 alphabet in lower case, no padding), so that ids that
// differ only in letter case get different names on any file system. Ids
// outside A-Z, a-z, 0-9, "_" and "-" (and the empty id) get no name.
//
// Pure function; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::account_folder_name {

[[nodiscard]] std::optional<std::string> folder_name(std::string_view account_id);

}  // namespace tavrin::account_folder_name
