#pragma once

// `Section`: the vocabulary reader's view of one JSON object with its dotted
// path, the field readers over it and the one fault form of the document:
// "<path>.<key>: <message>" ("<key>: <message>" under the root).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/vocabulary/kinds.h"
#include "core/interpreter/src/vocabulary/ordered_map.h"

namespace tavrin::interpreter::vocabulary {

using json::JsonObject;
using json::JsonValue;

// A vocabulary fault: the whole text, path included.
using Fault = std::string;
template <class T>
using Read = Expected<T, Fault>;

class Section {
 public:
  // The document root: an empty path.
  explicit Section(const JsonObject& object) : object_(&object) {}
  Section(std::string path, const JsonObject& object) : path_(std::move(path)), object_(&object) {}

  [[nodiscard]] const std::string& path() const noexcept { return path_; }
  [[nodiscard]] const JsonObject& object() const noexcept { return *object_; }

  // The path of the member `key` of this section.
  [[nodiscard]] std::string path_of(std::string_view key) const;
  // "<path>.<key>: <message>".
  [[nodiscard]] tl::unexpected<Fault> error(std::string_view key, std::string_view message) const;

  // The raw member, or none.
  [[nodiscard]] const JsonValue* get(std::string_view key) const { return object_->get(key); }
  // The member as a child section: "expected an object" when missing or not an object.
  [[nodiscard]] Read<Section> section(std::string_view key) const;
  // A child section over a value already in hand (or none).
  [[nodiscard]] Read<Section> child(std::string_view key, const JsonValue* value) const;
  // A required text: "expected a string".
  [[nodiscard]] Read<std::string> string(std::string_view key) const;
  // Absent gives none; present and not text: "expected a string".
  [[nodiscard]] Read<std::optional<std::string>> optional_string(std::string_view key) const;
  // Absent gives none; present and not a list of texts: "expected a string list".
  [[nodiscard]] Read<std::optional<std::vector<std::string>>> string_list(std::string_view key) const;
  // Missing or not a list of texts: "expected a string list".
  [[nodiscard]] Read<std::vector<std::string>> required_string_list(std::string_view key) const;
  // Absent gives false; not a bool: "expected a bool".
  [[nodiscard]] Read<bool> flag(std::string_view key) const;

 private:
  std::string path_;
  const JsonObject* object_;
};

// True when every byte of the name is below 0x80.
[[nodiscard]] bool is_ascii(std::string_view name) noexcept;

// "values" of a kinded entry: an ordered set of ASCII names, present exactly
// when the entry is of the enum kind, and then not empty.
[[nodiscard]] Read<std::optional<OrderedSet>> read_values(const Section& entry, bool is_enum);
// "requires_type": only with the local_name kind, naming a local type.
[[nodiscard]] Read<std::optional<LocalType>> read_requires_type(const Section& entry, bool is_local_name);
// An optional platforms list at `key`: non-empty, each member "desktop", "ios"
// or "android", none twice. Checked and dropped.
[[nodiscard]] Read<void> read_platforms(const Section& section, std::string_view key);

// The kind readers: the required text "kind", one of the table's names, else
// "kind '<name>' has no value interpretation" at "<path>.kind".
[[nodiscard]] Read<PropKind> read_prop_kind(const Section& entry);
[[nodiscard]] Read<StyleKind> read_style_kind(const Section& entry);
[[nodiscard]] Read<SystemParamKind> read_system_param_kind(const Section& entry);
[[nodiscard]] Read<ActionParamKind> read_action_param_kind(const Section& entry);

}  // namespace tavrin::interpreter::vocabulary
