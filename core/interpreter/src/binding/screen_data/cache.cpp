#include "core/interpreter/src/binding/screen_data/cache.h"

#include <algorithm>
#include <utility>

#include "core/interpreter/src/binding/screen_data/documents.h"
#include "core/interpreter/src/expression/evaluate.h"

namespace tavrin::interpreter::screen_data {

using json::JsonValue;

std::string load_key_text(std::string_view source, const json::JsonObject& params) {
  std::vector<const json::JsonMember*> members;
  members.reserve(params.size());
  for (const json::JsonMember& member : params) members.push_back(&member);
  std::stable_sort(members.begin(), members.end(),
                   [](const json::JsonMember* a, const json::JsonMember* b) { return utf16_less(a->key, b->key); });
  std::string key(source);
  for (const json::JsonMember* member : members) {
    key.push_back('|');
    key += member->key;
    key.push_back('=');
    key += expression::to_display_text(member->value);
  }
  return key;
}

StoredSourceValue ScreenDataCache::store(std::string_view key, std::string_view source, JsonValue value,
                                         std::uint64_t now, bool peek_only) {
  std::uint64_t version = now;
  for (const SourceOverlay& overlay : overlays_) {
    if (overlay.source != source || !overlay.transform) continue;
    if (overlay.expires_at && now > *overlay.expires_at) continue;
    JsonValue result = (*overlay.transform)(value);
    if (result == value) continue;
    value = std::move(result);
    version = std::max(version, overlay.version);
  }
  if (const SharedTransform* transform = transforms_.find(source); transform && *transform) {
    value = (**transform)(value);
  }
  bool stored = !peek_only;
  if (const CachedSourceValue* held = values_.find(key); stored && held && held->as_of > now) stored = false;
  if (stored) {
    values_.insert(std::string(key), CachedSourceValue{std::string(source), value, now, version, ++use_clock_});
  }
  return StoredSourceValue{std::move(value), version, stored};
}

std::optional<VersionedValue> ScreenDataCache::get(std::string_view key) {
  CachedSourceValue* entry = values_.find(key);
  if (!entry) return std::nullopt;
  entry->use_stamp = ++use_clock_;
  return VersionedValue{entry->value, entry->version};
}

void ScreenDataCache::trim(const std::function<bool(std::string_view key)>& is_free_key) {
  if (values_.size() <= limit_) return;
  std::vector<std::pair<std::uint64_t, std::string>> free;
  for (const auto& [key, entry] : values_) {
    if (is_free_key(key)) free.emplace_back(entry.use_stamp, key);
  }
  std::sort(free.begin(), free.end());
  for (const auto& [stamp, key] : free) {
    if (values_.size() <= limit_) break;
    values_.remove(key);
  }
}

void ScreenDataCache::drop_sources(const std::vector<std::string>& sources) {
  std::vector<std::string> dropped;
  for (const auto& [key, entry] : values_) {
    if (std::find(sources.begin(), sources.end(), entry.source) != sources.end()) dropped.push_back(key);
  }
  for (const std::string& key : dropped) values_.remove(key);
}

std::vector<SourceOverlay> ScreenDataCache::overlays_after(std::string_view source, std::uint64_t version) const {
  std::vector<SourceOverlay> found;
  for (const SourceOverlay& overlay : overlays_) {
    if (overlay.source == source && overlay.version > version) found.push_back(overlay);
  }
  return found;
}

}  // namespace tavrin::interpreter::screen_data
