#pragma once

// Helpers several client components share: a JSON object read from a text
// with a readable failure, and a file's modification time set to now.
//
// Any thread; `touch_file_blocking` may wait on the file system.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/expected.h"
#include "core/base/json_value.h"

namespace tavrin::client_protocol {

// The object of a JSON text; a parse failure gives `kind` and the parser's
// message, any other value `kind` and "not an object".
[[nodiscard]] Expected<json::JsonValue> json_object_of_text(std::string_view text, std::string kind);

// Sets an existing file's modification time to the current time, leaving its
// other times; creates nothing, and never waits for a reader of a FIFO. The
// failure is the errno value. Blocking.
[[nodiscard]] Expected<void, int> touch_file_blocking(const std::filesystem::path& path);

}  // namespace tavrin::client_protocol
