#include <charconv>
#include <string>

#include "native/host/window_places.h"

// The window places file's lines and the hex form the kept files share:
// pure text work, apart from the store and its writer thread.

namespace tavrin::native_host {

std::optional<std::vector<std::uint8_t>> read_lower_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

std::string lower_hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

namespace {

// A signed 32-bit integer in canonical decimal form: no "+", no leading
// zeros, no "-0".
std::optional<std::int32_t> read_canonical_i32(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (std::to_string(value) != text) return std::nullopt;
  return value;
}

std::vector<std::string_view> split_spaces(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t space = line.find(' ', start);
    fields.push_back(line.substr(start, space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return fields;
}

}  // namespace

Expected<WindowPlaceEntries, std::string> parse_window_places(const std::vector<std::string_view>& lines) {
  WindowPlaceEntries entries;
  for (const std::string_view line : lines) {
    if (entries.size() == kKeptWindowPlaces) return tl::unexpected(std::string("too_many"));
    const auto fields = split_spaces(line);
    if (fields.size() != 6) return tl::unexpected(std::string("line"));
    auto arrangement = read_lower_hex(fields[0]);
    if (!arrangement || arrangement->empty() || arrangement->size() > 1024) {
      return tl::unexpected(std::string("line"));
    }
    std::int32_t numbers[4];
    for (int i = 0; i < 4; ++i) {
      const auto number = read_canonical_i32(fields[1 + i]);
      if (!number) return tl::unexpected(std::string("line"));
      numbers[i] = *number;
    }
    if (fields[5] != "0" && fields[5] != "1") return tl::unexpected(std::string("line"));
    if (numbers[2] < 1 || numbers[3] < 1) return tl::unexpected(std::string("bounds"));
    const bool repeated = std::any_of(entries.begin(), entries.end(),
                                      [&](const auto& entry) { return entry.first == *arrangement; });
    if (repeated) return tl::unexpected(std::string("repeated"));
    entries.emplace_back(*std::move(arrangement),
                         WindowPlace{{numbers[0], numbers[1], numbers[2], numbers[3]}, fields[5] == "1"});
  }
  return entries;
}

std::string window_places_text(const WindowPlaceEntries& entries) {
  std::string text(kWindowPlacesFile.first_line);
  text += '\n';
  for (const auto& [arrangement, place] : entries) {
    text += lower_hex(arrangement);
    for (const std::int32_t number : {place.bounds.left, place.bounds.top, place.bounds.width, place.bounds.height}) {
      text += ' ';
      text += std::to_string(number);
    }
    text += place.maximized ? " 1\n" : " 0\n";
  }
  return text;
}

}  // namespace tavrin::native_host
