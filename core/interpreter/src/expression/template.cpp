#include "core/interpreter/src/expression/template.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/interpreter/src/expression/evaluate.h"

namespace tavrin::interpreter {
namespace template_text {

std::optional<std::pair<std::string_view, std::string_view>> interpolation_end(std::string_view text) {
  int depth = 1;
  bool in_quote = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_quote && c == '\\') {
      if (i + 1 >= text.size()) return std::nullopt;
      if (text[i + 1] == '\'') ++i;
      continue;
    }
    if (c == '\'') {
      in_quote = !in_quote;
      continue;
    }
    if (in_quote) continue;
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth == 1) return std::make_pair(text.substr(0, i), text.substr(i + 1));
      --depth;
    }
  }
  return std::nullopt;
}

Expected<std::vector<TemplatePart>, std::string> parse(std::string_view text) {
  std::vector<TemplatePart> parts;
  std::string pending;
  std::string_view rest = text;
  for (;;) {
    const std::size_t at = rest.find("${");
    if (at == std::string_view::npos) break;
    const std::string_view before = rest.substr(0, at);
    if (!before.empty() && before.back() == '\\') {
      pending.append(before.substr(0, before.size() - 1));
      pending += "${";
      rest = rest.substr(at + 2);
      continue;
    }
    pending.append(before);
    auto end = interpolation_end(rest.substr(at + 2));
    if (!end) return tl::unexpected("unterminated ${} interpolation in " + std::string(text));
    if (!pending.empty()) parts.push_back(TemplatePart{TemplatePart::Kind::Text, std::move(pending)});
    pending.clear();
    parts.push_back(TemplatePart{TemplatePart::Kind::Expression, std::string(end->first)});
    rest = end->second;
  }
  pending.append(rest);
  if (!pending.empty()) parts.push_back(TemplatePart{TemplatePart::Kind::Text, std::move(pending)});
  return parts;
}

Expected<expression::ExpressionBox, std::string> build(std::string_view text) {
  TAVRIN_TRY_ASSIGN(std::vector<TemplatePart> parts, parse(text));
  expression::Template tree;
  for (TemplatePart& part : parts) {
    if (part.kind == TemplatePart::Kind::Text) {
      tree.pieces.push_back(expression::TemplatePiece{std::make_shared<const std::string>(std::move(part.text))});
      continue;
    }
    TAVRIN_TRY_ASSIGN(expression::ExpressionBox parsed, expression::parse(part.text));
    tree.pieces.push_back(expression::TemplatePiece{std::move(parsed)});
  }
  return std::make_shared<const expression::Expression>(expression::Expression{std::move(tree)});
}

}  // namespace template_text

namespace identifier {

std::optional<std::pair<std::string_view, std::string_view>> split(std::string_view text) {
  auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  std::size_t end = 0;
  while (end < text.size() && word(text[end])) ++end;
  if (end == 0 || (text[0] >= '0' && text[0] <= '9')) return std::nullopt;
  return std::make_pair(text.substr(0, end), text.substr(end));
}

}  // namespace identifier

namespace expression_source {

void quote(std::string_view text, std::string& out) {
  out += '\'';
  for (const char c : text) {
    if (c == '\'') out += '\\';
    out += c;
  }
  out += '\'';
}

void write_member_chain(std::string_view text, std::string& out) {
  while (text.starts_with(".")) {
    auto step = identifier::split(text.substr(1));
    if (!step) return;
    out += '.';
    out += step->first;
    text = step->second;
  }
}

void SourceValue::write(std::string& out) const {
  switch (kind) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      out += flag ? "true" : "false";
      return;
    case Kind::Number:
      out += expression::to_display_text(json::JsonValue::from_number(number));
      return;
    case Kind::Text:
      quote(text, out);
      return;
    case Kind::ExpressionText:
      out += "(" + text + ")";
      return;
    case Kind::TemplateText: {
      auto parts = template_text::parse(text);
      bool any_expression = false;
      if (parts) {
        for (const auto& part : *parts) any_expression = any_expression || part.kind == template_text::TemplatePart::Kind::Expression;
      }
      if (!parts || !any_expression) {
        quote(text, out);
        return;
      }
      out += "(''";
      for (const auto& part : *parts) {
        out += " + ";
        if (part.kind == template_text::TemplatePart::Kind::Text) {
          quote(part.text, out);
        } else {
          out += "(" + part.text + ")";
        }
      }
      out += ")";
      return;
    }
  }
}

namespace {

// The last code point of a UTF-8 text.
std::int32_t last_code_point(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto offset = static_cast<std::int32_t>(text.size());
  UChar32 c;
  U8_PREV_OR_FFFD(bytes, 0, offset, c);
  return c;
}

bool continues_a_word(std::int32_t c) {
  if (c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return u_isUAlphabetic(c) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

ReferenceScanner::Step ReferenceScanner::next() {
  const std::string_view prefix = mode_ == Mode::Props ? "props." : "derived.";
  const std::size_t at = rest_.find(prefix);
  if (at == std::string_view::npos) return Step{};
  const std::string_view before = rest_.substr(0, at);
  const std::optional<std::int32_t> previous = before.empty() ? last_ : std::optional(last_code_point(before));
  const std::string_view behind = rest_.substr(at + prefix.size());
  auto word = identifier::split(behind);
  if ((previous && continues_a_word(*previous)) || !word) {
    rest_ = behind;
    last_ = '.';
    return Step{Step::Kind::NonReference, before, {}, {}};
  }
  std::string_view after = word->second;
  std::string_view resume = after;
  std::int32_t last = static_cast<unsigned char>(word->first.back());
  if (mode_ == Mode::Props) {
    while (resume.starts_with(".")) {
      auto step = identifier::split(resume.substr(1));
      if (!step) break;
      last = static_cast<unsigned char>(step->first.back());
      resume = step->second;
    }
  }
  rest_ = resume;
  last_ = last;
  return Step{Step::Kind::Reference, before, word->first, after};
}

}  // namespace expression_source
}  // namespace tavrin::interpreter
