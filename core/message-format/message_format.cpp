#include "core/message-format/message_format.h"

#include <algorithm>

#include "core/base/ascii.h"

namespace tavrin::message_format {

Message::Message() = default;
Message::Message(std::vector<Node> nodes) : nodes(std::move(nodes)) {}
Message::Message(const Message&) = default;
Message::Message(Message&&) noexcept = default;
Message& Message::operator=(const Message&) = default;
Message& Message::operator=(Message&&) noexcept = default;
Message::~Message() = default;

bool operator==(const Message& a, const Message& b) { return a.nodes == b.nodes; }
bool operator==(const PluralNode& a, const PluralNode& b) {
  return a.name == b.name && a.explicit_cases == b.explicit_cases && a.category_cases == b.category_cases &&
         a.other == b.other;
}
bool operator==(const SelectNode& a, const SelectNode& b) {
  return a.name == b.name && a.cases == b.cases && a.other == b.other;
}

std::string FormatError::debug_text() const {
  switch (kind) {
    case Kind::missing_value:
      return "MissingValue { argument: \"" + argument + "\" }";
    case Kind::plural_not_integer:
      return "PluralNotInteger { argument: \"" + argument + "\" }";
    case Kind::formatter:
      return "Formatter { argument: \"" + argument + "\", format_type: \"" + format_type +
             "\", cause: " + (cause == Cause::not_registered ? "NotRegistered" : "Style") + " }";
  }
  return {};
}

namespace {

constexpr int kMaxChoiceNesting = 16;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Expected<Message, MessageSyntaxError> parse_top() { return parse_message(true, nullptr, 0); }

 private:
  [[nodiscard]] tl::unexpected<MessageSyntaxError> fail(std::string_view what) const {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++chars;
    }
    return tl::unexpected(
        MessageSyntaxError{std::string(what) + " at " + std::to_string(chars) + " in " + std::string(text_)});
  }
  [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
  [[nodiscard]] char peek() const { return text_[pos_]; }
  void skip_space() {
    while (!at_end() && is_space(peek())) ++pos_;
  }
  std::string read_name() {
    const std::size_t start = pos_;
    if (!at_end() && (is_letter(peek()) || peek() == '_')) {
      ++pos_;
      while (!at_end() && (is_letter(peek()) || is_digit(peek()) || peek() == '_')) ++pos_;
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  // A message up to the end (top level) or up to its case's closing "}",
  // which is left for the caller. `plural` names the innermost enclosing
  // plural argument, if any.
  Expected<Message, MessageSyntaxError> parse_message(bool top, const std::string* plural, int nesting) {
    Message message;
    std::string text;
    const auto flush = [&] {
      if (!text.empty()) message.nodes.push_back(Node{TextNode{std::move(text)}});
      text.clear();
    };
    while (true) {
      if (at_end()) {
        if (!top) return fail("unclosed {");
        flush();
        return message;
      }
      const char c = peek();
      if (c == '}') {
        if (top) return fail("unmatched }");
        flush();
        return message;
      }
      if (c == '#' && plural != nullptr) {
        flush();
        message.nodes.push_back(Node{NumberSignNode{*plural}});
        ++pos_;
        continue;
      }
      if (c == '{') {
        flush();
        TAVRIN_TRY_ASSIGN(Node node, parse_argument(plural, nesting));
        message.nodes.push_back(std::move(node));
        continue;
      }
      text.push_back(c);
      ++pos_;
    }
  }

  Expected<Node, MessageSyntaxError> parse_argument(const std::string* plural, int nesting) {
    ++pos_;  // "{"
    skip_space();
    std::string name = read_name();
    if (name.empty()) return fail("expected an argument name");
    skip_space();
    if (!at_end() && peek() == '}') {
      ++pos_;
      return Node{ArgumentNode{std::move(name)}};
    }
    if (at_end() || peek() != ',') return fail("expected ,");
    ++pos_;
    skip_space();
    std::string type = read_name();
    if (type.empty()) return fail("expected an argument type");
    skip_space();
    if (type == "plural" || type == "select") {
      if (at_end() || peek() != ',') return fail("expected ,");
      ++pos_;
      if (nesting + 1 > kMaxChoiceNesting) return fail("plural and select are nested too deeply");
      return parse_cases(std::move(name), type == "plural", type == "plural" ? nullptr : plural, nesting + 1);
    }
    if (!at_end() && peek() == '}') {
      ++pos_;
      return Node{FormattedNode{std::move(name), std::move(type), std::nullopt}};
    }
    if (at_end() || peek() != ',') return fail("expected ,");
    ++pos_;
    const std::size_t start = pos_;
    while (!at_end() && peek() != '}' && peek() != '{') ++pos_;
    if (at_end() || peek() == '{') return fail("unclosed format argument");
    std::string_view style = text_.substr(start, pos_ - start);
    while (!style.empty() && is_space(style.front())) style.remove_prefix(1);
    while (!style.empty() && is_space(style.back())) style.remove_suffix(1);
    ++pos_;
    return Node{FormattedNode{std::move(name), std::move(type), std::string(style)}};
  }

  // The cases of a plural (`is_plural`) or select. A select passes on the
  // enclosing plural's name, so "#" in its cases still counts.
  Expected<Node, MessageSyntaxError> parse_cases(std::string name, bool is_plural, const std::string* outer,
                                                 int nesting) {
    const std::string_view kind = is_plural ? "plural" : "select";
    PluralNode plural_node{name, {}, {}, {}};
    SelectNode select_node{name, {}, {}};
    std::optional<Message> other;
    std::vector<std::string> keys;
    const std::string* sign_name = is_plural ? &plural_node.name : outer;
    while (true) {
      skip_space();
      if (at_end()) return fail("unclosed " + std::string(kind) + " argument");
      if (peek() == '}') {
        ++pos_;
        if (!other) return fail(std::string(kind) + " argument requires an other case");
        if (is_plural) {
          plural_node.other = *std::move(other);
          return Node{std::move(plural_node)};
        }
        select_node.other = *std::move(other);
        return Node{std::move(select_node)};
      }
      const std::size_t key_start = pos_;
      std::optional<double> number;
      std::optional<app_language::PluralCategory> category;
      bool is_other = false;
      if (is_plural && peek() == '=') {
        std::size_t at = pos_ + 1;
        if (at < text_.size() && text_[at] == '-') ++at;
        const std::size_t digits = at;
        while (at < text_.size() && is_digit(text_[at])) ++at;
        if (at == digits) return fail("expected a plural case key");
        if (at < text_.size() && text_[at] == '.') {
          const std::size_t fraction = at + 1;
          std::size_t end = fraction;
          while (end < text_.size() && is_digit(text_[end])) ++end;
          if (end > fraction) at = end;
        }
        number = std::strtod(std::string(text_.substr(pos_ + 1, at - pos_ - 1)).c_str(), nullptr);
        pos_ = at;
      } else {
        while (!at_end() && (is_letter(peek()) || is_digit(peek()) || peek() == '_' || peek() == '-')) ++pos_;
        const std::string_view word = text_.substr(key_start, pos_ - key_start);
        if (word.empty()) return fail("expected a " + std::string(kind) + " case key");
        if (word == "other") {
          is_other = true;
        } else if (is_plural) {
          category = app_language::plural_category_named(word);
          if (!category) {
            pos_ = key_start;
            return fail("expected a plural case key");
          }
        }
      }
      std::string key(text_.substr(key_start, pos_ - key_start));
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
        return fail("duplicate " + std::string(kind) + " case " + key);
      }
      keys.push_back(key);
      skip_space();
      if (at_end() || peek() != '{') return fail("expected {");
      ++pos_;
      TAVRIN_TRY_ASSIGN(Message body, parse_message(false, sign_name, nesting));
      if (at_end() || peek() != '}') return fail("expected }");
      ++pos_;
      if (is_other) {
        other = std::move(body);
      } else if (number) {
        plural_node.explicit_cases.emplace_back(*number, std::move(body));
      } else if (category) {
        plural_node.category_cases.emplace_back(*category, std::move(body));
      } else {
        select_node.cases.emplace_back(std::move(key), std::move(body));
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

const Value* find_value(const NamedValues& values, std::string_view name) {
  for (const auto& [key, value] : values) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::string value_text(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return std::to_string(std::get<std::int64_t>(value));
}

// The last code point of UTF-8 text (none for empty or broken text).
std::optional<char32_t> last_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data() + start);
  const std::size_t length = text.size() - start;
  if (bytes[0] < 0x80) return bytes[0];
  if ((bytes[0] & 0xE0) == 0xC0 && length == 2) return ((bytes[0] & 0x1F) << 6) | (bytes[1] & 0x3F);
  if ((bytes[0] & 0xF0) == 0xE0 && length == 3) {
    return ((bytes[0] & 0x0F) << 12) | ((bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3F);
  }
  if ((bytes[0] & 0xF8) == 0xF0 && length == 4) {
    return ((bytes[0] & 0x07) << 18) | ((bytes[1] & 0x3F) << 12) | ((bytes[2] & 0x3F) << 6) | (bytes[3] & 0x3F);
  }
  return std::nullopt;
}

enum class ParticleForm : std::uint8_t { consonant, vowel, rieul };

ParticleForm english_ending(std::string_view word) {
  const std::string lower = ascii::lowered(word);
  const auto ends = [&](std::string_view suffix) {
    return lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (ends("l") || ends("le")) return ParticleForm::rieul;
  for (std::string_view suffix : {"m", "n", "me", "ne", "ng"}) {
    if (ends(suffix)) return ParticleForm::consonant;
  }
  const char last = lower.back();
  if (last == 'b' || last == 'c' || last == 'k' || last == 'p' || last == 't') {
    std::size_t at = lower.size();
    while (at > 0 && lower[at - 1] == last) --at;
    if (last == 'k' && at > 0 && lower[at - 1] == 'c') --at;
    if (at > 0 && std::string_view("aeiou").find(lower[at - 1]) != std::string_view::npos) {
      return ParticleForm::consonant;
    }
    return ParticleForm::vowel;
  }
  return ParticleForm::vowel;
}

class Formatter {
 public:
  Formatter(const NamedValues& values, std::uint8_t language) : values_(values), language_(language) {}

  Expected<void, FormatError> write(const Message& message, std::string& out) {
    for (const Node& node : message.nodes) {
      TAVRIN_TRY(std::visit([&](const auto& n) { return write_node(n, out); }, node.value));
    }
    return {};
  }

 private:
  static tl::unexpected<FormatError> missing(const std::string& name) {
    return tl::unexpected(FormatError{FormatError::Kind::missing_value, name, {}, {}});
  }

  Expected<std::int64_t, FormatError> integer(const std::string& name) {
    const Value* value = find_value(values_, name);
    if (value == nullptr) return missing(name);
    const auto* number = std::get_if<std::int64_t>(value);
    if (number == nullptr) return tl::unexpected(FormatError{FormatError::Kind::plural_not_integer, name, {}, {}});
    return *number;
  }

  Expected<void, FormatError> write_node(const TextNode& node, std::string& out) {
    out += node.text;
    return {};
  }
  Expected<void, FormatError> write_node(const ArgumentNode& node, std::string& out) {
    const Value* value = find_value(values_, node.name);
    if (value == nullptr) return missing(node.name);
    out += value_text(*value);
    return {};
  }
  Expected<void, FormatError> write_node(const NumberSignNode& node, std::string& out) {
    TAVRIN_TRY_ASSIGN(const std::int64_t n, integer(node.name));
    out += std::to_string(n);
    return {};
  }
  Expected<void, FormatError> write_node(const PluralNode& node, std::string& out) {
    TAVRIN_TRY_ASSIGN(const std::int64_t n, integer(node.name));
    const double value = static_cast<double>(n);
    for (const auto& [number, message] : node.explicit_cases) {
      if (number == value) return write(message, out);
    }
    if (const auto category = app_language::Language::get(language_).plural_category(value)) {
      for (const auto& [case_category, message] : node.category_cases) {
        if (case_category == *category) return write(message, out);
      }
    }
    return write(node.other, out);
  }
  Expected<void, FormatError> write_node(const SelectNode& node, std::string& out) {
    const Value* value = find_value(values_, node.name);
    if (value == nullptr) return missing(node.name);
    const std::string key = value_text(*value);
    for (const auto& [case_key, message] : node.cases) {
      if (case_key == key) return write(message, out);
    }
    return write(node.other, out);
  }
  Expected<void, FormatError> write_node(const FormattedNode& node, std::string& out) {
    const auto refuse = [&](FormatError::Cause cause) {
      return tl::unexpected(FormatError{FormatError::Kind::formatter, node.name, node.type, cause});
    };
    if (node.type != "particle" || app_language::Language::get(language_).tag() != "ko") {
      return refuse(FormatError::Cause::not_registered);
    }
    const std::string_view style = node.style ? std::string_view(*node.style) : std::string_view();
    const std::size_t slash = style.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == style.size() ||
        style.find('/', slash + 1) != std::string_view::npos) {
      return refuse(FormatError::Cause::style);
    }
    const Value* value = find_value(values_, node.name);
    if (value == nullptr) return missing(node.name);
    const std::string word = value_text(*value);
    if (word.empty()) return {};
    out += word;
    out += korean_particle(word, style.substr(0, slash), style.substr(slash + 1));
    return {};
  }

  const NamedValues& values_;
  std::uint8_t language_;
};

void collect_names(const Message& message, std::vector<std::string>& names) {
  for (const Node& node : message.nodes) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, TextNode>) {
            return;
          } else {
            names.push_back(n.name);
            if constexpr (std::is_same_v<T, PluralNode>) {
              for (const auto& [number, body] : n.explicit_cases) collect_names(body, names);
              for (const auto& [category, body] : n.category_cases) collect_names(body, names);
              collect_names(n.other, names);
            } else if constexpr (std::is_same_v<T, SelectNode>) {
              for (const auto& [key, body] : n.cases) collect_names(body, names);
              collect_names(n.other, names);
            }
          }
        },
        node.value);
  }
}

}  // namespace

Expected<Message, MessageSyntaxError> parse(std::string_view text) { return Parser(text).parse_top(); }

Expected<std::string, FormatError> format(const Message& message, const NamedValues& values,
                                          std::uint8_t language) {
  std::string out;
  TAVRIN_TRY(Formatter(values, language).write(message, out));
  return out;
}

std::string_view korean_particle(std::string_view word, std::string_view after_consonant,
                                 std::string_view after_vowel) {
  ParticleForm form = ParticleForm::vowel;
  if (const auto last = last_code_point(word)) {
    const char32_t c = *last;
    if (c >= 0xAC00 && c <= 0xD7A3) {
      const char32_t final_index = (c - 0xAC00) % 28;
      form = final_index == 0 ? ParticleForm::vowel : final_index == 8 ? ParticleForm::rieul : ParticleForm::consonant;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      form = english_ending(word);
    } else if (c >= '0' && c <= '9') {
      form = (c == '0' || c == '3' || c == '6')   ? ParticleForm::consonant
             : (c == '1' || c == '7' || c == '8') ? ParticleForm::rieul
                                                  : ParticleForm::vowel;
    }
  }
  switch (form) {
    case ParticleForm::consonant:
      return after_consonant;
    case ParticleForm::vowel:
      return after_vowel;
    case ParticleForm::rieul:
      return (after_consonant == "으로" && after_vowel == "로") ? after_vowel : after_consonant;
  }
  return after_vowel;
}

std::vector<std::string> argument_names(const Message& message) {
  std::vector<std::string> names;
  collect_names(message, names);
  return names;
}

}  // namespace tavrin::message_format
