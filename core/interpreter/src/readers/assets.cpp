#include "core/interpreter/src/readers/assets.h"

namespace tavrin::interpreter {
namespace {

Expected<std::string, DefinitionFault> required_text(const json::JsonValue& value, const char* key) {
  const json::JsonValue* member = value.get(key);
  if (member == nullptr) return tl::unexpected(DefinitionFault{key, "is required"});
  if (auto text = member->as_str()) return std::string(*text);
  return tl::unexpected(DefinitionFault{key, "must be a string"});
}

}  // namespace

Expected<AssetEntry, DefinitionFault> AssetEntry::read(const json::JsonValue& value) {
  AssetEntry entry;
  TAVRIN_TRY_ASSIGN(entry.hash, required_text(value, "hash"));
  TAVRIN_TRY_ASSIGN(entry.ext, required_text(value, "ext"));
  return entry;
}

std::optional<Tier> parse_tier(std::string_view word) {
  if (word == "public") return Tier::Public;
  if (word == "account") return Tier::Account;
  return std::nullopt;
}

}  // namespace tavrin::interpreter
