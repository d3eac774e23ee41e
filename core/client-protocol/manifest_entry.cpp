#include "core/client-protocol/manifest_entry.h"

#include <algorithm>

namespace tavrin::client_protocol::manifest {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

Expected<ManifestEntry, ManifestEntryFault> malformed() { return tl::unexpected(ManifestEntryFault::malformed); }

Expected<ManifestEntry, ManifestEntryFault> read_file(const json::JsonObject& entry) {
  if (entry.size() != 6) return malformed();
  File file;
  const json::JsonValue* source = entry.get("source");
  const auto source_text = source == nullptr ? std::nullopt : source->as_str();
  if (source_text == std::optional<std::string_view>("carried")) {
    file.carried = true;
  } else if (source_text != std::optional<std::string_view>("kept")) {
    return malformed();
  }
  const json::JsonValue* executable = entry.get("executable");
  const auto flag = executable == nullptr ? std::nullopt : executable->as_bool();
  if (!flag) return malformed();
  file.executable = *flag;
  // A non-negative integer below 2^64 written in integer form: "1.0" and
  // "1e3" refuse like fractions do.
  const json::JsonValue* size = entry.get("size");
  const auto number = size == nullptr ? std::nullopt : size->as_number();
  if (!number || !size->has_integer_text() || *number < 0 || *number >= 18446744073709551616.0) {
    return malformed();
  }
  file.size = static_cast<std::uint64_t>(*number);
  const json::JsonValue* digest = entry.get("sha256");
  const auto hex = digest == nullptr ? std::nullopt : digest->as_str();
  if (!hex || hex->size() != 64) return malformed();
  for (std::size_t i = 0; i < 32; ++i) {
    const int high = hex_digit((*hex)[2 * i]);
    const int low = hex_digit((*hex)[2 * i + 1]);
    if (high < 0 || low < 0) return malformed();
    file.sha256[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return ManifestEntry{std::move(file)};
}

}  // namespace

Expected<ManifestEntry, ManifestEntryFault> ManifestEntry::from_json(const json::JsonObject& entry,
                                                                     std::string_view path) {
  const json::JsonValue* kind = entry.get("kind");
  const auto kind_text = kind == nullptr ? std::nullopt : kind->as_str();
  if (!kind_text) return malformed();
  if (*kind_text == "directory") {
    if (entry.size() != 2) return malformed();
    return ManifestEntry{Directory{}};
  }
  if (*kind_text == "symlink") {
    const json::JsonValue* target = entry.get("target");
    const auto target_text = target == nullptr ? std::nullopt : target->as_str();
    if (entry.size() != 3 || !target_text) return malformed();
    const auto depth = static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
    if (!link_target_is_contained(*target_text, depth)) return tl::unexpected(ManifestEntryFault::link_escapes);
    return ManifestEntry{Link{std::string(*target_text)}};
  }
  if (*kind_text == "file") return read_file(entry);
  return malformed();
}

bool is_valid_file_name(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool link_target_is_contained(std::string_view target, std::size_t depth) {
  if (target.empty() || target.size() > 1024) return false;
  std::size_t ups = 0;
  bool leading = true;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = target.find('/', start);
    const std::string_view component =
        target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (leading && component == "..") {
      ++ups;
    } else {
      leading = false;
      if (!is_valid_file_name(component)) return false;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return ups <= depth;
}

}  // namespace tavrin::client_protocol::manifest
