#pragma once

// Templates: literal text with "${expression}" interpolations. The parser
// splits a template into text and expression parts (an interpolation ends at
// the matching closing brace outside single quotes; "\${" is a literal);
// `build` turns a template into a `Template` expression tree. Beside them
// stand the writers of expression source text that component expansion uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/interpreter/src/expression/expression.h"

namespace tavrin::interpreter::template_text {

struct TemplatePart {
  // A literal text (escapes removed) or an expression source as written.
  enum class Kind : std::uint8_t { Text, Expression };
  Kind kind = Kind::Text;
  std::string text;
  friend bool operator==(const TemplatePart&, const TemplatePart&) = default;
};

// Fails with "unterminated ${} interpolation in <text>".
[[nodiscard]] Expected<std::vector<TemplatePart>, std::string> parse(std::string_view text);
// Given the text after "${": the expression source and the rest after its
// closing brace, or none when it is not closed.
[[nodiscard]] std::optional<std::pair<std::string_view, std::string_view>> interpolation_end(std::string_view text);
// The `Template` expression of a template text: literal pieces and parsed
// interpolations; the first fault (of the template or of an interpolation)
// unchanged.
[[nodiscard]] Expected<expression::ExpressionBox, std::string> build(std::string_view text);

}  // namespace tavrin::interpreter::template_text

namespace tavrin::interpreter::expression_source {

// A value written as expression source.
struct SourceValue {
  enum class Kind : std::uint8_t { Null, Bool, Number, Text, TemplateText, ExpressionText };
  Kind kind = Kind::Null;
  bool flag = false;
  double number = 0;
  std::string text;

  void write(std::string& out) const;
};

// 'text' with every single quote escaped by a backslash.
void quote(std::string_view text, std::string& out);
// The ".identifier" steps at the start of `text`.
void write_member_chain(std::string_view text, std::string& out);

}  // namespace tavrin::interpreter::expression_source

namespace tavrin::interpreter::expression_source {

// Finds the "props." or "derived." references of a source text, one step at
// a time. A prefix that continues a word (a letter, digit or "_" before it)
// or that no identifier follows is no reference.
class ReferenceScanner {
 public:
  enum class Mode : std::uint8_t { Props, Derived };
  struct Step {
    enum class Kind : std::uint8_t { End, Reference, NonReference };
    Kind kind = Kind::End;
    std::string_view before;
    std::string_view identifier;
    // The text that follows the identifier (the member path, in props mode, included).
    std::string_view after;
  };

  ReferenceScanner(std::string_view text, Mode mode) : rest_(text), mode_(mode) {}
  [[nodiscard]] Step next();

 private:
  std::string_view rest_;
  Mode mode_;
  // The last code point passed over; none at the start.
  std::optional<std::int32_t> last_;
};

}  // namespace tavrin::interpreter::expression_source

namespace tavrin::interpreter::identifier {

// The leading identifier and the rest, when the text starts with one.
[[nodiscard]] std::optional<std::pair<std::string_view, std::string_view>> split(std::string_view text);

}  // namespace tavrin::interpreter::identifier
