#include "core/interpreter/src/expression/link.h"

#include <unicode/bytestream.h>
#include <unicode/idna.h>
#include <unicode/utf8.h>

#include <memory>
#include <vector>

#include "core/base/ascii.h"

namespace tavrin::interpreter::link {
namespace {

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0) return false;
  }
  return true;
}

// The WHATWG percent-decoding of bytes: malformed sequences stay as they are.
std::string percent_decode_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && ascii::hex_value(text[i + 1]) >= 0 &&
        ascii::hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(ascii::hex_value(text[i + 1]) * 16 + ascii::hex_value(text[i + 2])));
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

const icu::IDNA& uts46() {
  static const std::unique_ptr<icu::IDNA> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::IDNA> made(icu::IDNA::createUTS46Instance(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return *idna;
}

// The errors the host rules ignore: hyphen placement and DNS lengths
// (CheckHyphens and VerifyDnsLength are off).
constexpr std::uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_LEADING_HYPHEN |
                                             UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_EMPTY_LABEL |
                                             UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

bool is_forbidden_domain_code_point(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return true;
  switch (c) {
    case '#': case '%': case '/': case ':': case '<': case '>': case '?': case '@': case '[': case '\\':
    case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// One part of an IPv4 address: decimal, 0x hexadecimal or 0 octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = ascii::hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * radix + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFull * 256) value = 0xFFFFFFFFull * 256;  // saturate: out of range anyway
  }
  return value;
}

bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts = split(domain, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split(domain, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    auto number = ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += '.';
    text += std::to_string((address >> shift) & 0xFF);
  }
  return text;
}

bool is_label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::optional<std::uint8_t> scheme_code(std::string_view scheme) {
  if (ascii::equals_ignoring_case(scheme, "http")) return 0;
  if (ascii::equals_ignoring_case(scheme, "https")) return 1;
  if (ascii::equals_ignoring_case(scheme, "mailto")) return 2;
  return std::nullopt;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string decoded = percent_decode_bytes(text);
  if (!is_valid_utf8(decoded)) return std::nullopt;
  return decoded;
}

std::string escape_component(std::string_view text) {
  static constexpr std::string_view kKept = "-._~!$&'()*+,;=:@/?";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      kKept.find(static_cast<char>(c)) != std::string_view::npos;
    if (kept) {
      out.push_back(static_cast<char>(c));
    } else if (c == '%' && i + 2 < text.size() && ascii::hex_value(text[i + 1]) >= 0 &&
               ascii::hex_value(text[i + 2]) >= 0) {
      out.push_back('%');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::optional<LinkHost> parse_host(std::string_view host) {
  if (host.empty() || host.front() == '[') return std::nullopt;
  const std::string decoded = percent_decode_bytes(host);
  if (!is_valid_utf8(decoded)) return std::nullopt;
  std::string ascii;
  {
    UErrorCode status = U_ZERO_ERROR;
    icu::IDNAInfo info;
    icu::StringByteSink<std::string> sink(&ascii);
    uts46().nameToASCII_UTF8(icu::StringPiece(decoded.data(), static_cast<std::int32_t>(decoded.size())), sink,
                             info, status);
    if (U_FAILURE(status) || (info.getErrors() & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
  }
  if (ascii.empty()) return std::nullopt;
  for (const char c : ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (ends_in_a_number(ascii)) {
    auto address = parse_ipv4(ascii);
    if (!address) return std::nullopt;
    return LinkHost{*std::move(address), LinkHost::Kind::Ipv4};
  }
  // Labels of ASCII letters, digits, "-" and "_", none empty; one trailing "." is kept.
  std::string_view labels = ascii;
  if (labels.back() == '.') labels.remove_suffix(1);
  for (const std::string_view label : split(labels, '.')) {
    if (label.empty()) return std::nullopt;
    for (const char c : label) {
      if (!is_label_character(c)) return std::nullopt;
    }
  }
  return LinkHost{std::move(ascii), LinkHost::Kind::Domain};
}

std::optional<std::pair<LinkHost, std::optional<std::string>>> parse_authority(std::string_view authority) {
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> port;
  std::string_view host = authority;
  if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    const std::string_view digits = authority.substr(colon + 1);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    port = std::string(digits);
  }
  auto parsed = parse_host(host);
  if (!parsed) return std::nullopt;
  return std::make_pair(*std::move(parsed), std::move(port));
}

Tail split_tail(std::string_view text) {
  Tail tail;
  std::string_view before = text;
  if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
    tail.fragment = escape_component(text.substr(hash + 1));
    before = text.substr(0, hash);
  }
  if (const std::size_t question = before.find('?'); question != std::string_view::npos) {
    tail.query = escape_component(before.substr(question + 1));
    before = before.substr(0, question);
  }
  tail.path = escape_component(before);
  return tail;
}

std::uint8_t mail_query_key(std::string_view key) {
  const auto decoded = percent_decode(key);
  if (!decoded) return 2;
  if (ascii::equals_ignoring_case(*decoded, "subject")) return 0;
  if (ascii::equals_ignoring_case(*decoded, "body")) return 1;
  return 2;
}

std::optional<Link> parse(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto code = scheme_code(text.substr(0, colon));
  if (!code) return std::nullopt;
  const std::string_view rest = text.substr(colon + 1);
  MailLink mail;
  if (rest.starts_with("//")) {
    const std::string_view after = rest.substr(2);
    const std::size_t end = after.find_first_of("/?#");
    const std::string_view authority = after.substr(0, end);
    Tail tail = split_tail(end == std::string_view::npos ? std::string_view() : after.substr(end));
    if (*code != 2) {
      auto parsed = parse_authority(authority);
      if (!parsed) return std::nullopt;
      return Link(WebLink{*code == 1, std::move(parsed->first), std::move(parsed->second), std::move(tail.path),
                          std::move(tail.query), std::move(tail.fragment)});
    }
    if (authority.empty()) {
      mail.authority.kind = MailAuthority::Kind::Empty;
    } else {
      auto parsed = parse_authority(authority);
      if (!parsed) return std::nullopt;
      mail.authority = MailAuthority{MailAuthority::Kind::Host, std::move(parsed->first), std::move(parsed->second)};
    }
    mail.path = std::move(tail.path);
    mail.query = std::move(tail.query);
    mail.fragment = std::move(tail.fragment);
  } else {
    if (*code != 2) return std::nullopt;
    Tail tail = split_tail(rest);
    mail.path = std::move(tail.path);
    mail.query = std::move(tail.query);
    mail.fragment = std::move(tail.fragment);
  }
  if (mail.query) {
    bool subject_seen = false;
    bool body_seen = false;
    for (const std::string_view pair : split(*mail.query, '&')) {
      const std::size_t equals = pair.find('=');
      const std::string_view key = pair.substr(0, equals);
      const std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
      const std::uint8_t slot = mail_query_key(key);
      if (slot == 2) continue;
      bool& seen = slot == 0 ? subject_seen : body_seen;
      if (seen) return std::nullopt;
      seen = true;
      auto decoded = percent_decode(value);
      if (!decoded) return std::nullopt;
      (slot == 0 ? mail.subject : mail.body) = std::move(*decoded);
    }
  }
  if (mail.subject && mail.subject->find_first_of("\r\n") != std::string::npos) return std::nullopt;
  if (mail.subject && mail.subject->empty()) mail.subject.reset();
  if (mail.body && mail.body->empty()) mail.body.reset();
  return Link(std::move(mail));
}

std::optional<std::string> check_mail(const Link& link) {
  const auto* mail = std::get_if<MailLink>(&link);
  if (mail == nullptr || mail->authority.kind != MailAuthority::Kind::None || mail->fragment) return std::nullopt;
  if (mail->query) {
    for (const std::string_view pair : split(*mail->query, '&')) {
      const std::size_t equals = pair.find('=');
      if (mail_query_key(pair.substr(0, equals)) == 2) return std::nullopt;
      if (equals != std::string_view::npos && pair.substr(equals + 1).find("%26") != std::string_view::npos) {
        return std::nullopt;
      }
    }
  }
  const auto path = percent_decode(mail->path);
  if (!path) return std::nullopt;
  for (const std::string_view address : split(*path, ',')) {
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos) return std::nullopt;
    if (!text::is_visible_word(address.substr(0, at)) || !text::is_visible_word(address.substr(at + 1))) {
      return std::nullopt;
    }
  }
  return mail->path;
}

std::string authority_text(const LinkHost& host, const std::optional<std::string>& port) {
  return port ? host.text + ":" + *port : host.text;
}

std::string tail_text(std::string_view path, const std::optional<std::string>& query,
                      const std::optional<std::string>& fragment) {
  std::string text(path);
  if (query) text += "?" + *query;
  if (fragment) text += "#" + *fragment;
  return text;
}

std::pair<std::string, std::uint8_t> web_text(const WebLink& link) {
  return {std::string(link.secure ? "https" : "http") + "://" + authority_text(link.host, link.port) +
              tail_text(link.path, link.query, link.fragment),
          link.secure ? 1 : 0};
}

std::pair<std::string, std::uint8_t> mail_text(const MailLink& link) {
  std::string authority;
  if (link.authority.kind == MailAuthority::Kind::Empty) authority = "//";
  if (link.authority.kind == MailAuthority::Kind::Host && link.authority.host) {
    authority = "//" + authority_text(*link.authority.host, link.authority.port);
  }
  return {"mailto:" + authority + tail_text(link.path, link.query, link.fragment), 2};
}

std::optional<LinkHost> host_of(std::string_view text) {
  auto parsed = parse_authority(text.substr(0, text.find_first_of("#/?")));
  if (!parsed) return std::nullopt;
  return std::move(parsed->first);
}

bool has_fixed_origin(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const auto code = scheme_code(text.substr(0, colon));
  if (!code || *code == 2) return false;
  const std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  return rest.substr(2).find_first_of("/?#") != std::string_view::npos;
}

}  // namespace tavrin::interpreter::link

namespace tavrin::interpreter::text {

bool is_visible_word(std::string_view text) {
  if (text.empty()) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, offset, length, c);
    if (c < 0x20 || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
        c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000) {
      return false;
    }
  }
  return true;
}

}  // namespace tavrin::interpreter::text
