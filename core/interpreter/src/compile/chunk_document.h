#pragma once

// One chunk of a UI bundle as a definition document: its string table, its
// screens, its components and its other top-level sections, and the merge of
// those sections into one combined definition object. Pure; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"

namespace tavrin::interpreter::chunk {

struct ChunkError {
  enum class Kind : std::uint8_t { NotJson, NotObject, MemberNotObject, BadString, StringEnvelope, ComponentSchema };
  Kind kind = Kind::NotJson;
  // NotJson: the parse failure; MemberNotObject: the member; BadString and
  // StringEnvelope: the key; ComponentSchema: the component.
  std::string subject;
  // BadString: the value as JSON text; ComponentSchema: the fault.
  std::string detail;

  [[nodiscard]] std::string describe() const;
  friend bool operator==(const ChunkError&, const ChunkError&) = default;
};

struct ChunkDocument {
  std::vector<std::pair<std::string, std::string>> strings;
  json::JsonValue screens;
  json::JsonValue components;
  // The other top-level members, in document order.
  std::vector<json::JsonMember> sections;
  std::string text;
};

[[nodiscard]] Expected<ChunkDocument, ChunkError> read_document(std::string_view text);

// Merges `value` under `name` into `object`: a new member is appended; two
// objects merge member by member; anything else conflicts. The failure is the
// dotted path of the conflict.
[[nodiscard]] Expected<void, std::string> merge_member(json::JsonObject& object, std::string_view name,
                                                       const json::JsonValue& value);

// Resolves the "$m" and "$t" forms of a section value; a failure text.
using SectionExpander = std::function<Expected<json::JsonValue, std::string>(const json::JsonValue&)>;

// Merges the chunk's sections in order; "navigation" and "stage_objects" go
// through `expand` first. Failures: "chunk {id}: {expansion failure}" or
// "chunks disagree at {path}". Members merged before a failure stay.
[[nodiscard]] Expected<void, std::string> merge_sections(json::JsonObject& combined, std::string_view chunk_id,
                                                         const std::vector<json::JsonMember>& sections,
                                                         const SectionExpander& expand);

}  // namespace tavrin::interpreter::chunk
