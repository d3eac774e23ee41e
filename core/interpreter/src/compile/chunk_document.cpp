#include "core/interpreter/src/compile/chunk_document.h"

#include "core/base/json_text.h"

namespace tavrin::interpreter::chunk {

using json::JsonObject;
using json::JsonValue;

std::string ChunkError::describe() const {
  switch (kind) {
    case Kind::NotJson: return "not a JSON object: " + subject;
    case Kind::NotObject: return "not a JSON object";
    case Kind::MemberNotObject: return subject + " must be an object";
    case Kind::BadString: return "chunk strings " + subject + ": " + detail + " is not a string";
    case Kind::StringEnvelope: return "chunk strings " + subject + ": envelope mismatch";
    case Kind::ComponentSchema: return "component " + subject + " schema mismatch: " + detail;
  }
  return {};
}

Expected<ChunkDocument, ChunkError> read_document(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return tl::unexpected(ChunkError{ChunkError::Kind::NotJson, parsed.error().message, {}});
  const JsonObject* root = parsed->as_object();
  if (!root) return tl::unexpected(ChunkError{ChunkError::Kind::NotObject, {}, {}});

  ChunkDocument document;
  document.screens = JsonValue::from_object({});
  document.components = JsonValue::from_object({});
  for (const auto& [key, value] : *root) {
    if (key == "strings") {
      const JsonObject* strings = value.as_object();
      if (!strings) continue;
      for (const auto& [name, item] : *strings) {
        auto item_text = item.as_str();
        if (!item_text) return tl::unexpected(ChunkError{ChunkError::Kind::BadString, name, json::to_text(item)});
        document.strings.emplace_back(name, std::string(*item_text));
      }
    } else if (key == "screens" || key == "components") {
      if (!value.is_object()) return tl::unexpected(ChunkError{ChunkError::Kind::MemberNotObject, key, {}});
      (key == "screens" ? document.screens : document.components) = value;
    } else {
      document.sections.push_back(json::JsonMember{key, value});
    }
  }
  document.text = std::string(text);
  return document;
}

Expected<void, std::string> merge_member(JsonObject& object, std::string_view name, const JsonValue& value) {
  const JsonValue* existing = object.get(name);
  if (!existing) {
    object.insert(std::string(name), value);
    return {};
  }
  if (!existing->is_object() || !value.is_object()) return tl::unexpected(std::string(name));
  JsonObject merged = *existing->as_object();
  for (const auto& [key, member] : *value.as_object()) {
    auto below = merge_member(merged, key, member);
    if (!below) return tl::unexpected(std::string(name) + "." + below.error());
  }
  object.insert(std::string(name), JsonValue::from_object(std::move(merged)));
  return {};
}

Expected<void, std::string> merge_sections(JsonObject& combined, std::string_view chunk_id,
                                           const std::vector<json::JsonMember>& sections,
                                           const SectionExpander& expand) {
  for (const auto& [name, value] : sections) {
    JsonValue merged = value;
    if ((name == "navigation" || name == "stage_objects") && expand) {
      auto expanded = expand(value);
      if (!expanded) return tl::unexpected("chunk " + std::string(chunk_id) + ": " + expanded.error());
      merged = std::move(*expanded);
    }
    if (auto done = merge_member(combined, name, merged); !done) {
      return tl::unexpected("chunks disagree at " + done.error());
    }
  }
  return {};
}

}  // namespace tavrin::interpreter::chunk

namespace tavrin::interpreter::chunk {

void LazyChunk::load_locked() {
  if (loaded_) return;
  loaded_ = true;
  document_ = read_document(*text_);
}

std::shared_ptr<const ChunkFailure> LazyChunk::failure() {
  std::lock_guard lock(mutex_);
  load_locked();
  return *document_ ? nullptr : failed(document_->error().describe());
}

LazyChunk::Lazy<JsonValue> LazyChunk::section(std::string_view name) {
  std::lock_guard lock(mutex_);
  load_locked();
  if (!*document_) return tl::unexpected(failed(document_->error().describe()));
  for (const auto& [key, value] : (*document_)->sections) {
    if (key != name) continue;
    if (!expand_) return std::optional<JsonValue>(value);
    auto expanded = expand_(value);
    if (!expanded) return tl::unexpected(failed(expanded.error()));
    return std::optional<JsonValue>(std::move(*expanded));
  }
  return std::optional<JsonValue>();
}

LazyChunk::Lazy<LazyChunk::Declaration> LazyChunk::entry(std::string_view name) {
  std::lock_guard lock(mutex_);
  load_locked();
  if (!*document_) return tl::unexpected(failed(document_->error().describe()));
  if (auto made = entries_.find(name); made != entries_.end()) {
    if (!made->second) return tl::unexpected(made->second.error());
    return std::optional<Declaration>(*made->second);
  }
  const JsonValue* value = (*document_)->components.get(name);
  if (!value) return std::optional<Declaration>();
  Expected<Declaration, std::shared_ptr<const ChunkFailure>> outcome = tl::unexpected(std::shared_ptr<const ChunkFailure>());
  JsonValue expanded = *value;
  bool expanded_ok = true;
  if (expand_) {
    auto result = expand_(*value);
    if (!result) {
      outcome = tl::unexpected(failed(result.error()));
      expanded_ok = false;
    } else {
      expanded = std::move(*result);
    }
  }
  if (expanded_ok) {
    auto declaration = expansion::compile_declaration(expanded);
    if (declaration) {
      outcome = std::move(*declaration);
    } else {
      outcome = tl::unexpected(failed(ChunkError{ChunkError::Kind::ComponentSchema, std::string(name), declaration.error()}.describe()));
    }
  }
  auto stored = entries_.emplace(std::string(name), std::move(outcome)).first;
  if (!stored->second) return tl::unexpected(stored->second.error());
  return std::optional<Declaration>(*stored->second);
}

}  // namespace tavrin::interpreter::chunk
