#include "core/app-language/plural_condition.h"

#include <cmath>
#include <optional>
#include <variant>

namespace tavrin::plural {

// A node of the tree. Numbers are terms (an operand and its remainders);
// truth values are comparisons and their combinations.
struct Condition::Node {
  enum class Kind : std::uint8_t { number, variable, remainder, compare, negate, all, any };
  enum class Comparator : std::uint8_t { eq, ne, lt, le, gt, ge };
  Kind kind = Kind::number;
  double value = 0;  // number
  Comparator comparator = Comparator::eq;
  std::vector<std::shared_ptr<const Node>> children;

  [[nodiscard]] bool is_truth() const {
    return kind == Kind::compare || kind == Kind::negate || kind == Kind::all || kind == Kind::any;
  }
};

std::string ConditionError::debug_text() const {
  switch (kind) {
    case Kind::unexpected:
      return "Unexpected(" + std::to_string(position) + ")";
    case Kind::nested:
      return "Nested";
    case Kind::not_boolean:
      return "NotBoolean";
    case Kind::operand:
      return "Operand(" + op + ")";
  }
  return "Unexpected";
}

namespace {

using Node = Condition::Node;
using NodePtr = std::shared_ptr<const Node>;
using Parsed = Expected<NodePtr, ConditionError>;

constexpr int kMaxNesting = 32;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Parsed parse() {
    TAVRIN_TRY_ASSIGN(NodePtr top, parse_any());
    skip_space();
    if (pos_ != text_.size()) return unexpected();
    if (!top->is_truth()) return tl::unexpected(ConditionError{ConditionError::Kind::not_boolean, 0, {}});
    return top;
  }

 private:
  // The position in characters (UTF-8 sequences count once).
  [[nodiscard]] std::size_t char_position() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++count;
    }
    return count;
  }
  tl::unexpected<ConditionError> unexpected() const {
    return tl::unexpected(ConditionError{ConditionError::Kind::unexpected, char_position(), {}});
  }
  static tl::unexpected<ConditionError> operand(std::string op) {
    return tl::unexpected(ConditionError{ConditionError::Kind::operand, 0, std::move(op)});
  }

  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n')) {
      ++pos_;
    }
  }
  bool take(std::string_view token) {
    skip_space();
    if (text_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }

  static NodePtr join(Node::Kind kind, NodePtr left, NodePtr right) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->children = {std::move(left), std::move(right)};
    return node;
  }

  Parsed parse_any() {
    TAVRIN_TRY_ASSIGN(NodePtr left, parse_all());
    while (take("||")) {
      TAVRIN_TRY_ASSIGN(NodePtr right, parse_all());
      if (!left->is_truth() || !right->is_truth()) return operand("||");
      left = join(Node::Kind::any, std::move(left), std::move(right));
    }
    return left;
  }

  Parsed parse_all() {
    TAVRIN_TRY_ASSIGN(NodePtr left, parse_unary());
    while (take("&&")) {
      TAVRIN_TRY_ASSIGN(NodePtr right, parse_unary());
      if (!left->is_truth() || !right->is_truth()) return operand("&&");
      left = join(Node::Kind::all, std::move(left), std::move(right));
    }
    return left;
  }

  Parsed parse_unary() {
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '!' && text_.substr(pos_, 2) != "!=") {
      ++pos_;
      if (++depth_ > kMaxNesting) return tl::unexpected(ConditionError{ConditionError::Kind::nested, 0, {}});
      TAVRIN_TRY_ASSIGN(NodePtr inner, parse_unary());
      --depth_;
      if (!inner->is_truth()) return operand("!");
      auto node = std::make_shared<Node>();
      node->kind = Node::Kind::negate;
      node->children = {std::move(inner)};
      return NodePtr(std::move(node));
    }
    return parse_comparison();
  }

  std::optional<Node::Comparator> take_comparator() {
    skip_space();
    static constexpr std::pair<std::string_view, Node::Comparator> kComparators[] = {
        {"==", Node::Comparator::eq}, {"!=", Node::Comparator::ne}, {"<=", Node::Comparator::le},
        {">=", Node::Comparator::ge}, {"<", Node::Comparator::lt},  {">", Node::Comparator::gt},
    };
    for (const auto& [token, comparator] : kComparators) {
      if (text_.substr(pos_, token.size()) == token) {
        pos_ += token.size();
        return comparator;
      }
    }
    return std::nullopt;
  }

  static std::string_view comparator_text(Node::Comparator comparator) {
    static constexpr std::string_view kTexts[] = {"==", "!=", "<", "<=", ">", ">="};
    return kTexts[static_cast<int>(comparator)];
  }

  // A term, optionally compared with a second term.
  Parsed parse_comparison() {
    TAVRIN_TRY_ASSIGN(NodePtr left, parse_term());
    const std::optional<Node::Comparator> comparator = take_comparator();
    if (!comparator) return left;
    TAVRIN_TRY_ASSIGN(NodePtr right, parse_term());
    if (left->is_truth() || right->is_truth()) return operand(std::string(comparator_text(*comparator)));
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::compare;
    node->comparator = *comparator;
    node->children = {std::move(left), std::move(right)};
    return NodePtr(std::move(node));
  }

  Parsed parse_term() {
    TAVRIN_TRY_ASSIGN(NodePtr value, parse_operand());
    while (take("%")) {
      TAVRIN_TRY_ASSIGN(NodePtr divisor, parse_operand());
      if (value->is_truth() || divisor->is_truth()) return operand("%");
      value = join(Node::Kind::remainder, std::move(value), std::move(divisor));
    }
    return value;
  }

  Parsed parse_operand() {
    skip_space();
    if (pos_ >= text_.size()) return unexpected();
    const char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      if (++depth_ > kMaxNesting) return tl::unexpected(ConditionError{ConditionError::Kind::nested, 0, {}});
      TAVRIN_TRY_ASSIGN(NodePtr inner, parse_any());
      --depth_;
      if (!take(")")) {
        skip_space();
        return unexpected();
      }
      return inner;
    }
    if (c == 'n') {
      ++pos_;
      auto node = std::make_shared<Node>();
      node->kind = Node::Kind::variable;
      return NodePtr(std::move(node));
    }
    const std::size_t start = pos_;
    std::size_t at = pos_;
    if (at < text_.size() && text_[at] == '-') ++at;
    const std::size_t digits = at;
    while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9') ++at;
    if (at == digits) return unexpected();
    if (at < text_.size() && text_[at] == '.') {
      const std::size_t fraction = ++at;
      while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9') ++at;
      if (at == fraction) {
        pos_ = at;
        return unexpected();
      }
    }
    pos_ = at;
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::number;
    node->value = std::strtod(std::string(text_.substr(start, at - start)).c_str(), nullptr);
    return NodePtr(std::move(node));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

// A term's value, or none when a remainder is undefined.
std::optional<double> term_value(const Node& node, double n) {
  switch (node.kind) {
    case Node::Kind::number:
      return node.value;
    case Node::Kind::variable:
      return n;
    case Node::Kind::remainder: {
      const std::optional<double> v = term_value(*node.children[0], n);
      const std::optional<double> b = term_value(*node.children[1], n);
      if (!v || !b || *b == 0 || !std::isfinite(*b)) return std::nullopt;
      const double quotient = *v / *b;
      if (!std::isfinite(quotient)) return std::nullopt;
      return *v - *b * std::trunc(quotient);
    }
    default:
      return std::nullopt;
  }
}

bool truth(const Node& node, double n) {
  switch (node.kind) {
    case Node::Kind::negate:
      return !truth(*node.children[0], n);
    case Node::Kind::all:
      return truth(*node.children[0], n) && truth(*node.children[1], n);
    case Node::Kind::any:
      return truth(*node.children[0], n) || truth(*node.children[1], n);
    case Node::Kind::compare: {
      const std::optional<double> a = term_value(*node.children[0], n);
      const std::optional<double> b = term_value(*node.children[1], n);
      switch (node.comparator) {
        case Node::Comparator::eq:
          return a.has_value() == b.has_value() && (!a || *a == *b);
        case Node::Comparator::ne:
          return !(a.has_value() == b.has_value() && (!a || *a == *b));
        case Node::Comparator::lt:
          return a && b && *a < *b;
        case Node::Comparator::le:
          return a && b && *a <= *b;
        case Node::Comparator::gt:
          return a && b && *a > *b;
        case Node::Comparator::ge:
          return a && b && *a >= *b;
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace

namespace condition {

Expected<Condition, ConditionError> parse(std::string_view text) {
  TAVRIN_TRY_ASSIGN(NodePtr root, Parser(text).parse());
  return Condition(std::move(root));
}

bool holds(const Condition& condition, double n) {
  return condition.root() != nullptr && truth(*condition.root(), n);
}

}  // namespace condition
}  // namespace tavrin::plural
