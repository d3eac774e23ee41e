// Rich text runs and run groups of a "runs" prop.

#include "core/interpreter/src/compile/compiler/compile.h"

namespace tavrin::interpreter::compile::text_run {
namespace {

tl::unexpected<std::string> fault(std::string text) { return tl::unexpected(std::move(text)); }

}  // namespace

Compiled<TextRun> compile(CompileContext& context, const JsonObject& run, std::optional<std::string_view> excluded,
                          const CompileScope& scope, std::string_view location) {
  const std::string where(location);
  const VocabularyDocument& vocabulary = *context.vocabulary;
  const OrderedSet& fields = vocabulary.enum_group(vocabulary::EnumGroupId::TextRunField);
  auto unknown = unknown_keys(run, [&](std::string_view key) { return fields.contains(key) || key == excluded; });
  if (!unknown.empty()) return fault(where + ": unknown run fields " + debug_list(std::move(unknown)));
  const JsonValue* text_value = run.get("text");
  const auto text = text_value ? text_value->as_str() : std::nullopt;
  if (!text) return fault(where + ": run requires text");

  TextRun result;
  if (const JsonValue* color = run.get("color")) {
    TAVRIN_TRY_ASSIGN(result.color, color::check(*context.tokens, *color, location));
  }
  if (const JsonValue* size = run.get("font_size")) {
    auto number = size->as_number();
    if (!number) return fault(where + ": font_size must be a number");
    result.font_size = number;
  }
  if (const JsonValue* weight = run.get("font_weight")) {
    auto name = weight->as_str();
    if (!name || !vocabulary.enum_group(vocabulary::EnumGroupId::FontWeight).contains(*name)) {
      return fault(where + ": invalid font_weight");
    }
    result.font_weight = *name == "medium" ? 1 : *name == "semibold" ? 2 : *name == "bold" ? 3 : 0;
  }
  static constexpr std::string_view kDecorations[] = {"underline", "strikethrough"};
  for (std::uint8_t bit = 0; bit < 2; ++bit) {
    const JsonValue* value = run.get(kDecorations[bit]);
    if (value == nullptr) continue;
    auto flag = value->as_bool();
    if (!flag) return fault(where + ": " + std::string(kDecorations[bit]) + " must be a bool");
    if (*flag) result.decorations |= static_cast<std::uint8_t>(1U << bit);
  }
  const JsonValue* link = run.get("link");
  if (link != nullptr) {
    auto url = link->as_str();
    if (!url || url->size() < 8 || url->substr(0, 8) != "https://") return fault(where + ": link must be an https URL");
    if (run.contains_key("on_tap")) return fault(where + ": link and on_tap are exclusive");
    result.on_tap = action::open_url_node(vocabulary, *url);
    result.from_link = true;
  } else if (const JsonValue* on_tap = run.get("on_tap")) {
    const JsonArray* list = on_tap->as_array();
    if (list == nullptr || list->empty()) return fault(where + ": on_tap must be a non-empty action list");
    TAVRIN_TRY_ASSIGN(result.on_tap, action::compile_list(context, *list, scope, false));
  } else {
    TAVRIN_TRY_ASSIGN(result.on_tap, action::compile_list(context, JsonArray{}, scope, false));
  }
  const JsonValue* asset = run.get("suffix_asset");
  const JsonValue* label = run.get("suffix_label");
  const auto asset_text = asset ? asset->as_str() : std::nullopt;
  const auto label_text = label ? label->as_str() : std::nullopt;
  if (asset_text && label_text) {
    result.suffix_asset = std::string(*asset_text);
    result.suffix_label = std::string(*label_text);
  } else if (asset_text || label_text || asset != nullptr || label != nullptr) {
    return fault(where + ": suffix_asset requires a bundle asset and suffix_label");
  }
  TAVRIN_TRY_ASSIGN(result.text, expr::compile_template(context, *text, scope));
  return result;
}

Compiled<RunGroup> compile_group(CompileContext& context, const JsonObject& group, const CompileScope& scope,
                                 std::string_view location) {
  const std::string where(location);
  const OrderedSet& fields = context.vocabulary->enum_group(vocabulary::EnumGroupId::TextRunGroupField);
  if (fields.empty()) return fault(where + ": text run groups (repeat) are not in this vocabulary");
  auto unknown = unknown_keys(group, [&](std::string_view key) { return fields.contains(key); });
  if (!unknown.empty()) return fault(where + ": unknown run group fields " + debug_list(std::move(unknown)));
  const JsonValue* repeat_value = group.get("repeat");
  const JsonObject* repeat = repeat_value ? repeat_value->as_object() : nullptr;
  const JsonValue* source_value = repeat ? repeat->get("source") : nullptr;
  const JsonValue* item_value = repeat ? repeat->get("item_name") : nullptr;
  const auto source = source_value ? source_value->as_str() : std::nullopt;
  const auto item = item_value ? item_value->as_str() : std::nullopt;
  if (!source || !item) return fault(where + ": run group repeat requires source and item_name");
  if (!is_identifier(*item)) {
    return fault(where + ": run group item_name " + std::string(*item) + " must be an identifier");
  }
  RunGroup result;
  TAVRIN_TRY_ASSIGN(result.source, expr::compile(context, *source, scope));
  const JsonValue* cases_value = group.get("cases");
  const JsonArray* cases = cases_value ? cases_value->as_array() : nullptr;
  if (cases == nullptr || cases->empty()) return fault(where + ": run group requires a non-empty cases list");
  result.item_names = std::make_shared<const std::vector<std::string>>(item_names(*item));
  const CompileScope item_scope = scope.with_item(*item);
  for (const JsonValue& case_value : *cases) {
    const JsonObject* run = case_value.as_object();
    if (run == nullptr) return fault(where + ": run group case must be an object");
    RunCase compiled;
    if (const JsonValue* when = run->get("when")) {
      auto text = when->as_str();
      if (!text) return fault(where + ": case when must be a bool expression");
      TAVRIN_TRY_ASSIGN(compiled.when, expr::compile(context, *text, item_scope));
    }
    TAVRIN_TRY_ASSIGN(compiled.run, compile(context, *run, "when", item_scope, location));
    result.cases.push_back(std::move(compiled));
  }
  return result;
}

Compiled<std::vector<RunEntry>> compile_list(CompileContext& context, const JsonArray& runs, const CompileScope& scope,
                                             std::string_view location) {
  std::vector<RunEntry> entries;
  entries.reserve(runs.size());
  for (const JsonValue& element : runs) {
    const JsonObject* object = element.as_object();
    if (object == nullptr) return fault(std::string(location) + ": run must be an object");
    if (object->contains_key("repeat") || object->contains_key("cases")) {
      TAVRIN_TRY_ASSIGN(RunGroup group, compile_group(context, *object, scope, location));
      entries.emplace_back(std::move(group));
    } else {
      TAVRIN_TRY_ASSIGN(TextRun run, compile(context, *object, std::nullopt, scope, location));
      entries.emplace_back(std::move(run));
    }
  }
  return entries;
}

}  // namespace tavrin::interpreter::compile::text_run

namespace tavrin::interpreter::compile::data_declaration {

Compiled<DataDeclarationBody> compile_body(CompileContext& context, const JsonObject& object, bool refetch_manual,
                                           std::string_view location) {
  const std::string where(location);
  const JsonValue* kind_value = object.get("kind");
  const auto kind = kind_value ? kind_value->as_str() : std::nullopt;
  if (!kind) return tl::unexpected(where + " data declaration schema mismatch");
  DataDeclarationBody body;
  body.kind = std::string(*kind);
  body.refetch_manual = refetch_manual;
  const JsonValue* args_value = object.get("args");
  if (const JsonObject* args = args_value ? args_value->as_object() : nullptr) {
    // Arguments bind no names of their own.
    const CompileScope bare;
    for (const auto& member : *args) {
      auto text = member.value.as_str();
      if (!text) return tl::unexpected(where + " data arg " + member.key + " must be an expression string");
      TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile(context, *text, bare));
      body.args.insert(member.key, std::move(compiled));
    }
  }
  if (const JsonValue* debounce = object.get("debounce_ms")) {
    auto ms = debounce->as_number();
    if (!ms || !(*ms >= 0)) return tl::unexpected(where + " data debounce_ms must be a non-negative number");
    const auto whole = static_cast<std::uint64_t>(std::min(*ms, 4294967295.0));
    body.debounce = std::make_pair(whole / 1000, static_cast<std::uint32_t>(whole % 1000 * 1000000));
  }
  return body;
}

}  // namespace tavrin::interpreter::compile::data_declaration

namespace tavrin::interpreter::compile::lookups {

Compiled<Lookups> compile(CompileContext& context, const JsonValue& value, std::string_view location) {
  const JsonObject* object = value.as_object();
  if (object == nullptr) return tl::unexpected(std::string(location) + " lookups must be an object");
  const OrderedSet& fields = context.vocabulary->enum_group(vocabulary::EnumGroupId::LookupField);
  Lookups result;
  result.reserve(object->size());
  for (const auto& member : *object) {
    const std::string where = std::string(location) + ".lookups." + member.key;
    if (!is_identifier(member.key)) return tl::unexpected(where + ": lookup name must be an identifier");
    const JsonObject* declaration = member.value.as_object();
    if (declaration == nullptr) return tl::unexpected(where + ": lookup declaration must be an object");
    auto unknown = unknown_keys(*declaration, [&](std::string_view key) { return fields.contains(key); });
    if (!unknown.empty()) return tl::unexpected(where + ": unknown lookup fields " + debug_list(std::move(unknown)));
    LookupDeclaration lookup;
    if (const JsonValue* when = declaration->get("when")) {
      auto text = when->as_str();
      if (!text) return tl::unexpected(where + ": when must be a bool expression");
      TAVRIN_TRY_ASSIGN(lookup.when, expr::compile(context, *text, CompileScope{}));
    }
    TAVRIN_TRY_ASSIGN(lookup.body, data_declaration::compile_body(context, *declaration, false, where));
    result.insert(member.key, std::move(lookup));
  }
  return result;
}

}  // namespace tavrin::interpreter::compile::lookups
