#include "core/interpreter/src/bundle/store/launch_health.h"

#include <cmath>

namespace tavrin::interpreter::bundle {

namespace {

using json::JsonObject;
using json::JsonValue;

std::optional<std::string_view> text_member(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.get(key);
  return member ? member->as_str() : std::nullopt;
}

}  // namespace

std::optional<LaunchHealthRecord> read_launch_health(const JsonValue& value, const BundleStamp& stamp) {
  const JsonValue* stamp_value = value.get("stamp");
  if (!stamp_value) return std::nullopt;
  const auto vocabulary = text_member(*stamp_value, "vocabulary");
  const auto build = text_member(*stamp_value, "build");
  if (!vocabulary || !build || *vocabulary != stamp.vocabulary || *build != stamp.build) return std::nullopt;

  LaunchHealthRecord record;
  if (const JsonValue* launch = value.get("launch")) {
    const auto tier_text = text_member(*launch, "tier");
    const auto tier = tier_text ? tier_from_word(*tier_text) : std::nullopt;
    const auto generation = text_member(*launch, "generation");
    const JsonValue* unproven = launch->get("unproven");
    const auto count = unproven ? unproven->as_number() : std::nullopt;
    if (!tier || !generation || !is_digest_text(*generation) || !count || *count < 0 || *count > 4294967295.0 ||
        std::floor(*count) != *count) {
      return std::nullopt;
    }
    record.launch = LaunchEntry{std::string(*generation), static_cast<std::uint32_t>(*count), *tier};
  }
  const JsonValue* discarded = value.get("discarded");
  if (!discarded || !discarded->is_object()) return std::nullopt;
  for (Tier tier : {Tier::Public, Tier::Account}) {
    const JsonValue* entry = discarded->get(tier_word(tier));
    if (!entry) continue;
    DiscardedEntry read;
    if (const JsonValue* order = entry->get("order")) {
      if (!order->is_string()) return std::nullopt;
      read.order = std::string(*order->as_str());
    }
    const auto generation = text_member(*entry, "generation");
    if (!generation || !is_digest_text(*generation)) return std::nullopt;
    read.generation = std::string(*generation);
    record.discarded.emplace(tier, std::move(read));
  }
  return record;
}

JsonValue write_launch_health(const LaunchHealthRecord& record, const BundleStamp& stamp) {
  JsonObject root;
  root.insert("stamp", JsonValue::from_object(JsonObject{{"vocabulary", JsonValue::from_str(stamp.vocabulary)},
                                                         {"build", JsonValue::from_str(stamp.build)}}));
  if (record.launch) {
    root.insert("launch",
                JsonValue::from_object(JsonObject{{"tier", JsonValue::from_str(tier_word(record.launch->tier))},
                                                  {"generation", JsonValue::from_str(record.launch->generation)},
                                                  {"unproven", JsonValue::from_number(record.launch->unproven)}}));
  }
  JsonObject discarded;
  for (const auto& [tier, entry] : record.discarded) {
    JsonObject item{{"generation", JsonValue::from_str(entry.generation)}};
    if (entry.order) item.insert("order", JsonValue::from_str(*entry.order));
    discarded.insert(std::string(tier_word(tier)), JsonValue::from_object(std::move(item)));
  }
  root.insert("discarded", JsonValue::from_object(std::move(discarded)));
  return JsonValue::from_object(std::move(root));
}

void LaunchAdmission::write_if_changed(LaunchHealthRecord record) {
  if (record == current_) return;
  current_ = record;
  to_write_ = std::move(record);
}

bool LaunchAdmission::admit(const Candidate& candidate) {
  if (candidate.generation == exempt_) return false;
  std::uint32_t done = 0;
  if (stored_.launch && stored_.launch->tier == candidate.tier && stored_.launch->generation == candidate.generation) {
    done = stored_.launch->unproven;
  }
  if (done > 1) {
    drop_tier_ = candidate.tier;
    LaunchHealthRecord record{current_.launch, current_.discarded};
    record.discarded.insert_or_assign(candidate.tier, DiscardedEntry{candidate.generation, candidate.order});
    write_if_changed(std::move(record));
    return true;
  }
  const std::uint32_t next = done == UINT32_MAX ? done : done + 1;
  write_if_changed(LaunchHealthRecord{LaunchEntry{candidate.generation, next, candidate.tier}, current_.discarded});
  return false;
}

}  // namespace tavrin::interpreter::bundle
