#pragma once

// The screen-data value cache of one binding: the last value seen for every
// load key (a source name with its parameters), after the local adjustments
// of that source: short-lived overlays (local edits that expire) and the
// transform of a source object registered under the source name. Screen
// instances read their sources from it synchronously, and every arriving
// value passes through it before it reaches a source slot.
//
// Owner: the kernel's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_value.h"
#include "core/interpreter/src/binding/screen_data/insertion_map.h"

namespace tavrin::interpreter::screen_data {

// Takes the current value and answers the adjusted one.
using SourceTransform = std::function<json::JsonValue(const json::JsonValue&)>;
using SharedTransform = std::shared_ptr<const SourceTransform>;

// The load key text: the source name, then for each parameter in UTF-16
// order of names "|name=" and the value's display text (null gives "").
[[nodiscard]] std::string load_key_text(std::string_view source, const json::JsonObject& params);

struct CachedSourceValue {
  std::string source;
  json::JsonValue value;
  std::uint64_t as_of = 0;
  // The larger of `as_of` and the versions of the overlays that changed it.
  std::uint64_t version = 0;
  std::uint64_t use_stamp = 0;
};

struct SourceOverlay {
  // Skipped once now is past it.
  std::optional<std::uint64_t> expires_at;
  std::string source;
  SharedTransform transform;
  std::uint64_t version = 0;
};

struct StoredSourceValue {
  json::JsonValue value;
  std::uint64_t version = 0;
  bool stored = false;
};

struct VersionedValue {
  json::JsonValue value;
  std::uint64_t version = 0;
};

class ScreenDataCache {
 public:
  // The kernel keeps this many entries with free keys.
  static constexpr std::uint64_t kKernelLimit = 64;

  explicit ScreenDataCache(std::uint64_t limit) : limit_(limit) {}

  // Adjusts the value by the source's live overlays and its transform, and
  // stores it unless `peek_only` or the entry held is newer than now.
  StoredSourceValue store(std::string_view key, std::string_view source, json::JsonValue value, std::uint64_t now,
                          bool peek_only);
  [[nodiscard]] std::optional<VersionedValue> get(std::string_view key);
  // Removes the least recently used entries whose key no bound source uses
  // (`is_free_key`) while more than the limit are held; keys in use stay,
  // so the cache may stay above its limit.
  void trim(const std::function<bool(std::string_view key)>& is_free_key);
  // Forgets the values of the named sources (their documents changed).
  void drop_sources(const std::vector<std::string>& sources);
  // The overlays of the source newer than `version`, in list order, expired
  // or not.
  [[nodiscard]] std::vector<SourceOverlay> overlays_after(std::string_view source, std::uint64_t version) const;

  [[nodiscard]] std::vector<SourceOverlay>& overlays() { return overlays_; }
  [[nodiscard]] InsertionMap<SharedTransform>& transforms() { return transforms_; }
  [[nodiscard]] const InsertionMap<CachedSourceValue>& values() const { return values_; }

 private:
  InsertionMap<CachedSourceValue> values_;
  std::vector<SourceOverlay> overlays_;
  InsertionMap<SharedTransform> transforms_;
  std::uint64_t limit_;
  std::uint64_t use_clock_ = 0;
};

}  // namespace tavrin::interpreter::screen_data
