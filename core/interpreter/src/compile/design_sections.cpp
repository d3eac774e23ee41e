#include "core/interpreter/src/compile/design_sections.h"

#include "core/interpreter/src/compile/compiler/compile.h"
#include "core/interpreter/src/compile/loaded_definition.h"

namespace tavrin::interpreter::definitions {

namespace {

using compile::ColorValue;
using compile::DesignTokens;
using json::JsonObject;
using json::JsonValue;

tl::unexpected<DefinitionFault> fault(std::string path, std::string message) {
  return tl::unexpected(DefinitionFault{std::move(path), std::move(message)});
}

// Puts `segment` in front of the fault's path.
DefinitionFault prepend(std::string_view segment, DefinitionFault inner) {
  inner.path = inner.path.empty() ? std::string(segment) : std::string(segment) + "." + inner.path;
  return inner;
}

std::string join(std::string_view a, std::string_view b) { return std::string(a) + "." + std::string(b); }

Expected<double, DefinitionFault> number_field(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.get(key);
  if (member == nullptr) return fault(std::string(key), "is required");
  auto number = member->as_number();
  if (!number) return fault(std::string(key), "must be a number");
  return *number;
}

Expected<std::string_view, DefinitionFault> text_field(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.get(key);
  if (member == nullptr) return fault(std::string(key), "is required");
  auto text = member->as_str();
  if (!text) return fault(std::string(key), "must be a string");
  return *text;
}

Expected<ColorValue, DefinitionFault> color_field(const JsonValue& object, std::string_view key) {
  auto text = text_field(object, key);
  if (!text) return tl::unexpected(std::move(text).error());
  auto color = compile::color::parse(*text);
  if (!color) return fault(std::string(key), "must be a color literal");
  return *color;
}

std::uint8_t weight_of(std::string_view text) {
  if (text == "medium") return 1;
  if (text == "semibold") return 2;
  if (text == "bold") return 3;
  return 0;
}

Expected<compile::ShadowLayer, DefinitionFault> shadow_layer(const JsonValue& value) {
  compile::ShadowLayer layer;
  TAVRIN_TRY_ASSIGN(layer.color, color_field(value, "color"));
  TAVRIN_TRY_ASSIGN(layer.radius, number_field(value, "radius"));
  TAVRIN_TRY_ASSIGN(layer.x, number_field(value, "x"));
  TAVRIN_TRY_ASSIGN(layer.y, number_field(value, "y"));
  const JsonValue* spread = value.get("spread");
  layer.spread = spread != nullptr ? spread->as_number().value_or(0) : 0;
  return layer;
}

Expected<compile::GlassVariant, DefinitionFault> glass_variant(const JsonValue& value) {
  compile::GlassVariant variant;
  const JsonValue* material = value.get("material");
  if (material == nullptr) return fault("material", "is required");
  auto kind = text_field(*material, "kind");
  if (!kind) return tl::unexpected(prepend("material", std::move(kind).error()));
  if (*kind == "regular") {
    variant.material_kind = 1;
  } else if (*kind != "ultra_thin") {
    return fault("material.kind", "unknown glass material kind " + std::string(*kind));
  }
  if (const JsonValue* shadows = value.get("shadows")) {
    auto layers = parse_shadow_layers(*shadows);
    if (!layers) return tl::unexpected(prepend("shadows", std::move(layers).error()));
    variant.shadows = **layers;
  }
  if (const JsonValue* tint = value.get("tint")) {
    if (auto text = tint->as_str()) {
      variant.tint = compile::color::parse(*text);
      if (!variant.tint) return fault("tint", "must be a color literal");
    }
  }
  if (const JsonValue* native = value.get("native"); native != nullptr && native->is_object()) {
    auto style = text_field(*native, "style");
    if (!style) return tl::unexpected(prepend("native", std::move(style).error()));
    compile::GlassVariant::Native recipe;
    if (*style == "regular") {
      recipe.style = 1;
    } else if (*style != "clear") {
      return fault("native.style", "unknown native glass style " + std::string(*style));
    }
    if (const JsonValue* interactive = native->get("interactive")) recipe.interactive = interactive->as_bool() != false;
    if (const JsonValue* flag = native->get("material")) recipe.material = flag->as_bool() == true;
    variant.native = recipe;
  }
  if (const JsonValue* drop = value.get("dropFill"); drop != nullptr && drop->is_object()) {
    compile::GlassVariant::DropFill fill;
    auto read = [&]() -> Expected<void, DefinitionFault> {
      TAVRIN_TRY_ASSIGN(fill.color, color_field(*drop, "color"));
      TAVRIN_TRY_ASSIGN(fill.blur, number_field(*drop, "blur"));
      TAVRIN_TRY_ASSIGN(fill.y, number_field(*drop, "y"));
      return {};
    }();
    if (!read) return tl::unexpected(prepend("dropFill", std::move(read).error()));
    variant.drop_fill = fill;
  }
  if (const JsonValue* border = value.get("border")) {
    auto color = color_field(*border, "color");
    auto width = border->get("width") != nullptr ? border->get("width")->as_number() : std::nullopt;
    if (color && width) variant.border = compile::GlassVariant::Border{*color, *width};
  }
  if (const JsonValue* opacity = material->get("opacity")) variant.material_opacity = opacity->as_number();
  return variant;
}

Expected<DesignTokens, DefinitionFault> read_tokens(const JsonValue& section) {
  DesignTokens tokens;
  const JsonValue* typography = section.get("typography");
  if (typography == nullptr) return fault("typography", "is required");
  if (!typography->is_object()) return fault("typography", "must be an object");
  const JsonValue* colors = section.get("color");
  if (colors == nullptr) return fault("color", "is required");
  if (!colors->is_object()) return fault("color", "must be an object");
  for (const auto& member : *colors->as_object()) {
    auto text = member.value.as_str();
    auto color = text ? compile::color::parse(*text) : std::nullopt;
    if (!color) return fault(join("color", member.key), "must be a color literal");
    tokens.colors.insert(member.key, *color);
  }
  if (const JsonValue* styles = typography->get("styles"); styles != nullptr && styles->is_object()) {
    for (const auto& member : *styles->as_object()) {
      compile::TypographyStyle style;
      auto read = [&]() -> Expected<void, DefinitionFault> {
        TAVRIN_TRY_ASSIGN(style.size, number_field(member.value, "size"));
        TAVRIN_TRY_ASSIGN(std::string_view weight, text_field(member.value, "weight"));
        style.weight = weight_of(weight);
        return {};
      }();
      if (!read) return tl::unexpected(prepend(join("typography.styles", member.key), std::move(read).error()));
      tokens.typography.insert(member.key, style);
    }
  }
  if (const JsonValue* shadows = section.get("shadow"); shadows != nullptr && shadows->is_object()) {
    for (const auto& member : *shadows->as_object()) {
      auto layers = parse_shadow_layers(member.value);
      if (!layers) return tl::unexpected(prepend(join("shadow", member.key), std::move(layers).error()));
      tokens.shadows.insert(member.key, std::move(*layers));
    }
  }
  const JsonValue* glass = section.get("glass");
  if (const JsonValue* variants = glass != nullptr ? glass->get("variants") : nullptr;
      variants != nullptr && variants->is_object()) {
    for (const auto& member : *variants->as_object()) {
      auto variant = glass_variant(member.value);
      if (!variant) return tl::unexpected(prepend(join("glass.variants", member.key), std::move(variant).error()));
      tokens.glass.insert(member.key, std::make_shared<const compile::GlassVariant>(std::move(*variant)));
    }
  }
  tokens.tracking = number_table(typography->get("tracking"));
  tokens.radius = number_table(section.get("radius"));
  tokens.border = number_table(section.get("border"));
  tokens.spacing = number_table(section.get("spacing"));
  tokens.source = section;
  return tokens;
}

}  // namespace

std::string to_text(const DefinitionFault& fault) {
  return fault.path.empty() ? fault.message : fault.path + ": " + fault.message;
}

Expected<compile::ShadowLayers, DefinitionFault> parse_shadow_layers(const JsonValue& value) {
  const json::JsonArray* items = value.as_array();
  if (items == nullptr) return fault("", "must be a list of shadow layers");
  std::vector<compile::ShadowLayer> layers;
  layers.reserve(items->size());
  for (std::size_t index = 0; index < items->size(); ++index) {
    auto layer = shadow_layer((*items)[index]);
    if (!layer) return tl::unexpected(prepend(std::to_string(index), std::move(layer).error()));
    layers.push_back(*layer);
  }
  return std::make_shared<const std::vector<compile::ShadowLayer>>(std::move(layers));
}

vocabulary::OrderedMap<double> number_table(const JsonValue* value) {
  vocabulary::OrderedMap<double> table;
  const JsonObject* object = value != nullptr ? value->as_object() : nullptr;
  if (object == nullptr) return table;
  for (const auto& member : *object) {
    if (auto number = member.value.as_number()) table.insert(member.key, *number);
  }
  return table;
}

Expected<DesignTokens, DefinitionFault> parse_tokens(const JsonValue& tokens) {
  auto read = read_tokens(tokens);
  if (!read) return tl::unexpected(prepend("tokens", std::move(read).error()));
  return read;
}

Expected<DesignSections, std::string> read_design_sections(const JsonValue& tokens, const JsonValue& styles,
                                                           const JsonValue& motion,
                                                           const vocabulary::VocabularyDocument& vocabulary) {
  const std::pair<std::string_view, const JsonValue*> sections[] = {
      {"tokens", &tokens}, {"styles", &styles}, {"motion", &motion}};
  for (const auto& [name, value] : sections) {
    if (auto found = compile::find_reserved_member(*value)) {
      return tl::unexpected(std::string(name) + ": " + std::string(*found) + " is not allowed");
    }
  }
  DesignSections design;
  auto parsed = parse_tokens(tokens);
  if (!parsed) return tl::unexpected(to_text(parsed.error()));
  design.tokens = std::make_shared<const DesignTokens>(std::move(*parsed));
  auto atoms = motion::read_motion_section(motion);
  if (!atoms) return tl::unexpected(to_text(atoms.error()));
  if (auto checked = motion::check_motion_atoms(motion, vocabulary); !checked) {
    return tl::unexpected(std::move(checked).error());
  }
  design.motion = std::make_shared<const motion::MotionAtoms>(std::move(*atoms));
  const JsonObject* style_members = styles.as_object();
  if (style_members == nullptr) return tl::unexpected(std::string("styles: must be an object"));
  design.styles = std::make_shared<const JsonObject>(*style_members);
  return design;
}

}  // namespace tavrin::interpreter::definitions
