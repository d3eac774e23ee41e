#pragma once

// Insertion-ordered maps and sets keyed by exact name bytes: walks follow the
// document's order, lookups go through a hash index.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrin::interpreter::vocabulary {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

template <class V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  void reserve(std::size_t count) {
    entries_.reserve(count);
    index_.reserve(count);
  }
  // Adds the entry at the end; a name already present keeps its place and
  // takes the new value.
  void insert(std::string name, V value) {
    if (auto found = index_.find(std::string_view(name)); found != index_.end()) {
      entries_[found->second].second = std::move(value);
      return;
    }
    index_.emplace(name, entries_.size());
    entries_.emplace_back(std::move(name), std::move(value));
  }
  [[nodiscard]] const V* find(std::string_view name) const {
    auto found = index_.find(name);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
  }
  [[nodiscard]] bool contains(std::string_view name) const { return index_.find(name) != index_.end(); }
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  [[nodiscard]] auto begin() const noexcept { return entries_.begin(); }
  [[nodiscard]] auto end() const noexcept { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
};

// Names in the order of their first occurrence; a repeat is dropped.
class OrderedSet {
 public:
  OrderedSet() = default;
  explicit OrderedSet(const std::vector<std::string>& names) {
    for (const std::string& name : names) insert(name);
  }
  // True when the name was new.
  bool insert(std::string name) {
    if (index_.find(std::string_view(name)) != index_.end()) return false;
    index_.emplace(name, names_.size());
    names_.push_back(std::move(name));
    return true;
  }
  [[nodiscard]] bool contains(std::string_view name) const { return index_.find(name) != index_.end(); }
  [[nodiscard]] std::size_t size() const noexcept { return names_.size(); }
  [[nodiscard]] bool empty() const noexcept { return names_.empty(); }
  [[nodiscard]] const std::vector<std::string>& names() const noexcept { return names_; }
  [[nodiscard]] auto begin() const noexcept { return names_.begin(); }
  [[nodiscard]] auto end() const noexcept { return names_.end(); }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
};

}  // namespace tavrin::interpreter::vocabulary
