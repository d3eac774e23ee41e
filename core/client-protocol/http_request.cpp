#include "core/client-protocol/http_request.h"

#include "core/base/ascii.h"
#include "core/base/json_text.h"
#include "core/client-protocol/utf8_lossy.h"

namespace tavrin::client_protocol {
namespace {

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

bool is_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

bool is_sendable_value(std::string_view value) {
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return false;
  }
  return true;
}

bool is_visible_value(std::string_view value) {
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b > 0x7E) && b != '\t') return false;
  }
  return true;
}

// Form decoding of one key or value: "+" is a space, "%XY" a byte, a "%" that
// does not start an escape stays as it is; invalid UTF-8 becomes U+FFFD.
std::string form_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && ascii::hex_value(text[i + 1]) >= 0 &&
               ascii::hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(ascii::hex_value(text[i + 1]) * 16 + ascii::hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  return utf8_lossy(bytes);
}

}  // namespace

std::string_view method_text(HttpMethod method) {
  switch (method) {
    case HttpMethod::get: return "GET";
    case HttpMethod::post: return "POST";
    case HttpMethod::put: return "PUT";
    case HttpMethod::patch: return "PATCH";
    case HttpMethod::del: return "DELETE";
  }
  return "GET";
}

bool header_names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii::lower(a[i]) != ascii::lower(b[i])) return false;
  }
  return true;
}

void HeaderList::set(std::string_view name, std::string value) {
  for (Header& entry : entries_) {
    if (header_names_equal(entry.name, name)) {
      entry.value = std::move(value);
      return;
    }
  }
  entries_.push_back(Header{std::string(name), std::move(value)});
}

void HeaderList::set_default(std::string_view name, std::string value) {
  if (find(name) != nullptr) return;
  entries_.push_back(Header{std::string(name), std::move(value)});
}

void HeaderList::append(std::string name, std::string value) {
  entries_.push_back(Header{std::move(name), std::move(value)});
}

const std::string* HeaderList::find(std::string_view name) const {
  for (const Header& entry : entries_) {
    if (header_names_equal(entry.name, name)) return &entry.value;
  }
  return nullptr;
}

HttpRequest& HttpRequest::with_json_body(const json::JsonValue& value) {
  headers.set_text("Content-Type", "application/json");
  const std::string json_text = json::to_text(value);
  body = std::make_shared<const std::vector<std::uint8_t>>(json_text.begin(), json_text.end());
  return *this;
}

const std::string* AnswerHead::header(std::string_view lower_name) const {
  for (const Header& entry : headers) {
    if (entry.name == lower_name) return &entry.value;
  }
  return nullptr;
}

void AnswerHead::add_received(std::string_view name, std::string_view value) {
  if (!is_visible_value(value)) return;
  std::string lower(name);
  for (char& c : lower) c = ascii::lower(c);
  headers.push_back(Header{std::move(lower), std::string(value)});
}

std::string_view transport_error_word(TransportErrorKind kind) {
  switch (kind) {
    case TransportErrorKind::connection: return "connection";
    case TransportErrorKind::timed_out: return "timed_out";
    case TransportErrorKind::invalid_request: return "invalid_request";
    case TransportErrorKind::host_rejected: return "host_rejected";
    case TransportErrorKind::environment_document_changed: return "environment_document_changed";
  }
  return "connection";
}

Failure TransportError::to_failure(std::string message) const {
  return Failure{std::string(word()), std::move(message)};
}

Expected<std::vector<Header>, TransportError> wire_headers(const HeaderList& headers) {
  std::vector<Header> out;
  out.reserve(headers.size());
  for (const Header& entry : headers.entries()) {
    if (!is_header_name(entry.name) || !is_sendable_value(entry.value)) {
      return tl::unexpected(TransportError{TransportErrorKind::invalid_request});
    }
    bool replaced = false;
    for (Header& sent : out) {
      if (header_names_equal(sent.name, entry.name)) {
        sent.value = entry.value;
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(entry);
  }
  return out;
}

std::string_view language_tag(AppLanguage language) {
  switch (language) {
    case AppLanguage::en: return "en";
    case AppLanguage::ko: return "ko";
    case AppLanguage::ja: return "ja";
    case AppLanguage::tr: return "tr";
    case AppLanguage::zh_hant: return "zh-Hant";
  }
  return "en";
}

std::string ClientContext::time_zone() const { return locale ? locale->time_zone() : std::string(); }

HeaderPairs client_identity_headers(const ClientContext& context) {
  HeaderPairs out;
  if (!context.version.empty()) out.emplace_back("X-Client-Version", context.version);
  if (!context.build.empty()) out.emplace_back("X-Client-Build", context.build);
  out.emplace_back("X-Client-Platform", context.platform);
  out.emplace_back("X-Client-Launch-Id", context.launch_id);
  return out;
}

HeaderPairs region_header_values(const std::optional<std::string>& device_region,
                                 const std::optional<std::string>& chosen_country) {
  HeaderPairs out;
  if (device_region && !device_region->empty()) {
    out.emplace_back("X-Tavrin-Device-Region", *device_region);
  }
  if (chosen_country) out.emplace_back("X-Tavrin-Chosen-Country", *chosen_country);
  return out;
}

HeaderPairs region_headers(const ClientContext& context) {
  std::optional<std::string> region;
  if (context.locale) region = context.locale->device_region();
  std::optional<std::string> chosen;
  if (context.settings) chosen = context.settings->chosen_country();
  return region_header_values(region, chosen);
}

HeaderPairs client_and_language_headers(const ClientContext& context) {
  HeaderPairs out = client_identity_headers(context);
  out.emplace_back("X-Tavrin-Language", std::string(language_tag(context.language)));
  out.emplace_back("X-Tavrin-Language-Source",
                   context.language_from_device ? "device_language" : "app_setting");
  for (auto& pair : region_headers(context)) out.push_back(std::move(pair));
  return out;
}

std::optional<std::string> url_query_value(std::string_view url, std::string_view key) {
  const std::size_t question = url.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    const std::string_view raw_key = pair.substr(0, eq);
    const std::string_view raw_value =
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (form_decode(raw_key) == key) return form_decode(raw_value);
  }
  return std::nullopt;
}

std::optional<std::string> keep_oauth_token(std::optional<std::string> token, std::string_view url) {
  const auto type = url_query_value(url, "stytch_token_type");
  if (!type || *type != "oauth") return std::nullopt;
  return token;
}

}  // namespace tavrin::client_protocol
