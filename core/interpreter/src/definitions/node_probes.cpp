#include "core/interpreter/src/definitions/node_probes.h"

#include <vector>

#include "core/interpreter/src/definitions/embedded_screens.h"
#include "core/interpreter/src/definitions/surface_paints.h"

namespace tavrin::interpreter::definitions {

namespace {

using compile::CompiledProp;

}  // namespace

bool paints_visibly(const compile::OrderedMap<CompiledProp>& props) {
  if (props.empty()) return false;
  if (const CompiledProp* fill = props.find("fill")) {
    if (const auto* color = std::get_if<compile::ColorValue>(&fill->value)) return visible_on_white(*color);
    if (const auto* paint = std::get_if<compile::ColorOrGradient>(&fill->value)) {
      if (const auto* gradient = std::get_if<compile::Gradient>(paint)) {
        for (const auto& stop : gradient->stops) {
          if (visible_on_white(stop.color)) return true;
        }
        return false;
      }
      if (std::holds_alternative<compile::BoundExpression>(*paint)) return true;
      return std::visit(
          [](const auto& c) -> bool {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, compile::Gradient> || std::is_same_v<C, compile::BoundExpression>) {
              return true;
            } else {
              return visible_on_white(compile::ColorValue{c});
            }
          },
          *paint);
    }
  }
  if (const CompiledProp* stroke = props.find("stroke_color")) {
    if (const auto* color = std::get_if<compile::ColorValue>(&stroke->value)) return visible_on_white(*color);
    if (const auto* either = std::get_if<CompiledProp::ColorOrExpression>(&stroke->value)) {
      if (const auto* literal = std::get_if<compile::ColorValue>(&either->value)) return visible_on_white(*literal);
      return true;
    }
    return false;
  }
  return false;
}

TextCharset text_charset(const compile::OrderedMap<CompiledProp>& props) {
  const CompiledProp* charset = props.find("charset");
  const auto* text = charset ? std::get_if<CompiledProp::Text>(&charset->value) : nullptr;
  if (text == nullptr) return TextCharset::Default;
  if (text->text == "hex") return TextCharset::Hex;
  if (text->text == "alphanumeric") return TextCharset::Alphanumeric;
  return TextCharset::Default;
}

bool is_plain_screen(const compile::LoadedDefinition& definition, std::string_view name) {
  const auto entry = compile::entries::screen_entry(definition, name);
  if (entry.kind != compile::entries::EntryLookup::Kind::Compiled || !entry.screen) return false;
  const compile::CompiledScreen& screen = *entry.screen;
  if (!screen.lookups.empty()) return false;
  if (screen.data && screen.data->refetch_manual) return false;
  if (screen.owner && !screen.owner->destinations.empty()) return false;
  return can_embed(screen);
}

std::shared_ptr<const compile::CompiledScreen> plain_screen(const compile::LoadedDefinition& definition,
                                                            std::string_view name) {
  const auto* route = definition.navigation.routes.find(name);
  if (route == nullptr || route->kind == "chat_card") return nullptr;
  const auto entry = compile::entries::screen_entry(definition, name);
  if (entry.kind != compile::entries::EntryLookup::Kind::Compiled || !entry.screen) return nullptr;
  return can_embed(*entry.screen) ? entry.screen : nullptr;
}

}  // namespace tavrin::interpreter::definitions
