// Node style compile, colour literals, and the colour and gradient checks.

#include <charconv>
#include <cmath>

#include "core/base/ascii.h"
#include "core/interpreter/src/compile/compiler/compile.h"

namespace tavrin::interpreter::compile {

void apply(CompiledStyle& style, const StyleTarget& target, double number) {
  if (auto* slot = std::get_if<NumberSlot>(&target)) {
    auto& pad = style.padding;
    switch (slot->slot) {
      case 0: pad.top = pad.bottom = pad.leading = pad.trailing = number; return;
      case 1: pad.leading = pad.trailing = number; return;
      case 2: pad.top = pad.bottom = number; return;
      case 3: pad.top = number; return;
      case 4: pad.bottom = number; return;
      case 5: pad.leading = number; return;
      case 6: pad.trailing = number; return;
      case 7: style.width = number; return;
      default:
        if (slot->slot < style.numbers.size()) style.numbers[slot->slot] = number;
        return;
    }
  }
  if (auto* fraction = std::get_if<WidthFraction>(&target)) {
    style.width = FractionWidth{number, fraction->min};
    return;
  }
  style.max_width = FractionWidth{number, 0};
}

namespace color {
namespace {

// A decimal number from 0 to 1 inclusive, the whole text.
std::optional<double> unit_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!(value >= 0 && value <= 1)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Rgba> parse_hex(std::string_view text) {
  if (text.empty() || text.front() != '#') return std::nullopt;
  std::string_view digits = text.substr(1);
  double alpha = 1;
  if (const std::size_t at = digits.find('@'); at != std::string_view::npos) {
    auto read = unit_number(digits.substr(at + 1));
    if (!read) return std::nullopt;
    alpha = *read;
    digits = digits.substr(0, at);
  }
  if (digits.size() != 6) return std::nullopt;
  std::uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    const int high = ascii::hex_value(digits[2 * i]);
    const int low = ascii::hex_value(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Rgba{channels[0], channels[1], channels[2], alpha};
}

std::optional<ColorValue> parse(std::string_view text) {
  if (text == "adaptive") return AdaptiveColor{1};
  if (text.size() > 8 && text.substr(0, 9) == "adaptive@") {
    auto alpha = unit_number(text.substr(9));
    if (!alpha) return std::nullopt;
    return AdaptiveColor{*alpha};
  }
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    auto light = parse_hex(text.substr(0, slash));
    auto dark = parse_hex(text.substr(slash + 1));
    if (!light || !dark) return std::nullopt;
    return ColorPair{*light, *dark};
  }
  auto single = parse_hex(text);
  if (!single) return std::nullopt;
  return *single;
}

Compiled<ColorValue> check(const DesignTokens& tokens, const JsonValue& value, std::string_view name) {
  auto text = value.as_str();
  if (!text) return tl::unexpected(std::string(name) + ": must be a color string");
  if (!text->empty() && text->front() == '@') {
    const ColorValue* token = tokens.colors.find(text->substr(1));
    if (token == nullptr) return tl::unexpected(std::string(name) + ": unknown color token " + std::string(*text));
    return *token;
  }
  auto literal = parse(*text);
  if (!literal) return tl::unexpected(std::string(name) + ": invalid color literal " + std::string(*text));
  return *literal;
}

}  // namespace color

namespace gradient {

Compiled<ColorOrGradient> check(CompileContext& context, const JsonValue& value, const CompileScope& scope,
                                std::string_view name) {
  const std::string label(name);
  if (const JsonObject* object = value.as_object()) {
    auto unknown = unknown_keys(*object, [](std::string_view key) { return key == "axis" || key == "stops"; });
    if (!unknown.empty()) return tl::unexpected(label + ": unknown gradient keys " + debug_list(std::move(unknown)));
    Gradient result;
    const JsonValue* axis = object->get("axis");
    const auto axis_text = axis ? axis->as_str() : std::nullopt;
    if (axis_text == "vertical") {
      result.axis = 0;
    } else if (axis_text == "horizontal") {
      result.axis = 1;
    } else if (axis_text == "diagonal") {
      result.axis = 2;
    } else {
      return tl::unexpected(label + ": gradient axis must be vertical, horizontal or diagonal");
    }
    const JsonValue* stops_value = object->get("stops");
    const JsonArray* stops = stops_value ? stops_value->as_array() : nullptr;
    if (stops == nullptr || stops->size() < 2) {
      return tl::unexpected(label + ": gradient stops must be a list of at least 2 entries");
    }
    double previous = 0;
    for (const JsonValue& stop_value : *stops) {
      const JsonObject* stop = stop_value.as_object();
      if (stop == nullptr) return tl::unexpected(label + ": gradient stop must be an object");
      auto extra = unknown_keys(*stop, [](std::string_view key) { return key == "location" || key == "color"; });
      if (!extra.empty()) return tl::unexpected(label + ": unknown gradient stop keys " + debug_list(std::move(extra)));
      const JsonValue* location_value = stop->get("location");
      const auto location = location_value ? location_value->as_number() : std::nullopt;
      const JsonValue* color_value = stop->get("color");
      if (!location || !(*location >= 0 && *location <= 1) || color_value == nullptr) {
        return tl::unexpected(label + ": gradient stop requires color and location 0..1");
      }
      if (!result.stops.empty() && *location < previous) {
        return tl::unexpected(label + ": gradient stop locations must be non-decreasing");
      }
      previous = *location;
      TAVRIN_TRY_ASSIGN(ColorValue color, color::check(*context.tokens, *color_value, name));
      result.stops.push_back(GradientStop{std::move(color), *location});
    }
    return ColorOrGradient{std::move(result)};
  }
  if (auto text = value.as_str(); text && (text->empty() || (text->front() != '#' && text->front() != '@'))) {
    TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile(context, *text, scope));
    return ColorOrGradient{BoundExpression{std::move(compiled)}};
  }
  TAVRIN_TRY_ASSIGN(ColorValue color, color::check(*context.tokens, value, name));
  return std::visit([](auto& case_value) { return ColorOrGradient{case_value}; }, color);
}

}  // namespace gradient

namespace style {
namespace {

using vocabulary::StyleKind;

const std::shared_ptr<const std::vector<BoundStyleValue>>& empty_bound() {
  static const auto empty = std::make_shared<const std::vector<BoundStyleValue>>();
  return empty;
}

tl::unexpected<std::string> fault(std::string text) { return tl::unexpected(std::move(text)); }

std::optional<std::uint8_t> slot_of(std::string_view name) {
  for (std::size_t i = 0; i < kNumberSlotNames.size(); ++i) {
    if (kNumberSlotNames[i] == name) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

class StyleCompiler {
 public:
  StyleCompiler(CompileContext& context, const CompileScope& scope) : context_(context), scope_(scope) {}

  Expected<void, std::string> member(std::string_view name, const JsonValue& value) {
    const vocabulary::StyleDeclaration* declaration = context_.vocabulary->style.find(name);
    if (declaration == nullptr) return fault("unknown style property " + std::string(name));
    const std::string label(name);
    switch (declaration->kind) {
      case StyleKind::AnchorName: {
        TAVRIN_TRY(handles(declaration->kind, name, {"frame_anchor"}));
        auto text = value.as_str();
        if (!text || text->empty() || text->find("${") != std::string_view::npos) {
          return fault(label + " must be a plain non-empty anchor name");
        }
        style_.frame_anchor = std::string(*text);
        return {};
      }
      case StyleKind::Bool: {
        auto flag = value.as_bool();
        if (!flag) return fault(label + " must be a bool");
        if (name == "text_scale") {
          style_.text_scale = *flag ? 1 : 2;
          return {};
        }
        static constexpr std::pair<std::string_view, NodeMark> kMarks[] = {
            {"clip", NodeMark::Clip}, {"shadow_composite", NodeMark::ShadowComposite},
            {"shadow_scaled", NodeMark::ShadowScaled}, {"monospaced_digits", NodeMark::MonospacedDigits},
            {"scale_exempt", NodeMark::ScaleExempt}};
        for (const auto& [mark_name, mark] : kMarks) {
          if (mark_name != name) continue;
          if (*flag) style_.add_mark(mark);
          return {};
        }
        return unhandled(declaration->kind, name);
      }
      case StyleKind::Color: {
        TAVRIN_TRY_ASSIGN(ColorValue color, color::check(*context_.tokens, value, name));
        if (name == "color") {
          style_.color = color;
        } else if (name == "stroke_color") {
          style_.stroke_color = color;
        } else if (name == "material_tint") {
          style_.material_tint = color;
        } else {
          return unhandled(declaration->kind, name);
        }
        return {};
      }
      case StyleKind::ColorOrExpression: {
        TAVRIN_TRY(handles(declaration->kind, name, {"glass_tint"}));
        auto text = value.as_str();
        if (text && (text->empty() || (text->front() != '#' && text->front() != '@'))) {
          TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile(context_, *text, scope_));
          style_.glass_tint = std::move(compiled);
          return {};
        }
        TAVRIN_TRY_ASSIGN(ColorValue color, color::check(*context_.tokens, value, name));
        style_.glass_tint = std::move(color);
        return {};
      }
      case StyleKind::ColorOrGradient: {
        TAVRIN_TRY(handles(declaration->kind, name, {"background"}));
        TAVRIN_TRY_ASSIGN(style_.background, gradient::check(context_, value, scope_, name));
        return {};
      }
      case StyleKind::Dimension:
      case StyleKind::DimensionWithFractionalCap:
        TAVRIN_TRY(handles(declaration->kind, name, {"max_height", "max_width"}));
        return dimension(declaration->kind, name, value);
      case StyleKind::Edges:
        TAVRIN_TRY(handles(declaration->kind, name, {"edge_to_edge"}));
        return edges(name, value);
      case StyleKind::Enum:
        return enumeration(*declaration, name, value);
      case StyleKind::ExpressionBool: {
        TAVRIN_TRY(handles(declaration->kind, name, {"hit_disabled"}));
        if (auto flag = value.as_bool()) {
          if (*flag) style_.add_mark(NodeMark::HitDisabled);
          return {};
        }
        auto text = value.as_str();
        if (!text) return fault(label + " must be a bool or a bool expression");
        TAVRIN_TRY_ASSIGN(style_.hit_disabled, expr::compile(context_, *text, scope_));
        return {};
      }
      case StyleKind::FontWeight: {
        TAVRIN_TRY(handles(declaration->kind, name, {"font_weight"}));
        if (auto number = value.as_number(); number && *number >= 100 && *number <= 900) {
          style_.font_weight = *number;
          return {};
        }
        auto text = value.as_str();
        if (!text || !context_.vocabulary->enum_group(vocabulary::EnumGroupId::FontWeight).contains(*text)) {
          return fault(label + ": invalid value");
        }
        style_.font_weight = named_weight(*text);
        return {};
      }
      case StyleKind::GlassName: {
        TAVRIN_TRY(handles(declaration->kind, name, {"glass"}));
        auto text = value.as_str();
        if (!text || !context_.tokens->glass.contains(*text)) return fault("unknown glass variant");
        style_.glass = std::string(*text);
        return {};
      }
      case StyleKind::Number: {
        auto slot = slot_of(name);
        if (!slot || *slot == 7) return unhandled(declaration->kind, name);
        return number_value(name, value, NumberSlot{*slot});
      }
      case StyleKind::NumberList:
        TAVRIN_TRY(handles(declaration->kind, name, {"corner_radii"}));
        return corner_radii(name, value);
      case StyleKind::PresetName:
        return {};
      case StyleKind::PressMotion:
        TAVRIN_TRY(handles(declaration->kind, name, {"press_motion"}));
        return press_motion(value);
      case StyleKind::ScaleReference: {
        TAVRIN_TRY(handles(declaration->kind, name, {"scale_reference"}));
        const JsonObject* object = value.as_object();
        const JsonValue* width = object ? object->get("width") : nullptr;
        const JsonValue* height = object ? object->get("height") : nullptr;
        const auto w = width ? width->as_number() : std::nullopt;
        const auto h = height ? height->as_number() : std::nullopt;
        if (object == nullptr || object->size() != 2 || !w || !h || !(*w > 0) || !(*h > 0)) {
          return fault("scale_reference must be {width, height} positive numbers");
        }
        style_.scale_reference = std::make_pair(*w, *h);
        return {};
      }
      case StyleKind::ShadowName: {
        auto text = value.as_str();
        const ShadowLayers* token = text ? context_.tokens->shadows.find(*text) : nullptr;
        if (token == nullptr) return fault(label + ": unknown shadow token");
        if (name == "shadow") {
          style_.shadow = *token;
        } else if (name == "inner_shadow") {
          style_.inner_shadow = *token;
        } else {
          return unhandled(declaration->kind, name);
        }
        return {};
      }
      case StyleKind::Width: {
        const JsonObject* object = value.as_object();
        if (object == nullptr) return number_value(name, value, NumberSlot{7});
        auto unknown = unknown_keys(*object, [](std::string_view key) { return key == "min" || key == "fraction"; });
        if (!unknown.empty()) return fault("width: unknown key " + debug_list(std::move(unknown)));
        double min = 0;
        if (const JsonValue* min_value = object->get("min")) {
          auto number = min_value->as_number();
          if (!number) return fault("width.min must be a number");
          min = *number;
        }
        const JsonValue* fraction = object->get("fraction");
        if (fraction == nullptr) return fault("width object requires fraction");
        return fraction_value("width", *fraction, WidthFraction{min});
      }
    }
    return unhandled(declaration->kind, name);
  }

  CompiledStyle finish() && {
    style_.bound = bound_.empty() ? empty_bound() : std::make_shared<const std::vector<BoundStyleValue>>(std::move(bound_));
    return std::move(style_);
  }

 private:
  static std::uint8_t named_weight(std::string_view text) {
    if (text == "medium") return 1;
    if (text == "semibold") return 2;
    if (text == "bold") return 3;
    return 0;
  }

  static tl::unexpected<std::string> unhandled(StyleKind kind, std::string_view name) {
    return fault("unhandled " + std::string(vocabulary::name_of(kind)) + " style property " + std::string(name));
  }

  static Expected<void, std::string> handles(StyleKind kind, std::string_view name,
                                             std::initializer_list<std::string_view> names) {
    for (std::string_view handled : names) {
      if (handled == name) return {};
    }
    return unhandled(kind, name);
  }

  Expected<double, std::string> numeric_token(std::string_view name, std::string_view text) {
    const std::string_view token = text.substr(1);
    const DesignTokens& tokens = *context_.tokens;
    const double* found = nullptr;
    if (name == "font_size") {
      const TypographyStyle* style = tokens.typography.find(token);
      found = style != nullptr ? &style->size : nullptr;
    } else if (name == "tracking") {
      found = tokens.tracking.find(token);
    } else {
      found = tokens.radius.find(token);
      if (found == nullptr) found = tokens.spacing.find(token);
      if (found == nullptr) found = tokens.border.find(token);
    }
    if (found == nullptr) return fault(std::string(name) + ": unknown numeric token " + std::string(text));
    return *found;
  }

  Expected<void, std::string> number_value(std::string_view name, const JsonValue& value, StyleTarget target) {
    auto text = value.as_str();
    if (text && !text->empty() && text->front() == '@') {
      TAVRIN_TRY_ASSIGN(double number, numeric_token(name, *text));
      apply(style_, target, number);
      return {};
    }
    if (!value.is_number() && !text) return fault(std::string(name) + " must be a number");
    return number_or_bound(value, target);
  }

  Expected<void, std::string> fraction_value(std::string_view name, const JsonValue& value, StyleTarget target) {
    if (!value.is_number() && !value.is_string()) {
      return fault(std::string(name) + ".fraction must be a number or expression");
    }
    return number_or_bound(value, target);
  }

  // A number lands now; a text is an expression evaluated later.
  Expected<void, std::string> number_or_bound(const JsonValue& value, StyleTarget target) {
    if (auto number = value.as_number()) {
      apply(style_, target, *number);
      return {};
    }
    TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile(context_, *value.as_str(), scope_));
    bound_.push_back(BoundStyleValue{target, std::move(compiled)});
    return {};
  }

  Expected<void, std::string> dimension(StyleKind kind, std::string_view name, const JsonValue& value) {
    const bool is_max_width = name == "max_width";
    const std::string not_number = std::string(name) + " must be a number or \"fill\"";
    std::optional<double> number = value.as_number();
    if (auto text = value.as_str()) {
      if (*text == "fill") {
        if (is_max_width) {
          style_.max_width = FillWidth{};
        } else {
          style_.max_height = FillWidth{};
        }
        return {};
      }
      if (text->empty() || text->front() != '@') return fault(not_number);
      TAVRIN_TRY_ASSIGN(number, numeric_token(name, *text));
    }
    if (number) {
      if (is_max_width) {
        style_.max_width = *number;
      } else {
        style_.max_height = *number;
      }
      return {};
    }
    const JsonObject* object = value.as_object();
    if (object == nullptr || !is_max_width || kind != StyleKind::DimensionWithFractionalCap) return fault(not_number);
    const JsonValue* fraction = object->get("fraction");
    if (object->size() != 1 || fraction == nullptr) {
      return fault(std::string(name) + " object takes fraction only");
    }
    return fraction_value(name, *fraction, MaxWidthFraction{});
  }

  Expected<void, std::string> edges(std::string_view name, const JsonValue& value) {
    const std::string label(name);
    if (auto flag = value.as_bool()) {
      style_.edge_to_edge = *flag ? 0x0F : 0;
      return {};
    }
    const JsonArray* list = value.as_array();
    if (list == nullptr || list->empty()) return fault(label + ": must be true or a non-empty edge name list");
    static constexpr std::string_view kEdges[] = {"top", "bottom", "leading", "trailing"};
    const OrderedSet& group = context_.vocabulary->enum_group(vocabulary::EnumGroupId::Edge);
    std::uint8_t edges = 0;
    for (const JsonValue& element : *list) {
      auto text = element.as_str();
      int code = -1;
      for (int i = 0; text && i < 4; ++i) {
        if (kEdges[i] == *text) code = i;
      }
      if (!text || !group.contains(*text) || code < 0) return fault(label + ": unknown edge");
      const auto bit = static_cast<std::uint8_t>(1U << code);
      if (edges & bit) return fault(label + ": duplicate edge " + std::string(*text));
      edges |= bit;
    }
    style_.edge_to_edge = edges;
    return {};
  }

  Expected<void, std::string> enumeration(const vocabulary::StyleDeclaration& declaration, std::string_view name,
                                          const JsonValue& value) {
    const std::string label(name);
    auto text = value.as_str();
    if (!text || !declaration.values || !declaration.values->contains(*text)) return fault(label + ": invalid value");
    std::optional<std::string>* plain = name == "shape"        ? &style_.shape
                                        : name == "material"   ? &style_.material
                                        : name == "hit_shape"  ? &style_.hit_shape
                                        : name == "fixed_size" ? &style_.fixed_size
                                        : name == "text_align" ? &style_.text_align
                                                               : nullptr;
    if (plain != nullptr) {
      *plain = std::string(*text);
      return {};
    }
    if (name == "frame_align") {
      auto alignment = motion::parse_alignment(*text);
      if (!alignment) return fault(label + ": invalid alignment");
      style_.frame_align = alignment;
      return {};
    }
    if (name == "stroke_align") {
      if (*text == "inside") {
        style_.stroke_align = 0;
      } else if (*text == "center") {
        style_.stroke_align = 1;
      } else {
        return fault(label + ": invalid value");
      }
      return {};
    }
    return unhandled(declaration.kind, name);
  }

  Expected<void, std::string> corner_radii(std::string_view name, const JsonValue& value) {
    const std::string label(name);
    const JsonArray* list = value.as_array();
    if (list == nullptr || list->size() != 4) return fault(label + " must be [tl, bl, br, tr]");
    std::array<std::variant<double, ExpressionBox>, 4> values;
    bool all_numbers = true;
    for (std::size_t i = 0; i < 4; ++i) {
      const JsonValue& element = (*list)[i];
      if (auto number = element.as_number()) {
        values[i] = *number;
      } else if (auto text = element.as_str()) {
        TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile(context_, *text, scope_));
        values[i] = std::move(compiled);
        all_numbers = false;
      } else {
        return fault(label + " must be 4 numbers or number expressions");
      }
    }
    if (all_numbers) {
      std::array<double, 4> numbers{};
      for (std::size_t i = 0; i < 4; ++i) numbers[i] = std::get<double>(values[i]);
      style_.corner_radii = numbers;
    } else {
      style_.corner_radii = std::move(values);
    }
    return {};
  }

  Expected<void, std::string> press_motion(const JsonValue& value) {
    const JsonObject* object = value.as_object();
    if (object == nullptr) return fault("press_motion must be an object");
    auto unknown = unknown_keys(*object, [](std::string_view key) { return key == "atom" || key == "active"; });
    if (!unknown.empty()) return fault("press_motion: unknown key " + debug_list(std::move(unknown)));
    const JsonValue* atom_value = object->get("atom");
    const auto atom_name = atom_value ? atom_value->as_str() : std::nullopt;
    if (!atom_name) return fault("press_motion requires atom");
    auto atom = context_.motion_atom(*atom_name);
    if (!atom) return fault("press_motion: unknown motion atom " + std::string(*atom_name));
    const JsonValue* active_value = object->get("active");
    const auto active = active_value ? active_value->as_str() : std::nullopt;
    if (!active) return fault("press_motion requires active");
    if (atom->kind != vocabulary::MotionKind::Press) {
      return fault("press_motion: atom '" + std::string(*atom_name) + "' must be kind 'press'");
    }
    TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile(context_, *active, scope_));
    style_.press_motion = PressMotion{std::move(atom), std::move(compiled)};
    return {};
  }

  CompileContext& context_;
  const CompileScope& scope_;
  CompiledStyle style_;
  std::vector<BoundStyleValue> bound_;
};

}  // namespace

Compiled<CompiledStyle> compile(CompileContext& context, const JsonObject* style, const CompileScope& scope) {
  StyleCompiler compiler(context, scope);
  if (style == nullptr) return std::move(compiler).finish();
  // The merged members: the preset's first, in its order; the style's own
  // replace a preset member where it stands or come after.
  std::vector<std::pair<std::string_view, const JsonValue*>> merged;
  merged.reserve(style->size());
  std::shared_ptr<const JsonObject> presets = context.presets;
  if (const JsonValue* preset_name = style->get("preset")) {
    auto name = preset_name->as_str();
    const JsonValue* preset = name && presets ? presets->get(*name) : nullptr;
    const JsonObject* members = preset ? preset->as_object() : nullptr;
    if (members == nullptr) return tl::unexpected(std::string("unknown style preset"));
    for (const auto& member : *members) merged.emplace_back(member.key, &member.value);
  }
  const std::size_t preset_count = merged.size();
  for (const auto& member : *style) {
    if (member.key == "preset") continue;
    bool replaced = false;
    for (std::size_t i = 0; i < preset_count && !replaced; ++i) {
      if (merged[i].first == member.key) {
        merged[i].second = &member.value;
        replaced = true;
      }
    }
    if (!replaced) merged.emplace_back(member.key, &member.value);
  }
  for (const auto& [name, value] : merged) TAVRIN_TRY(compiler.member(name, *value));
  return std::move(compiler).finish();
}

}  // namespace style
}  // namespace tavrin::interpreter::compile
