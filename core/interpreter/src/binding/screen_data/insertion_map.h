#pragma once

// A small map from text keys to values that iterates in insertion order. A
// key inserted again keeps its place and takes the new value; removal keeps
// the order of the rest. Lookups are linear: the screen-data tables it
// serves hold a few dozen entries at most.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::interpreter::screen_data {

template <class Value>
class InsertionMap {
 public:
  using Entry = std::pair<std::string, Value>;

  [[nodiscard]] Value* find(std::string_view key) {
    const auto at = position(key);
    return at == entries_.end() ? nullptr : &at->second;
  }
  [[nodiscard]] const Value* find(std::string_view key) const {
    const auto at = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    return at == entries_.end() ? nullptr : &at->second;
  }
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Inserts or replaces in place; answers the value that was replaced.
  std::optional<Value> insert(std::string key, Value value) {
    const auto at = position(key);
    if (at != entries_.end()) {
      std::optional<Value> old(std::move(at->second));
      at->second = std::move(value);
      return old;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    return std::nullopt;
  }

  std::optional<Value> remove(std::string_view key) {
    const auto at = position(key);
    if (at == entries_.end()) return std::nullopt;
    std::optional<Value> old(std::move(at->second));
    entries_.erase(at);
    return old;
  }

  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  [[nodiscard]] auto begin() noexcept { return entries_.begin(); }
  [[nodiscard]] auto end() noexcept { return entries_.end(); }
  [[nodiscard]] auto begin() const noexcept { return entries_.begin(); }
  [[nodiscard]] auto end() const noexcept { return entries_.end(); }

 private:
  [[nodiscard]] typename std::vector<Entry>::iterator position(std::string_view key) {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  }
  std::vector<Entry> entries_;
};

}  // namespace tavrin::interpreter::screen_data
