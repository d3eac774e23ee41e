#pragma once

// The native string tables: every text the program shows, by key, in the
// five application languages, with English as the fallback. Core code asks
// by key identity (`NativeKey`) with typed argument values; the desktop asks
// by the key's name (`text_by_key`). Texts are formatted with the message
// syntax under the language's plural rules.
//
// The tables are constant data generated from native_strings.txt; every
// operation is pure and may run on any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/message-format/message_format.h"
#include "core/native-strings/native_keys.h"

namespace tavrin::native_strings {

enum class ArgumentKind : std::uint8_t { text, number };

struct Argument {
  std::string_view name;
  ArgumentKind kind = ArgumentKind::text;
};

// One entry: its key, its ordered arguments and one text per language
// (en, ko, ja, tr, zh-Hant); an empty text means the language has none.
struct NativeText {
  std::string_view key;
  std::array<Argument, 3> arguments;
  std::uint8_t argument_count = 0;
  std::array<std::string_view, 5> texts;

  [[nodiscard]] std::span<const Argument> argument_list() const {
    return std::span<const Argument>(arguments.data(), argument_count);
  }
};

// A value for an argument: a text, or a whole number for a number argument.
using ArgumentValue = std::variant<std::string, std::int64_t>;

// A key identity with its argument values in the entry's argument order.
struct NativeTextId {
  NativeKey key;
  std::vector<ArgumentValue> values;
};

struct TextError {
  enum class Kind : std::uint8_t { no_text, arguments, syntax, format };
  Kind kind = Kind::no_text;
  message_format::MessageSyntaxError syntax;  // for `syntax`
  message_format::FormatError format;         // for `format`

  // "NoText", "Arguments", "Syntax(...)", "Format(...)".
  [[nodiscard]] std::string debug_text() const;
};

// The whole table, sorted by key name.
[[nodiscard]] std::span<const NativeText> table();
[[nodiscard]] const NativeText& entry(NativeKey key);

// Chooses the language's text (else English), checks the values against the
// entry's arguments, parses and formats.
[[nodiscard]] Expected<std::string, TextError> format(const NativeText& entry, std::uint8_t language,
                                                      const std::vector<ArgumentValue>& values);

// The text of a key identity. A failure is a fault of the table and panics.
[[nodiscard]] std::string text(const NativeTextId& id, std::uint8_t language);
[[nodiscard]] std::string text(NativeKey key, std::uint8_t language, std::vector<ArgumentValue> values = {});

// The text of the entry whose key equals `key` byte for byte; none for an
// unknown key or any formatting failure.
[[nodiscard]] std::optional<std::string> text_by_key(std::string_view key, const std::vector<ArgumentValue>& values,
                                                     std::uint8_t language);

}  // namespace tavrin::native_strings
