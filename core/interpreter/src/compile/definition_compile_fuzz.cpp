// Compiles any bytes as one bundle tier: a JSON object is read as a single
// definition chunk (design sections, navigation, messages, screens and
// components) and compiled whole against the desktop vocabulary; every input
// gives a compiled program or one fault text, never a crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/json_text.h"
#include "core/base/panic.h"
#include "core/interpreter/src/compile/loaded_definition.h"
#include "core/interpreter/src/compile/message_refs.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::interpreter;
  static const auto vocabulary = *vocabulary::parse_document(vocabulary::desktop_vocabulary_text());
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto value = tavrin::json::parse(text);
  if (!value) return 0;
  const tavrin::json::JsonValue empty;
  const auto section = [&](std::string_view name) {
    const tavrin::json::JsonValue* member = value->get(name);
    return member != nullptr ? *member : empty;
  };
  auto design = definitions::read_design_sections(section("tokens"), section("styles"), section("motion"), *vocabulary);
  if (!design) TAVRIN_CHECK(!design.error().empty());
  const definitions::MessageContext messages{{value->as_object()}, "fuzz"};
  (void)definitions::resolve_messages(*value, messages);

  // The same object as the only chunk of a public tier; its screens are
  // named by "screen:" chunks so that they compile too.
  auto manifest = std::make_shared<bundle::ChunkManifest>();
  manifest->tier = bundle::Tier::Public;
  compile::ChunkSet chunks;
  manifest->chunks.push_back({"definition", vocabulary::identity_digest(text), {}});
  chunks.chunks.emplace(vocabulary::identity_digest(text), std::make_shared<const std::string>(text));
  if (const tavrin::json::JsonValue* screens = value->get("screens"); screens != nullptr && screens->is_object()) {
    for (const auto& member : *screens->as_object()) manifest->chunks.push_back({"screen:" + member.key, vocabulary::identity_digest(text), {}});
  }
  chunks.manifest = std::move(manifest);
  auto compiled = compile::compile_chunk_set(chunks, compile::VocabularyIdentity{}, vocabulary, {});
  if (!compiled) TAVRIN_CHECK(!compiled.error().empty());
  return 0;
}
