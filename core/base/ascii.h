#pragma once

// Letters and digits of ASCII, whatever the locale: the case-blind compares
// of schemes, hosts and header names, and the hexadecimal digits of escapes.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin::ascii {

// `c` with A–Z lowered; every other byte as it is.
constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `c` is one of 0–9.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `text` with A–Z lowered.
inline std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

// Whether `a` and `b` are the same text once A–Z are lowered.
constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether `text` begins with `lower_prefix` once A–Z of `text` are lowered;
// the prefix is written in lower case.
constexpr bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    if (lower(text[i]) != lower_prefix[i]) return false;
  }
  return true;
}

// The value of a hexadecimal digit of either case, or -1.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace tavrin::ascii
