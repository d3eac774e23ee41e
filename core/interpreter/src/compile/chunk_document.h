#pragma once

// One chunk of a UI bundle as a definition document: its string table, its
// screens, its components and its other top-level sections, and the merge of
// those sections into one combined definition object. Pure; any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/expansion/component_declaration.h"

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

namespace tavrin::interpreter::chunk {

// A failure of one chunk: "chunk {id}: {text}".
struct ChunkFailure {
  std::string chunk_id;
  std::string text;
  [[nodiscard]] std::string describe() const { return "chunk " + chunk_id + ": " + text; }
};

// The kernel's handle on one chunk: read once on first use; its components
// are compiled once each, on their first use. Any thread (a lock guards the
// lazy parts).
class LazyChunk {
 public:
  using Declaration = std::shared_ptr<const expansion::ComponentDeclaration>;
  template <class T>
  using Lazy = Expected<std::optional<T>, std::shared_ptr<const ChunkFailure>>;

  LazyChunk(std::string id, std::shared_ptr<const std::string> text, SectionExpander expand = {})
      : id_(std::move(id)), text_(std::move(text)), expand_(std::move(expand)) {}

  [[nodiscard]] std::shared_ptr<const ChunkFailure> failure();
  // A section of the chunk after expansion; none when the chunk has no such member.
  [[nodiscard]] Lazy<json::JsonValue> section(std::string_view name);
  // A component of the chunk, compiled; none when the chunk has no such component.
  [[nodiscard]] Lazy<Declaration> entry(std::string_view name);

 private:
  void load_locked();
  [[nodiscard]] std::shared_ptr<const ChunkFailure> failed(std::string text) const {
    return std::make_shared<const ChunkFailure>(ChunkFailure{id_, std::move(text)});
  }

  std::string id_;
  std::shared_ptr<const std::string> text_;
  SectionExpander expand_;
  std::mutex mutex_;
  bool loaded_ = false;
  std::optional<Expected<ChunkDocument, ChunkError>> document_;
  std::map<std::string, Expected<Declaration, std::shared_ptr<const ChunkFailure>>, std::less<>> entries_;
};

}  // namespace tavrin::interpreter::chunk
