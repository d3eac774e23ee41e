// Compiles any bytes as a definition tree against the desktop vocabulary: a
// text that reads as JSON compiles into a node or gives one fault text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/json_text.h"
#include "core/base/panic.h"
#include "core/interpreter/src/compile/compiler/compile.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::interpreter;
  static const auto vocabulary = *vocabulary::parse_document(vocabulary::desktop_vocabulary_text());
  auto value = tavrin::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  compile::CompileContext context;
  context.vocabulary = vocabulary;
  compile::CompileScope scope;
  auto compiled = compile::node::compile(context, *value, scope, compile::NodeKind::Plain);
  if (!compiled) TAVRIN_CHECK(!compiled.error().empty());
  auto root = compile::overlay::compile_root(context, "menu", *value, scope);
  if (!root) TAVRIN_CHECK(!root.error().empty());
  TAVRIN_CHECK(context.clock_place == compile::ClockMode::Reactive && !context.reads.active());
  compile::OrderedSet names;
  compile::walk::collect_anchor_names(*vocabulary, *value, names);
  compile::walk::count_destinations(*vocabulary, *value, names);
  return 0;
}
