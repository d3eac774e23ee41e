#pragma once

// Render ids: the id book that one planning pass of a screen instance keeps
// for its interactive targets (menu rows, linked runs, rich-text links), so
// that a target asked for again under the same key keeps its id from one
// render to the next; and the dependency keys that name the bindings a
// change touched.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::interpreter::render {

// What an id names. Kind 254 is a rich-text link with its two key texts;
// the other kinds are the callers' own descriptors, only stored here.
struct IdTarget {
  std::uint8_t kind = 255;
  std::string first;
  std::string second;
  friend bool operator==(const IdTarget&, const IdTarget&) = default;
};

inline constexpr std::uint8_t kLinkTarget = 254;

struct IdEntry {
  std::string name;
  IdTarget target;
  // The actions to run when the target is pressed (opaque here).
  std::shared_ptr<const void> actions;
  std::uint64_t id = 0;
  std::uint64_t index = 0;
};

// Owner: the interpreter kernel's thread, for one planning pass.
class RenderIds {
 public:
  // `previous` is the previous pass's book (empty at the first render);
  // `counter` is the instance's id counter, holding the next unused id.
  RenderIds(std::vector<IdEntry> previous, std::shared_ptr<std::uint64_t> counter)
      : previous_(std::move(previous)), counter_(std::move(counter)) {}

  // The previous pass's id for (name, index), else a fresh one.
  std::uint64_t id_for(std::string_view name, std::uint64_t index, std::shared_ptr<const void> actions,
                       IdTarget target);
  // As `id_for`, but an earlier entry matches only as a link with equal texts.
  std::uint64_t id_for_link(std::string_view name, std::uint64_t index, const IdTarget& link);

  [[nodiscard]] const std::vector<IdEntry>& entries() const noexcept { return entries_; }
  // This pass's book, to be the next pass's previous one.
  [[nodiscard]] std::vector<IdEntry> take_entries() { return std::move(entries_); }

 private:
  std::uint64_t fresh_id() { return (*counter_)++; }

  std::vector<IdEntry> previous_;
  std::vector<IdEntry> entries_;
  std::shared_ptr<std::uint64_t> counter_;
};

// A binding that can change: ["params", name], ["local", name], ["overlay",
// name, "armed"] ... Ordered element by element, a prefix first.
using DependencyKey = std::vector<std::string>;
using DependencyKeySet = std::set<DependencyKey>;

namespace ids {

[[nodiscard]] DependencyKeySet collect_path(const std::optional<std::vector<DependencyKey>>& keys);
// ["params", name] for every param whose value differs between the maps; a
// missing param counts as null.
[[nodiscard]] DependencyKeySet dependency_keys(const json::JsonObject& old_params, const json::JsonObject& new_params);

}  // namespace ids

// True when the key's texts equal the present entries of `parts`, in order
// and in number.
[[nodiscard]] bool equals_parts(const DependencyKey& key, const std::vector<std::optional<std::string_view>>& parts);

}  // namespace tavrin::interpreter::render
