// The definition compilers against Boost.JSON parsing the same document:
// - a definition that places every atom of the desktop vocabulary once, each
//   with every required prop (our JSON read and node compile);
// - a generated definition of 1,000 nodes with templates, styles, repeats
//   and actions.
// After the runs it prints each time ratio (ours / peer).

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json/src.hpp>

#include "bench/ratio_reporter.h"
#include "core/base/json_text.h"
#include "core/interpreter/src/compile/compiler/compile.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"

namespace {

using namespace tavrin::interpreter;
using vocabulary::PropKind;

std::shared_ptr<const vocabulary::VocabularyDocument> desktop() {
  static const auto parsed = *vocabulary::parse_document(vocabulary::desktop_vocabulary_text());
  return parsed;
}

// A value every prop of the kind accepts in the bench's context.
std::string sample(const vocabulary::PropDeclaration& prop) {
  switch (prop.kind) {
    case PropKind::Enum: return "\"" + prop.values->names().front() + "\"";
    case PropKind::Bool: return "false";
    case PropKind::FalseOnly: return "false";
    case PropKind::Number: return "1";
    case PropKind::NumberArray: return "[1, 2]";
    case PropKind::OffsetPair: return "[1, 2]";
    case PropKind::Color: case PropKind::ColorOrExpression: case PropKind::ColorOrGradient: return "\"#112233\"";
    case PropKind::ExpressionBool: return "\"params.on == true\"";
    case PropKind::ExpressionNumber: return "\"params.n + 1\"";
    case PropKind::DataRef: return "\"data.items\"";
    case PropKind::Node: return R"({"type": "spacer"})";
    case PropKind::Destinations: return R"({"home": {"type": "spacer"}})";
    case PropKind::LocalName: return "\"draft\"";
    case PropKind::ParamsMap: return R"({"id": "${params.id}"})";
    case PropKind::Runs: return R"([{"text": "Hi ${params.name}", "font_weight": "bold"}])";
    case PropKind::MenuRows: return R"([{"label": "Open", "on_tap": [{"action": "pop"}]}])";
    case PropKind::Segments: return R"([{"value": "a", "label": "A"}])";
    case PropKind::Format: return R"({"kind": "ellipsis"})";
    case PropKind::WritePath: return "\"local.on\"";
    case PropKind::Press: return "\"plain\"";
    case PropKind::ShadowName: return "\"card\"";
    case PropKind::MotionRef: return "\"arrive\"";
    case PropKind::GlyphName:
      return "\"" + desktop()->enum_group(vocabulary::EnumGroupId::Glyph).names().front() + "\"";
    default: return "\"x ${params.label}\"";
  }
}

std::string vocabulary_definition() {
  std::string text = R"({"type": "stack", "props": {"axis": "v"}, "children": [)";
  bool first = true;
  for (const auto& [atom, declaration] : desktop()->atoms) {
    if (atom == "screen" || atom == "system_sheet" || atom == "system_cover") continue;
    text += first ? "" : ", ";
    first = false;
    text += R"({"type": ")" + atom + R"(", "props": {)";
    bool first_prop = true;
    for (const auto& [name, prop] : declaration.props) {
      if (!prop.required || prop.given) continue;
      text += (first_prop ? "\"" : ", \"") + name + "\": " + sample(prop);
      first_prop = false;
    }
    // A QR code draws in a square box.
    text += atom == "qr_code" ? R"(}, "style": {"width": 40, "height": 40}})" : "}}";
  }
  return text + "]}";
}

std::string thousand_nodes() {
  // 1 root + 111 groups of 9 nodes = 1,000 nodes.
  std::string text = R"({"type": "stack", "props": {"axis": "v", "spacing": 8}, "style": {"padding": 16}, "children": [)";
  for (int group = 0; group < 111; ++group) {
    text += group ? ", " : "";
    text += R"({"type": "stack", "props": {"axis": "h"}, "style": {"padding_horizontal": 12, "corner_radius": 8,
      "background": "#F0F0F0", "opacity": "params.dim ? 0.5 : 1"}, "visible": "data.count > )" + std::to_string(group) +
            R"x(", "children": [
      {"type": "text", "props": {"content": "Row ${params.title} ${data.count}"}, "style": {"font_size": 15}},
      {"type": "image", "props": {"asset": "icon_${params.kind}"}, "style": {"width": 24, "height": 24}},
      {"type": "button", "on": {"tap": [{"action": "push_screen", "route": "settings", "params": {"id": "${params.id}"}}]},
       "children": [{"type": "text", "props": {"content": "Open"}}]},
      {"type": "stack", "props": {"axis": "v"}, "repeat": {"source": "data.items", "item_name": "item"},
       "children": [{"type": "text", "props": {"content": "${item.name} (${item_index})"}},
                    {"type": "spacer"}]},
      {"type": "spacer"}]})x";
  }
  return text + "]}";
}

compile::CompileContext make_context() {
  compile::CompileContext context;
  context.vocabulary = desktop();
  static const auto tokens = [] {
    auto made = std::make_shared<compile::DesignTokens>();
    made->shadows.insert("card", std::make_shared<const std::vector<compile::ShadowLayer>>(
                                     std::vector<compile::ShadowLayer>{compile::ShadowLayer{compile::Rgba{}, 8, 0, 2, 0}}));
    return made;
  }();
  static const auto atoms = std::make_shared<const motion::MotionAtoms>(*motion::read_motion_section(*tavrin::json::parse(
      R"({"arrive": {"kind": "appear_offset", "scalars": {"offset": 8},
                     "curves": {"main": {"type": "ease", "kind": "out", "duration": 0.2}}}})")));
  context.tokens = tokens;
  context.motion_atoms = atoms;
  context.clock_place = compile::ClockMode::Reactive;
  return context;
}

compile::CompileScope make_scope() {
  compile::CompileScope scope;
  auto owner = std::make_shared<compile::DefinitionOwner>();
  owner->destinations.insert("home");
  owner->routes.insert("settings");
  scope.owner = owner;
  return scope;
}

void compile_text(benchmark::State& state, const std::string& text) {
  const compile::CompileScope scope = make_scope();
  for (auto _ : state) {
    compile::CompileContext context = make_context();
    auto value = tavrin::json::parse(text);
    auto compiled = compile::node::compile(context, *value, scope, compile::NodeKind::Plain);
    if (!compiled) {
      state.SkipWithError(compiled.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(compiled);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void boost_parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    boost::system::error_code error;
    boost::json::value value = boost::json::parse(text, error);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void vocabulary_definition_compile(benchmark::State& state) { compile_text(state, vocabulary_definition()); }
void vocabulary_definition_boost(benchmark::State& state) { boost_parse(state, vocabulary_definition()); }
void thousand_nodes_compile(benchmark::State& state) { compile_text(state, thousand_nodes()); }
void thousand_nodes_boost(benchmark::State& state) { boost_parse(state, thousand_nodes()); }

BENCHMARK(vocabulary_definition_compile);
BENCHMARK(vocabulary_definition_boost);
BENCHMARK(thousand_nodes_compile)->Unit(benchmark::kMicrosecond);
BENCHMARK(thousand_nodes_boost)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& times) {
    auto ratio = [&](const char* label, const char* ours, const char* peer) {
      const auto a = times.time_of(ours);
      const auto b = times.time_of(peer);
      if (a && b) std::printf("%s: tavrin read+compile / boost.json parse time ratio = %.2f\n", label, *a / *b);
    };
    std::printf("vocabulary definition: %zu atoms, %zu bytes\n", desktop()->atoms.size() - 3,
                vocabulary_definition().size());
    ratio("every atom of the vocabulary", "vocabulary_definition_compile", "vocabulary_definition_boost");
    std::printf("1,000-node definition: %zu bytes\n", thousand_nodes().size());
    ratio("1,000-node definition", "thousand_nodes_compile", "thousand_nodes_boost");
  });
}
