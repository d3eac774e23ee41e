#include "core/interpreter/src/compile/compiler/compile_context.h"

#include <algorithm>

namespace tavrin::interpreter::compile {

void FieldReads::add(std::string_view head, std::string_view field) {
  std::lock_guard lock(mutex_);
  auto found = fields_.find(head);
  if (found == fields_.end()) found = fields_.emplace(std::string(head), std::set<std::string>{}).first;
  found->second.emplace(field);
}

std::map<std::string, std::set<std::string>> FieldReads::snapshot() const {
  std::lock_guard lock(mutex_);
  return {fields_.begin(), fields_.end()};
}

std::shared_ptr<const motion::MotionAtom> CompileContext::motion_atom(std::string_view name) const {
  if (!motion_atoms) return nullptr;
  auto found = motion_atoms->find(std::string(name));
  if (found == motion_atoms->end()) return nullptr;
  // Shares ownership of the whole table, so the atom lives as long as any
  // compiled node that names it.
  return std::shared_ptr<const motion::MotionAtom>(motion_atoms, &found->second);
}

std::vector<std::string> item_names(std::string_view item) {
  std::string name(item);
  return {name, name + "_index", name + "_first", name + "_last"};
}

CompileScope CompileScope::with_item(std::string_view item) const {
  CompileScope extended = *this;
  for (std::string& name : item_names(item)) extended.names.insert(std::move(name));
  return extended;
}

std::optional<std::string> check_local(const CompileScope& scope, std::string_view context, std::string_view name,
                                       std::optional<vocabulary::LocalType> type) {
  if (!scope.owner || !scope.owner->locals) return std::nullopt;
  const vocabulary::LocalType* declared = scope.owner->locals->find(name);
  if (declared == nullptr) return std::string(context) + ": undeclared local " + std::string(name);
  if (type && *declared != *type) {
    return std::string(context) + ": local " + std::string(name) + " must be " +
           std::string(vocabulary::kLocalTypeNames[static_cast<std::size_t>(*type)]);
  }
  return std::nullopt;
}

bool is_identifier(std::string_view text) noexcept {
  if (text.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(text.front())) return false;
  return std::all_of(text.begin() + 1, text.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

std::string debug_list(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (char c : names[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += ']';
  return out;
}

}  // namespace tavrin::interpreter::compile
