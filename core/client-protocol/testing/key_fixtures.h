#pragma once

// Test support for device keys: a key port that makes numbered keys, signs by
// echoing the message, and can be told to fail; and an event sink that keeps
// the log lines. Only tests include this.

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/client-protocol/key_item_store.h"
#include "core/client-protocol/user_confirmation_key_port.h"

namespace tavrin::client_protocol::testing {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class FakeKeyPort final : public UserConfirmationKeyPort {
 public:
  Expected<CreatedKey, KeyPortError> create() const override {
    std::lock_guard lock(mutex_);
    ++creates_;
    if (create_failure_) return tl::unexpected(*create_failure_);
    const std::string name = "key-" + std::to_string(creates_);
    keys_.insert(name);
    return CreatedKey{bytes_of(name), bytes_of("public-" + name)};
  }
  Expected<std::vector<std::uint8_t>, KeyPortError> sign(std::span<const std::uint8_t> representation,
                                                         std::string_view message,
                                                         std::string_view reason) const override {
    std::lock_guard lock(mutex_);
    last_reason_ = std::string(reason);
    if (sign_failure_) return tl::unexpected(*sign_failure_);
    if (keys_.count(std::string(representation.begin(), representation.end())) == 0) {
      return tl::unexpected(KeyPortError{KeyPortError::Invalidated{}});
    }
    return bytes_of(message);
  }
  Expected<void, KeyPortError> remove(std::span<const std::uint8_t> representation) const override {
    std::lock_guard lock(mutex_);
    const std::string name(representation.begin(), representation.end());
    removes_.push_back(name);
    if (remove_failure_) return tl::unexpected(*remove_failure_);
    keys_.erase(name);
    return {};
  }

  void fail_create(std::optional<KeyPortError> failure) {
    std::lock_guard lock(mutex_);
    create_failure_ = std::move(failure);
  }
  void fail_sign(std::optional<KeyPortError> failure) {
    std::lock_guard lock(mutex_);
    sign_failure_ = std::move(failure);
  }
  void fail_remove(std::optional<KeyPortError> failure) {
    std::lock_guard lock(mutex_);
    remove_failure_ = std::move(failure);
  }
  void add_key(const std::string& name) {
    std::lock_guard lock(mutex_);
    keys_.insert(name);
  }
  bool holds(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return keys_.count(name) != 0;
  }
  int creates() const {
    std::lock_guard lock(mutex_);
    return creates_;
  }
  std::vector<std::string> removes() const {
    std::lock_guard lock(mutex_);
    return removes_;
  }
  std::string last_reason() const {
    std::lock_guard lock(mutex_);
    return last_reason_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::set<std::string> keys_;
  mutable int creates_ = 0;
  mutable std::vector<std::string> removes_;
  mutable std::string last_reason_;
  std::optional<KeyPortError> create_failure_;
  std::optional<KeyPortError> sign_failure_;
  std::optional<KeyPortError> remove_failure_;
};

class EventLines {
 public:
  KeyEventSink sink() {
    return [this](const KeyEvent& event) {
      std::lock_guard lock(mutex_);
      lines_.push_back(key_event_line(event));
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace tavrin::client_protocol::testing
