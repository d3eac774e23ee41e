#pragma once

// Localized messages in a small ICU-like syntax: literal text, "{name}"
// arguments, "{name, plural, ...}" and "{name, select, ...}" choices, "#"
// inside plural cases, and typed arguments "{name, type[, style]}" whose
// formatter depends on the language (only the Korean particle exists).
// There is no escape: "{" and "}" are never literal.
//
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/app-language/app_language.h"
#include "core/base/expected.h"

namespace tavrin::message_format {

struct Node;

struct Message {
  // Defined where `Node` is complete: a message holds nodes that hold
  // messages, and some compilers instantiate the members too early otherwise.
  Message();
  explicit Message(std::vector<Node> nodes);
  Message(const Message&);
  Message(Message&&) noexcept;
  Message& operator=(const Message&);
  Message& operator=(Message&&) noexcept;
  ~Message();

  std::vector<Node> nodes;
  friend bool operator==(const Message&, const Message&);
};

struct TextNode {
  std::string text;
  friend bool operator==(const TextNode&, const TextNode&) = default;
};
struct ArgumentNode {
  std::string name;
  friend bool operator==(const ArgumentNode&, const ArgumentNode&) = default;
};
// "#": the value of the innermost enclosing plural argument.
struct NumberSignNode {
  std::string name;
  friend bool operator==(const NumberSignNode&, const NumberSignNode&) = default;
};
struct PluralNode {
  std::string name;
  std::vector<std::pair<double, Message>> explicit_cases;  // in written order
  std::vector<std::pair<app_language::PluralCategory, Message>> category_cases;
  Message other;
  friend bool operator==(const PluralNode&, const PluralNode&);
};
struct SelectNode {
  std::string name;
  std::vector<std::pair<std::string, Message>> cases;  // in written order
  Message other;
  friend bool operator==(const SelectNode&, const SelectNode&);
};
struct FormattedNode {
  std::string name;
  std::string type;
  std::optional<std::string> style;
  friend bool operator==(const FormattedNode&, const FormattedNode&) = default;
};

struct Node {
  std::variant<TextNode, ArgumentNode, NumberSignNode, PluralNode, SelectNode, FormattedNode> value;
  friend bool operator==(const Node&, const Node&) = default;
};

// "{what} at {position} in {message}", the position counting the characters
// read before the fault.
struct MessageSyntaxError {
  std::string message;
  friend bool operator==(const MessageSyntaxError&, const MessageSyntaxError&) = default;
};

struct FormatError {
  enum class Kind : std::uint8_t { missing_value, plural_not_integer, formatter };
  enum class Cause : std::uint8_t { not_registered, style };
  Kind kind = Kind::missing_value;
  std::string argument;
  std::string format_type;  // formatter only
  Cause cause = Cause::not_registered;  // formatter only

  // "MissingValue { argument: \"n\" }" and the like.
  [[nodiscard]] std::string debug_text() const;
  friend bool operator==(const FormatError&, const FormatError&) = default;
};

using Value = std::variant<std::string, std::int64_t>;
using NamedValues = std::vector<std::pair<std::string, Value>>;

[[nodiscard]] Expected<Message, MessageSyntaxError> parse(std::string_view text);

// Formats with the language's plural rules and formatters. On failure the
// partial output is discarded.
[[nodiscard]] Expected<std::string, FormatError> format(const Message& message, const NamedValues& values,
                                                        std::uint8_t language);

// The Korean particle after `word`: `after_consonant` after a final
// consonant, `after_vowel` after a vowel (with the ㄹ rule for "으로/로").
[[nodiscard]] std::string_view korean_particle(std::string_view word, std::string_view after_consonant,
                                               std::string_view after_vowel);

// Every argument name the message reads (plain, number sign, plural, select
// and formatted), in order of appearance, repeats kept.
[[nodiscard]] std::vector<std::string> argument_names(const Message& message);

}  // namespace tavrin::message_format
