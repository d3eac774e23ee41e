#pragma once

// One entry of an update package's manifest: a directory, a file (carried in
// the package or kept from the installed tree, with its size and SHA-256) or
// a symbolic link whose target must stay inside the application tree. The
// entry's key set is exact. Also the two path rules that the entry reader and
// the manifest reader share: a single file name, and a link target.
//
// Readers of outside bytes: they fail only by value. Pure; any thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/expected.h"
#include "core/base/json_value.h"

namespace tavrin::client_protocol::manifest {

struct Directory {
  friend bool operator==(const Directory&, const Directory&) = default;
};
struct File {
  bool carried = false;  // "carried", else "kept"
  bool executable = false;
  std::uint64_t size = 0;
  std::array<std::uint8_t, 32> sha256{};
  friend bool operator==(const File&, const File&) = default;
};
struct Link {
  std::string target;
  friend bool operator==(const Link&, const Link&) = default;
};

// 0 the entry is none of the three forms; 5 a well-formed link whose target
// leaves the application tree. The manifest reader uses 1 to 4 for faults of
// its own.
enum class ManifestEntryFault : std::uint8_t { malformed = 0, link_escapes = 5 };

struct ManifestEntry {
  std::variant<Directory, File, Link> value;

  // The entry's object and its path (already read and checked by the
  // manifest reader; its "/" count is a link's depth).
  [[nodiscard]] static Expected<ManifestEntry, ManifestEntryFault> from_json(const json::JsonObject& entry,
                                                                             std::string_view path);
  friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

// 1 to 255 bytes, not "." or "..", no "/" and no NUL.
[[nodiscard]] bool is_valid_file_name(std::string_view name);

// 1 to 1024 bytes; leading ".." components no more than `depth`; every later
// component a valid file name.
[[nodiscard]] bool link_target_is_contained(std::string_view target, std::size_t depth);

}  // namespace tavrin::client_protocol::manifest
