#include "core/interpreter/src/render/tree/render_ids.h"

namespace tavrin::interpreter::render {

std::uint64_t RenderIds::id_for(std::string_view name, std::uint64_t index, std::shared_ptr<const void> actions,
                                IdTarget target) {
  std::optional<std::uint64_t> id;
  for (const IdEntry& entry : previous_) {
    if (entry.name == name && entry.index == index) {
      id = entry.id;
      break;
    }
  }
  if (!id) id = fresh_id();
  entries_.push_back(IdEntry{std::string(name), std::move(target), std::move(actions), *id, index});
  return *id;
}

std::uint64_t RenderIds::id_for_link(std::string_view name, std::uint64_t index, const IdTarget& link) {
  std::optional<std::uint64_t> id;
  for (const IdEntry& entry : previous_) {
    if (entry.name == name && entry.index == index && entry.target.kind == kLinkTarget &&
        entry.target.first == link.first && entry.target.second == link.second) {
      id = entry.id;
      break;
    }
  }
  if (!id) id = fresh_id();
  entries_.push_back(
      IdEntry{std::string(name), IdTarget{kLinkTarget, link.first, link.second}, nullptr, *id, index});
  return *id;
}

namespace ids {

DependencyKeySet collect_path(const std::optional<std::vector<DependencyKey>>& keys) {
  if (!keys) return {};
  return DependencyKeySet(keys->begin(), keys->end());
}

DependencyKeySet dependency_keys(const json::JsonObject& old_params, const json::JsonObject& new_params) {
  DependencyKeySet keys;
  const json::JsonValue null;
  auto visit = [&](const json::JsonObject& names) {
    for (const json::JsonMember& member : names) {
      const json::JsonValue* before = old_params.get(member.key);
      const json::JsonValue* after = new_params.get(member.key);
      if (!json::JsonValue::eq(before ? *before : null, after ? *after : null)) {
        keys.insert(DependencyKey{"params", member.key});
      }
    }
  };
  visit(old_params);
  visit(new_params);
  return keys;
}

}  // namespace ids

bool equals_parts(const DependencyKey& key, const std::vector<std::optional<std::string_view>>& parts) {
  std::size_t at = 0;
  for (const auto& part : parts) {
    if (!part) continue;
    if (at >= key.size() || key[at] != *part) return false;
    ++at;
  }
  return at == key.size();
}

}  // namespace tavrin::interpreter::render
