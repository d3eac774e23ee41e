#include "core/client-protocol/url_paths.h"

#include "core/base/ascii.h"
#include "core/base/cbor_reader.h"

namespace tavrin::client_protocol {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

bool is_path_character(unsigned char c) {
  if (is_unreserved(c)) return true;
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
    case ';': case '=': case ':': case '@':
      return true;
    default:
      return false;
  }
}

void append_escaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// A percent sign followed by two hexadecimal digits of either case becomes
// that byte; any other percent sign stays.
std::string percent_decode(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == '%' && i + 2 < piece.size()) {
      const int high = ascii::hex_value(piece[i + 1]);
      const int low = ascii::hex_value(piece[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>((high << 4) | low);
        i += 2;
        continue;
      }
    }
    out += piece[i];
  }
  return out;
}

bool is_dot_segment(std::string_view segment) { return segment == "." || segment == ".."; }

std::vector<std::string> split_at_slashes(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, slash - start));
    start = slash + 1;
  }
}

}  // namespace

std::string escape_path_segment(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (const char ch : segment) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_path_character(c)) {
      out += ch;
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

std::string escape_query_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

std::string_view origin_without_trailing_slashes(std::string_view origin) {
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  return origin;
}

ApiPath ApiPath::parse(std::string_view text) {
  ApiPath path;
  path.segments_ = split_at_slashes(text);
  return path;
}

std::optional<ApiPath> ApiPath::parse_canonical(std::string_view escaped) {
  ApiPath path;
  for (const std::string& piece : split_at_slashes(escaped)) {
    std::string decoded = percent_decode(piece);
    if (!drawing_wire::cbor::is_well_formed_utf8(std::string_view(decoded))) return std::nullopt;
    if (is_dot_segment(decoded)) return std::nullopt;
    path.segments_.push_back(std::move(decoded));
  }
  if (path.segments_.empty() || path.segments_.front().empty()) return std::nullopt;
  if (path.to_text() != escaped) return std::nullopt;
  return path;
}

std::optional<ApiPath> ApiPath::push_segment(ApiPath path, std::string_view segment) {
  if (is_dot_segment(segment)) return std::nullopt;
  path.segments_.emplace_back(segment);
  return path;
}

std::optional<ApiPath> ApiPath::with_segment(ApiPath path, std::string_view segment) {
  if (segment.empty()) return std::nullopt;
  return push_segment(std::move(path), segment);
}

std::optional<ApiPath> ApiPath::push_path(ApiPath path, std::string_view text) {
  for (const std::string& piece : split_at_slashes(text)) {
    if (is_dot_segment(piece)) return std::nullopt;
    path.segments_.push_back(piece);
  }
  return path;
}

std::string ApiPath::to_text() const {
  std::string out;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    if (i > 0) out += '/';
    out += escape_path_segment(segments_[i]);
  }
  return out;
}

std::string ApiPath::to_url(std::string_view origin, const QueryPairs& query) const {
  std::string url(origin);
  url += '/';
  url += to_text();
  for (std::size_t i = 0; i < query.size(); ++i) {
    url += i == 0 ? '?' : '&';
    url += escape_query_component(query[i].first);
    url += '=';
    url += escape_query_component(query[i].second);
  }
  return url;
}

}  // namespace tavrin::client_protocol
