#include "core/app-binding/app_core/chosen_region.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/json_text.h"

namespace tavrin::app_core {

std::optional<std::string> chosen_region_of(std::string_view text) {
  const auto document = json::parse_text(text);
  if (!document) return std::nullopt;
  const json::JsonObject* object = document->as_object();
  const json::JsonValue* country = object ? object->get("country") : nullptr;
  const auto code = country ? country->as_str() : std::nullopt;
  if (!code || code->size() != 2) return std::nullopt;
  std::string region;
  for (const char c : *code) {
    if (c >= 'a' && c <= 'z') {
      region += static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      region += c;
    } else {
      return std::nullopt;
    }
  }
  return region;
}

std::optional<std::string> read_chosen_region(const std::string& data_folder) {
  if (data_folder.empty()) return std::nullopt;
  std::ifstream file(std::filesystem::path(data_folder) / "chosen-country.json", std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return chosen_region_of(text.str());
}

}  // namespace tavrin::app_core
