#include "core/interpreter/src/readers/image_ref.h"

namespace tavrin::interpreter {

std::shared_ptr<const AssetContext> AssetContext::snapshot(std::vector<std::pair<std::string, ImageEntry>> images,
                                                           std::string word_a, std::string word_b,
                                                           std::optional<ApiUrl> assets_base) {
  return std::make_shared<const AssetContext>(
      AssetContext{std::move(images), std::move(word_a), std::move(word_b), assets_base.value_or(ApiUrl{})});
}

ImageRef ImageRef::resolve(const std::shared_ptr<const AssetContext>& context, std::string_view text) {
  constexpr std::string_view kPrefix = "ui_image/";
  if (text.empty()) return ImageRef{None{}};
  if (!text.starts_with(kPrefix)) return ImageRef{Plain{std::string(text)}};
  Table table{std::string(text.substr(kPrefix.size())), std::nullopt, ApiUrl{}};
  if (context) {
    for (const auto& [name, entry] : context->images) {
      if (name == table.name) {
        table.entry = entry;
        break;
      }
    }
    table.assets_base = context->assets_base;
  }
  return ImageRef{std::move(table)};
}

}  // namespace tavrin::interpreter
