#include "core/native-strings/native_strings.h"

#include "core/base/panic.h"

namespace tavrin::native_strings {
namespace {

constexpr NativeText kTable[] = {
#include "core/native-strings/native_table.inc"
};
static_assert(std::size(kTable) == kEntryCount);

}  // namespace

std::string TextError::debug_text() const {
  switch (kind) {
    case Kind::no_text:
      return "NoText";
    case Kind::arguments:
      return "Arguments";
    case Kind::syntax:
      return "Syntax(" + syntax.message + ")";
    case Kind::format:
      return "Format(" + format.debug_text() + ")";
  }
  return "NoText";
}

std::span<const NativeText> table() { return std::span<const NativeText>(kTable); }

const NativeText& entry(NativeKey key) { return kTable[static_cast<std::size_t>(key)]; }

Expected<std::string, TextError> format(const NativeText& entry, std::uint8_t language,
                                        const std::vector<ArgumentValue>& values) {
  std::string_view chosen = language < entry.texts.size() ? entry.texts[language] : std::string_view();
  if (chosen.empty()) chosen = entry.texts[app_language::kEnglish];
  if (chosen.empty()) return tl::unexpected(TextError{TextError::Kind::no_text, {}, {}});
  if (values.size() != entry.argument_count) return tl::unexpected(TextError{TextError::Kind::arguments, {}, {}});
  message_format::NamedValues named;
  named.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const bool is_text = std::holds_alternative<std::string>(values[i]);
    if (is_text != (entry.arguments[i].kind == ArgumentKind::text)) {
      return tl::unexpected(TextError{TextError::Kind::arguments, {}, {}});
    }
    message_format::Value value = is_text ? message_format::Value(std::get<std::string>(values[i]))
                                          : message_format::Value(std::get<std::int64_t>(values[i]));
    named.emplace_back(std::string(entry.arguments[i].name), std::move(value));
  }
  auto parsed = message_format::parse(chosen);
  if (!parsed) return tl::unexpected(TextError{TextError::Kind::syntax, parsed.error(), {}});
  auto formatted = message_format::format(*parsed, named, language < app_language::kLanguageCount ? language : 0);
  if (!formatted) return tl::unexpected(TextError{TextError::Kind::format, {}, formatted.error()});
  return *std::move(formatted);
}

std::string text(const NativeTextId& id, std::uint8_t language) {
  auto formatted = format(entry(id.key), language, id.values);
  if (!formatted) base::panic("표의 항목은 제 열쇠의 값으로 채워진다");
  return *std::move(formatted);
}

std::string text(NativeKey key, std::uint8_t language, std::vector<ArgumentValue> values) {
  return text(NativeTextId{key, std::move(values)}, language);
}

std::optional<std::string> text_by_key(std::string_view key, const std::vector<ArgumentValue>& values,
                                       std::uint8_t language) {
  for (const NativeText& candidate : kTable) {
    if (candidate.key != key) continue;
    auto formatted = format(candidate, language, values);
    if (!formatted) return std::nullopt;
    return *std::move(formatted);
  }
  return std::nullopt;
}

}  // namespace tavrin::native_strings
