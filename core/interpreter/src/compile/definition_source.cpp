#include "core/interpreter/src/compile/definition_source.h"

#include "core/base/panic.h"

namespace tavrin::interpreter::compile {

using json::JsonValue;

std::set<std::string> DefinitionSource::screen_names() const {
  std::set<std::string> names;
  for (const auto& [name, value] : screens_) names.insert(name);
  return names;
}

const JsonValue* DefinitionSource::screen_document(std::string_view name) const {
  auto found = screens_.find(name);
  return found == screens_.end() ? nullptr : &found->second;
}

std::shared_ptr<const DefinitionSource> component_source(expansion::ComponentTable components,
                                                        std::vector<std::string> names) {
  auto source = std::make_shared<DefinitionSource>();
  source->components_ = std::move(components);
  source->component_names_ = std::move(names);
  return source;
}

Expected<std::shared_ptr<const DefinitionSource>, std::string> build_source(const ChunkSet& chunks,
                                                                           VocabularyIdentity identity,
                                                                           std::string vocabulary_text) {
  auto source = std::make_shared<DefinitionSource>();
  source->account_tier_ = chunks.manifest->tier == bundle::Tier::Account;
  source->identity_ = std::move(identity);
  source->vocabulary_text_ = std::move(vocabulary_text);
  source->manifest_ = chunks.manifest;

  const auto add_component = [&](const std::string& chunk_id, const std::string& name,
                                 const JsonValue& value) -> Expected<void, std::string> {
    auto declaration = expansion::compile_declaration(value);
    if (!declaration) {
      return tl::unexpected("chunk " + chunk_id + ": " +
                            chunk::ChunkError{chunk::ChunkError::Kind::ComponentSchema, name, declaration.error()}.describe());
    }
    if (!source->components_.find(name).value()) source->component_names_.push_back(name);
    source->components_.insert(name, std::move(*declaration));
    return {};
  };

  for (const auto& entry : chunks.manifest->chunks) {
    auto bytes = chunks.chunks.find(entry.hash);
    if (bytes == chunks.chunks.end()) {
      base::panic("a chunk set holds the bytes of every chunk its manifest names");
    }
    auto document = chunk::read_document(*bytes->second);
    if (!document) return tl::unexpected("chunk " + entry.id + ": " + document.error().describe());
    for (const auto& [key, text] : document->strings) source->strings_[key] = text;

    const std::string_view id = entry.id;
    if (id.starts_with("screen:")) {
      const std::string name(id.substr(7));
      const JsonValue* screen = document->screens.get(name);
      if (!screen) return tl::unexpected("chunk " + entry.id + ": screen " + name + " is not in the chunk");
      source->screens_.insert_or_assign(name, *screen);
    } else if (id.starts_with("component:")) {
      const std::string name(id.substr(10));
      const JsonValue* component = document->components.get(name);
      if (!component) return tl::unexpected("chunk " + entry.id + ": component " + name + " is not in the chunk");
      if (auto added = add_component(entry.id, name, *component); !added) return tl::unexpected(added.error());
    } else if (id == "components:public" || id == "components:account") {
      for (const auto& [name, value] : *document->components.as_object()) {
        if (auto added = add_component(entry.id, name, value); !added) return tl::unexpected(added.error());
      }
    } else {
      for (const auto& [name, screen] : *document->screens.as_object()) source->screens_.insert_or_assign(name, screen);
      for (const auto& [name, value] : *document->components.as_object()) {
        if (auto added = add_component(entry.id, name, value); !added) return tl::unexpected(added.error());
      }
      // TODO: "navigation" and "stage_objects" pass through the definition
      // expander (message and transition markers) once it is built.
      if (auto merged = chunk::merge_sections(source->record_, entry.id, document->sections, {}); !merged) {
        return tl::unexpected(merged.error());
      }
    }
  }
  return std::shared_ptr<const DefinitionSource>(std::move(source));
}

}  // namespace tavrin::interpreter::compile
