#pragma once

// Test helper: builds canonical CBOR bytes from a small expression tree, so a
// test can state a record as {0: 5, 1: "text"} instead of as hex.
//   C::map({{0, C::u(5)}, {1, C::t("text")}}).bytes()

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "desktop/WireBytes/wire_bytes.h"

namespace tavrin::desktop::testing {

class C {
 public:
  static C u(std::uint64_t n) { return head(0x00, n); }
  static C f(double x) {
    C c;
    wire_bytes::append_f64(c.bytes_, x);
    return c;
  }
  static C t(std::string_view s) {
    C c = head(0x60, s.size());
    c.bytes_.insert(c.bytes_.end(), s.begin(), s.end());
    return c;
  }
  static C b(bool v) { return raw({static_cast<std::uint8_t>(v ? 0xF5 : 0xF4)}); }
  static C null() { return raw({0xF6}); }
  static C raw(std::vector<std::uint8_t> bytes) {
    C c;
    c.bytes_ = std::move(bytes);
    return c;
  }
  static C arr(std::initializer_list<C> items) {
    C c = head(0x80, items.size());
    for (const auto& i : items) c.append(i);
    return c;
  }
  static C arr(const std::vector<C>& items) {
    C c = head(0x80, items.size());
    for (const auto& i : items) c.append(i);
    return c;
  }
  // Unsigned keys, written in the order given.
  static C map(std::initializer_list<std::pair<std::uint64_t, C>> entries) {
    C c = head(0xA0, entries.size());
    for (const auto& [k, v] : entries) {
      c.append(u(k));
      c.append(v);
    }
    return c;
  }
  // Text keys, written in the order given.
  static C names(std::initializer_list<std::pair<std::string, C>> entries) {
    C c = head(0xA0, entries.size());
    for (const auto& [k, v] : entries) {
      c.append(t(k));
      c.append(v);
    }
    return c;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  operator const std::vector<std::uint8_t>&() const { return bytes_; }

 private:
  static C head(std::uint8_t major, std::uint64_t n) {
    C c;
    wire_bytes::append_head(c.bytes_, major, n);
    return c;
  }
  void append(const C& other) { bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end()); }
  std::vector<std::uint8_t> bytes_;
};

}  // namespace tavrin::desktop::testing
