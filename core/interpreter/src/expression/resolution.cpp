#include "core/interpreter/src/expression/resolution.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <string>

namespace tavrin::interpreter::expression {

using json::JsonArray;

namespace {

// Byte offsets of the scalar values of a UTF-8 text (ill-formed bytes count
// as one scalar each).
template <class Visit>
void each_scalar(std::string_view text, Visit&& visit) {
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(text.data(), at, length, c);
    if (!visit(start, at, c)) return;
  }
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  each_scalar(text, [&](std::int32_t, std::int32_t, UChar32) { return ++count, true; });
  return count;
}

std::string trimmed(std::string_view text) {
  std::int32_t first = -1;
  std::int32_t end = 0;
  each_scalar(text, [&](std::int32_t start, std::int32_t stop, UChar32 c) {
    if (c < 0 || !u_isUWhiteSpace(c)) {
      if (first < 0) first = start;
      end = stop;
    }
    return true;
  });
  if (first < 0) return {};
  return std::string(text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first)));
}

// An integral number usable as an index or a member name.
std::optional<std::int64_t> integral(const JsonValue& key) {
  const auto number = key.as_number();
  if (!number || std::trunc(*number) != *number || std::fabs(*number) >= 1e15) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

std::optional<JsonValue> member(const JsonValue& value, std::string_view name) {
  if (const JsonValue* found = value.get(name)) return *found;
  return std::nullopt;
}

std::optional<JsonValue> step_of(const JsonValue& value, const PathSegment& segment) {
  if (const auto* field = std::get_if<PathSegment::Field>(&segment.step)) {
    if (auto text = value.as_str()) {
      if (field->name == "length") return JsonValue::from_number(static_cast<double>(scalar_count(*text)));
      if (field->name == "line_count") {
        double lines = 1;
        for (char c : *text) lines += c == '\n' ? 1 : 0;
        return JsonValue::from_number(lines);
      }
      if (field->name == "trim") return JsonValue::from_string(trimmed(*text));
      return std::nullopt;
    }
    if (const JsonArray* items = value.as_array()) {
      if (field->name == "length") return JsonValue::from_number(static_cast<double>(items->size()));
      return std::nullopt;
    }
    return member(value, field->name);
  }
  if (const auto* index = std::get_if<PathSegment::Index>(&segment.step)) {
    if (index->index > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return at_index(value, static_cast<std::int64_t>(index->index));
  }
  if (const auto* key = std::get_if<PathSegment::Value>(&segment.step)) {
    if (value.is_object()) {
      if (auto text = key->value.as_str()) return member(value, *text);
      if (auto number = integral(key->value)) return member(value, std::to_string(*number));
      return std::nullopt;
    }
    if (value.is_string() || value.is_array()) {
      if (auto number = integral(key->value)) return at_index(value, *number);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<JsonValue> at_index(const JsonValue& value, std::int64_t index) {
  if (index < 0) return std::nullopt;
  const auto wanted = static_cast<std::uint64_t>(index);
  if (const JsonArray* items = value.as_array()) {
    if (wanted < items->size()) return (*items)[wanted];
    return std::nullopt;
  }
  auto text = value.as_str();
  if (!text) return std::nullopt;
  std::optional<JsonValue> found;
  std::uint64_t position = 0;
  each_scalar(*text, [&](std::int32_t start, std::int32_t stop, UChar32) {
    if (position++ != wanted) return true;
    found = JsonValue::from_str(text->substr(static_cast<std::size_t>(start), static_cast<std::size_t>(stop - start)));
    return false;
  });
  return found;
}

JsonValue resolve_path_from(const JsonValue& root, const std::vector<PathSegment>& steps, std::size_t first) {
  JsonValue at = root;
  for (std::size_t i = first; i < steps.size(); ++i) {
    auto next = step_of(at, steps[i]);
    if (!next) return JsonValue();
    at = std::move(*next);
  }
  return at;
}

std::string trim_white_space(std::string_view text) { return trimmed(text); }

JsonValue resolve_path(const JsonValue& root, const std::vector<PathSegment>& steps) {
  return resolve_path_from(root, steps, 0);
}

}  // namespace tavrin::interpreter::expression
