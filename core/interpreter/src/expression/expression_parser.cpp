#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "core/base/json_text.h"
#include "core/interpreter/src/expression/expression.h"

namespace tavrin::interpreter::expression {
namespace {

constexpr std::string_view kOperatorTexts[kBinaryOperatorCount] = {
    "*", "/", "%", "+", "-", "<", "<=", ">", ">=", "in", "==", "!=", "&&", "||", "??"};
constexpr unsigned kOperatorLevels[kBinaryOperatorCount] = {7, 7, 7, 6, 6, 5, 5, 5, 5, 5, 4, 4, 3, 2, 1};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_start(char c) { return is_ascii_letter(c) || c == '_'; }
bool is_identifier_char(char c) { return is_identifier_start(c) || is_digit(c); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters in front of a byte offset: every byte that does not continue a
// UTF-8 sequence starts one.
std::size_t characters_before(std::string_view text, std::size_t offset) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The whole UTF-8 sequence that starts at `offset` (one byte when malformed).
std::string_view character_at(std::string_view text, std::size_t offset) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  std::size_t length = 1;
  if (lead >= 0xF0 && lead < 0xF8) length = 4;
  else if (lead >= 0xE0) length = 3;
  else if (lead >= 0xC0) length = 2;
  std::size_t end = offset + 1;
  while (end < text.size() && end < offset + length &&
         (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    ++end;
  }
  return text.substr(offset, end - offset);
}

// Decimal digits with an optional fraction, read as the nearest double
// independently of the process locale.
double read_decimal(std::string_view digits) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string copy(digits);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

// A finished subtree with its height (kept only while parsing).
struct Built {
  ExpressionBox tree;
  unsigned height;
};

using Result = Expected<Built, std::string>;

ExpressionBox make(Expression::Case, auto&& node) {
  return std::make_shared<const Expression>(Expression{std::forward<decltype(node)>(node)});
}

class ExpressionParser {
 public:
  explicit ExpressionParser(std::string_view text) : text_(text) {}

  Result parse_expression(unsigned minimum_level);
  [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
  void skip_whitespace() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }
  tl::unexpected<std::string> fault(std::string_view message) const {
    return tl::unexpected<std::string>(std::string(message) + " at " +
                                       std::to_string(characters_before(text_, pos_)) + " in " +
                                       std::string(text_));
  }

 private:
  [[nodiscard]] std::string_view rest() const { return text_.substr(pos_); }
  [[nodiscard]] bool next_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  Result parse_operand();
  Result parse_path(std::string_view root);
  Result parse_number();
  Result parse_string();
  Result finish_node(ExpressionBox node, unsigned tallest);
  // A parse at level 0 one nesting deeper; the counter is checked first.
  Result parse_nested();
  std::string_view read_identifier_unchecked();

  std::string_view text_;
  std::size_t pos_ = 0;
  unsigned nesting_ = 0;
};

Result ExpressionParser::finish_node(ExpressionBox node, unsigned tallest) {
  if (tallest >= kMaxHeight) return fault("expression nested too deeply");
  return Built{std::move(node), tallest + 1};
}

Result ExpressionParser::parse_nested() {
  if (nesting_ >= kMaxNesting) return fault("expression nested too deeply");
  ++nesting_;
  Result inner = parse_expression(0);
  --nesting_;
  return inner;
}

std::string_view ExpressionParser::read_identifier_unchecked() {
  const std::size_t start = pos_;
  ++pos_;
  while (pos_ < text_.size() && is_identifier_char(text_[pos_])) ++pos_;
  return text_.substr(start, pos_ - start);
}

Result ExpressionParser::parse_string() {
  const std::size_t open = pos_;
  ++pos_;
  std::string value;
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '\'') {
      ++pos_;
      return Built{make(Expression::Case::Literal, Literal{JsonValue::from_string(std::move(value))}), 1};
    }
    if (c == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
      value.push_back('\'');
      pos_ += 2;
      continue;
    }
    value.push_back(c);
    ++pos_;
  }
  pos_ = open;
  return fault("unterminated string literal");
}

Result ExpressionParser::parse_number() {
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  const std::size_t digits_start = pos_;
  while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  if (pos_ + 1 < text_.size() && text_[pos_] == '.' && is_digit(text_[pos_ + 1])) {
    ++pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  double value = read_decimal(text_.substr(digits_start, pos_ - digits_start));
  if (!std::isfinite(value)) {
    pos_ = start;
    return fault("invalid number literal (it does not read as a finite double)");
  }
  if (negative) value = -value;
  return Built{make(Expression::Case::Literal, Literal{JsonValue::from_number(value)}), 1};
}

Result ExpressionParser::parse_path(std::string_view root) {
  Path path;
  path.segments.push_back(PathSegment{PathSegment::Field{std::string(root)}});
  unsigned tallest = 0;
  for (;;) {
    if (next_is('.')) {
      ++pos_;
      if (pos_ >= text_.size() || !is_identifier_start(text_[pos_])) return fault("expected identifier");
      path.segments.push_back(PathSegment{PathSegment::Field{std::string(read_identifier_unchecked())}});
      continue;
    }
    if (!next_is('[')) break;
    ++pos_;
    skip_whitespace();
    if (pos_ < text_.size() && is_digit(text_[pos_])) {
      const std::size_t first_digit = pos_;
      std::uint64_t index = 0;
      bool overflow = false;
      while (pos_ < text_.size() && is_digit(text_[pos_])) {
        const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
        if (index > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - digit) / 10) {
          overflow = true;
        } else {
          index = index * 10 + digit;
        }
        ++pos_;
      }
      if (overflow) {
        pos_ = first_digit;
        return fault("array index out of range");
      }
      skip_whitespace();
      if (!next_is(']')) return fault("expected ]");
      ++pos_;
      path.segments.push_back(PathSegment{PathSegment::Index{index}});
      continue;
    }
    Result inner = parse_nested();
    if (!inner) return inner;
    skip_whitespace();
    if (!next_is(']')) return fault("expected ]");
    ++pos_;
    tallest = std::max(tallest, inner->height);
    path.segments.push_back(PathSegment{PathSegment::Computed{std::move(inner->tree)}});
  }
  return finish_node(make(Expression::Case::Path, std::move(path)), tallest);
}

Result ExpressionParser::parse_operand() {
  if (at_end()) return fault("unexpected end of input");
  const char c = text_[pos_];
  if (c == '\'') return parse_string();
  if (c == '(') {
    ++pos_;
    Result inner = parse_nested();
    if (!inner) return inner;
    skip_whitespace();
    if (!next_is(')')) return fault("expected )");
    ++pos_;
    return inner;
  }
  if (is_digit(c) || (c == '-' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1]))) return parse_number();
  if (is_identifier_start(c)) {
    const std::string_view word = read_identifier_unchecked();
    const bool continues = next_is('.') || next_is('[');
    if (!continues) {
      if (word == "true") return Built{make(Expression::Case::Literal, Literal{JsonValue::from_bool(true)}), 1};
      if (word == "false") return Built{make(Expression::Case::Literal, Literal{JsonValue::from_bool(false)}), 1};
      if (word == "null") return Built{make(Expression::Case::Literal, Literal{JsonValue::null()}), 1};
    }
    return parse_path(word);
  }
  return fault("unexpected character " + std::string(character_at(text_, pos_)));
}

Result ExpressionParser::parse_expression(unsigned minimum_level) {
  skip_whitespace();
  unsigned negations = 0;
  while (next_is('!') && !(pos_ + 1 < text_.size() && text_[pos_ + 1] == '=')) {
    ++pos_;
    ++negations;
    skip_whitespace();
  }
  Result operand = parse_operand();
  if (!operand) return operand;
  Built built = *std::move(operand);
  for (unsigned i = 0; i < negations; ++i) {
    Result wrapped = finish_node(make(Expression::Case::Not, Not{std::move(built.tree)}), built.height);
    if (!wrapped) return wrapped;
    built = *std::move(wrapped);
  }
  for (;;) {
    skip_whitespace();
    std::optional<BinaryOperator> found;
    std::size_t found_length = 0;
    for (int number = 0; number < kBinaryOperatorCount; ++number) {
      const auto op = static_cast<BinaryOperator>(number);
      if (auto behind = match_at(op, rest())) {
        const std::size_t length = rest().size() - behind->size();
        if (length > found_length) {
          found = op;
          found_length = length;
        }
      }
    }
    if (found) {
      const unsigned level = level_of(*found);
      if (level < minimum_level) return built;
      pos_ += found_length;
      if (nesting_ >= kMaxNesting) return fault("expression nested too deeply");
      ++nesting_;
      Result right = parse_expression(level + 1);
      --nesting_;
      if (!right) return right;
      const unsigned tallest = std::max(built.height, right->height);
      Result joined =
          finish_node(make(Expression::Case::Binary, Binary{*found, std::move(built.tree), std::move(right->tree)}),
                      tallest);
      if (!joined) return joined;
      built = *std::move(joined);
      continue;
    }
    if (minimum_level == 0 && next_is('?')) {
      ++pos_;
      Result then_branch = parse_nested();
      if (!then_branch) return then_branch;
      skip_whitespace();
      if (!next_is(':')) return fault("expected :");
      ++pos_;
      Result else_branch = parse_nested();
      if (!else_branch) return else_branch;
      const unsigned tallest = std::max({built.height, then_branch->height, else_branch->height});
      return finish_node(make(Expression::Case::Conditional,
                              Conditional{std::move(built.tree), std::move(then_branch->tree),
                                          std::move(else_branch->tree)}),
                         tallest);
    }
    return built;
  }
}

void append_debug(std::string& out, const Expression& expression) {
  std::visit(
      [&out](const auto& node) {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, Literal>) {
          out += json::to_text(node.value);
        } else if constexpr (std::is_same_v<Node, Path>) {
          bool first = true;
          for (const PathSegment& segment : node.segments) {
            std::visit(
                [&](const auto& step) {
                  using Step = std::decay_t<decltype(step)>;
                  if constexpr (std::is_same_v<Step, PathSegment::Field>) {
                    if (!first) out += '.';
                    out += step.name;
                  } else if constexpr (std::is_same_v<Step, PathSegment::Index>) {
                    out += '[' + std::to_string(step.index) + ']';
                  } else if constexpr (std::is_same_v<Step, PathSegment::Computed>) {
                    out += "[(";
                    append_debug(out, *step.expression);
                    out += ")]";
                  } else {
                    out += "[=" + json::to_text(step.value) + "]";
                  }
                },
                segment.step);
            first = false;
          }
        } else if constexpr (std::is_same_v<Node, Not>) {
          out += "(!";
          append_debug(out, *node.operand);
          out += ')';
        } else if constexpr (std::is_same_v<Node, Binary>) {
          out += '(';
          append_debug(out, *node.left);
          out += ' ';
          out += text_of(node.op);
          out += ' ';
          append_debug(out, *node.right);
          out += ')';
        } else if constexpr (std::is_same_v<Node, Conditional>) {
          out += '(';
          append_debug(out, *node.condition);
          out += " ? ";
          append_debug(out, *node.then_branch);
          out += " : ";
          append_debug(out, *node.else_branch);
          out += ')';
        } else {
          out += '`';
          for (const TemplatePiece& piece : node.pieces) {
            if (const auto* text = std::get_if<0>(&piece.piece)) {
              out += **text;
            } else {
              out += "${";
              append_debug(out, *std::get<1>(piece.piece));
              out += '}';
            }
          }
          out += '`';
        }
      },
      expression.node);
}

}  // namespace

std::string_view text_of(BinaryOperator op) noexcept { return kOperatorTexts[static_cast<int>(op)]; }

unsigned level_of(BinaryOperator op) noexcept { return kOperatorLevels[static_cast<int>(op)]; }

std::optional<std::string_view> match_at(BinaryOperator op, std::string_view text) noexcept {
  const std::string_view word = text_of(op);
  if (!text.starts_with(word)) return std::nullopt;
  std::string_view behind = text.substr(word.size());
  if (op == BinaryOperator::In && !behind.empty() && is_identifier_char(behind.front())) return std::nullopt;
  return behind;
}

Expected<ExpressionBox, std::string> parse(std::string_view text) {
  ExpressionParser parser(text);
  Result built = parser.parse_expression(0);
  if (!built) return tl::unexpected<std::string>(std::move(built).error());
  parser.skip_whitespace();
  if (!parser.at_end()) return parser.fault("unexpected trailing input");
  return std::move(built->tree);
}

std::string debug_text(const Expression& expression) {
  std::string out;
  append_debug(out, expression);
  return out;
}

}  // namespace tavrin::interpreter::expression
