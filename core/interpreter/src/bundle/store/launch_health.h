#pragma once

// The launch-health record ("launch-health.json"): the stored generation being
// launched with its count of launches not yet proven healthy, and the
// generations discarded per tier. A record is valid only for the build stamp
// it was written with. `LaunchAdmission` is the rule that refuses a stored
// generation launched twice without being proven.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/base/json_value.h"
#include "core/interpreter/src/bundle/store/chain.h"

namespace tavrin::interpreter::bundle {

struct BundleStamp {
  std::string vocabulary;
  std::string build;
};

struct LaunchEntry {
  std::string generation;
  std::uint32_t unproven = 0;
  Tier tier = Tier::Public;
  friend bool operator==(const LaunchEntry&, const LaunchEntry&) = default;
};

struct DiscardedEntry {
  std::string generation;
  std::optional<std::string> order;
  friend bool operator==(const DiscardedEntry&, const DiscardedEntry&) = default;
};

struct LaunchHealthRecord {
  std::optional<LaunchEntry> launch;
  std::map<Tier, DiscardedEntry> discarded;
  friend bool operator==(const LaunchHealthRecord&, const LaunchHealthRecord&) = default;
};

// None when the value is malformed or carries another stamp.
[[nodiscard]] std::optional<LaunchHealthRecord> read_launch_health(const json::JsonValue& value,
                                                                   const BundleStamp& stamp);
[[nodiscard]] json::JsonValue write_launch_health(const LaunchHealthRecord& record, const BundleStamp& stamp);

// The admission of stored generations at start. `admit` answers whether the
// candidate is refused; a refusal and every change of the record are left in
// `drop_tier` and `to_write` for the caller to hand to the store.
class LaunchAdmission {
 public:
  LaunchAdmission(std::string exempt_generation, LaunchHealthRecord stored)
      : exempt_(std::move(exempt_generation)), stored_(stored), current_(std::move(stored)) {}

  struct Candidate {
    std::string generation;
    std::optional<std::string> order;
    Tier tier = Tier::Public;
  };
  // True when the candidate is discarded.
  bool admit(const Candidate& candidate);

  [[nodiscard]] const LaunchHealthRecord& current() const { return current_; }
  // The record to write, once; none when nothing changed since the last take.
  std::optional<LaunchHealthRecord> take_write() { return std::exchange(to_write_, std::nullopt); }
  // The tier whose stored bundle is to be dropped, once.
  std::optional<Tier> take_drop() { return std::exchange(drop_tier_, std::nullopt); }

 private:
  void write_if_changed(LaunchHealthRecord record);

  std::string exempt_;
  LaunchHealthRecord stored_;
  LaunchHealthRecord current_;
  std::optional<LaunchHealthRecord> to_write_;
  std::optional<Tier> drop_tier_;
};

}  // namespace tavrin::interpreter::bundle
