#pragma once

// Test support for sign-in code: JWTs with chosen claims (unsigned: the client
// never checks the signature) and an in-memory device-only secrets store that
// can be told to fail. Only tests include this.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/json_text.h"
#include "core/client-protocol/device_secrets_port.h"
#include "core/client-protocol/http_request.h"
#include "core/client-protocol/jwt_claims.h"

namespace tavrin::client_protocol::testing {

// An answer with the status and body text; none: the body passed its bound.
inline HttpAnswer answer_of(std::uint16_t status, std::optional<std::string> body) {
  HttpAnswer answer;
  answer.head.status = status;
  if (body) answer.body = std::vector<std::uint8_t>(body->begin(), body->end());
  return answer;
}

// A JWT whose payload is the given JSON object text.
inline std::string jwt_with_payload(std::string_view payload_json) {
  const std::vector<std::uint8_t> head{'{', '}'};
  const std::vector<std::uint8_t> payload(payload_json.begin(), payload_json.end());
  return base64url_encode(head) + "." + base64url_encode(payload) + ".c2ln";
}

// A JWT for `sub` issued at `iat` living `lifetime_s` seconds, with an "abd"
// claim when given; `serial` makes otherwise equal tokens differ.
inline std::string make_jwt(std::string_view sub, std::int64_t iat, std::int64_t lifetime_s,
                            std::optional<std::string> abd = std::nullopt, int serial = 0) {
  std::string payload = "{\"sub\":\"" + std::string(sub) + "\",\"iat\":" + std::to_string(iat) +
                        ",\"exp\":" + std::to_string(iat + lifetime_s) + ",\"n\":" + std::to_string(serial);
  if (abd) payload += ",\"abd\":\"" + *abd + "\"";
  payload += "}";
  return jwt_with_payload(payload);
}

class MemorySecrets final : public DeviceOnlySecretsPort {
 public:
  Expected<std::optional<std::vector<std::uint8_t>>> read(std::string_view name) const override {
    std::lock_guard lock(mutex_);
    ++reads_;
    if (fail_reads_ || failing_.count(std::string(name)) != 0) return tl::unexpected(Failure{"read", "read:5 refused"});
    auto found = values_.find(std::string(name));
    if (found == values_.end()) return std::optional<std::vector<std::uint8_t>>();
    return std::optional<std::vector<std::uint8_t>>(found->second);
  }
  Expected<void> write(std::string_view name, std::vector<std::uint8_t> value) const override {
    std::lock_guard lock(mutex_);
    if (fail_writes_ || failing_.count(std::string(name)) != 0) {
      return tl::unexpected(Failure{"write", "write:28 full"});
    }
    ++writes_;
    values_[std::string(name)] = std::move(value);
    return {};
  }
  Expected<void> remove(std::string_view name) const override {
    std::lock_guard lock(mutex_);
    if (failing_.count(std::string(name)) != 0) return tl::unexpected(Failure{"delete", "delete:5 refused"});
    values_.erase(std::string(name));
    return {};
  }

  void set_fail_reads(bool fail) {
    std::lock_guard lock(mutex_);
    fail_reads_ = fail;
  }
  void set_fail_writes(bool fail) {
    std::lock_guard lock(mutex_);
    fail_writes_ = fail;
  }
  // Every read, write and removal of the name fails.
  void set_failing(const std::string& name, bool fail) {
    std::lock_guard lock(mutex_);
    if (fail) {
      failing_.insert(name);
    } else {
      failing_.erase(name);
    }
  }
  int writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, value] : values_) out.push_back(name);
    return out;
  }
  void put(std::string name, std::string text) {
    std::lock_guard lock(mutex_);
    values_[std::move(name)] = std::vector<std::uint8_t>(text.begin(), text.end());
  }
  std::optional<std::string> text(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return std::string(found->second.begin(), found->second.end());
  }
  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::vector<std::uint8_t>> values_;
  mutable int reads_ = 0;
  mutable int writes_ = 0;
  std::set<std::string> failing_;
  bool fail_reads_ = false;
  bool fail_writes_ = false;
};

}  // namespace tavrin::client_protocol::testing
