#include "core/client-protocol/endpoints_document.h"

#include <cmath>
#include <vector>

#include "core/base/json_text.h"
#include "core/client-protocol/host_names.h"

namespace tavrin::client_protocol {
namespace {

using json::JsonValue;

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_index(char c) {
  const std::size_t at = kBase64Alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t g = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                            bytes[i + 2];
    out += kBase64Alphabet[(g >> 18) & 63];
    out += kBase64Alphabet[(g >> 12) & 63];
    out += kBase64Alphabet[(g >> 6) & 63];
    out += kBase64Alphabet[g & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left == 1) {
    const std::uint32_t g = std::uint32_t{bytes[i]} << 16;
    out += kBase64Alphabet[(g >> 18) & 63];
    out += kBase64Alphabet[(g >> 12) & 63];
    out += "==";
  } else if (left == 2) {
    const std::uint32_t g = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kBase64Alphabet[(g >> 18) & 63];
    out += kBase64Alphabet[(g >> 12) & 63];
    out += kBase64Alphabet[(g >> 6) & 63];
    out += '=';
  }
  return out;
}

// Standard Base64 with padding; nothing for any other text. Non-canonical
// texts (non-zero unused bits) decode here and are caught by the re-encoding.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::uint32_t g = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      int v = 0;
      if (c == '=') {
        if (!last || k < 4 - padding) return std::nullopt;
      } else {
        v = base64_index(c);
        if (v < 0) return std::nullopt;
      }
      g = (g << 6) | static_cast<std::uint32_t>(v);
    }
    const std::size_t take = last ? 3 - padding : 3;
    for (std::size_t k = 0; k < take; ++k) out.push_back(static_cast<std::uint8_t>(g >> (16 - 8 * k)));
  }
  return out;
}

// A non-negative integral JSON number within `max`. The reader of the text
// (`BackendEndpoints::from_json`) also refuses numbers written with a fraction,
// an exponent or a sign, which the double alone cannot show.
std::optional<std::uint64_t> read_whole(const JsonValue* value, std::uint64_t min, std::uint64_t max) {
  if (value == nullptr) return std::nullopt;
  const auto number = value->as_number();
  if (!number || !std::isfinite(*number) || std::signbit(*number)) return std::nullopt;
  if (std::floor(*number) != *number) return std::nullopt;
  if (*number < static_cast<double>(min) || *number > static_cast<double>(max)) return std::nullopt;
  return static_cast<std::uint64_t>(*number);
}

bool is_digit_text(std::string_view text, std::size_t min, std::size_t max) {
  if (text.size() < min || text.size() > max) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The number fields whose spelling matters, by their path of keys ("[]" for an
// array element).
bool is_guarded_number_path(const std::vector<std::string>& path) {
  if (path.size() == 1) {
    return path[0] == "serial" || path[0] == "issued_at" || path[0] == "ttl_s";
  }
  if (path.size() == 5) {
    return path[0] == "environments" &&
           (path[1] == "prod" || path[1] == "dev" || path[1] == "alpha") &&
           (path[2] == "hosts" || path[2] == "host_suffixes") && path[3] == "[]" &&
           path[4] == "port";
  }
  return false;
}

// Walks the text of a document that already parsed as JSON and tells whether
// every number of a guarded field is written as a plain non-negative integer
// (digits only: no sign, fraction or exponent).
bool guarded_numbers_are_plain(std::string_view text) {
  struct Frame {
    bool object = false;
    bool expecting_key = false;
    std::string key;
  };
  std::vector<Frame> frames;
  const auto path = [&frames]() {
    std::vector<std::string> keys;
    keys.reserve(frames.size());
    for (const Frame& f : frames) keys.push_back(f.object ? f.key : std::string("[]"));
    return keys;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '{' || c == '[') {
      frames.push_back(Frame{c == '{', c == '{', {}});
      ++i;
    } else if (c == '}' || c == ']') {
      if (!frames.empty()) frames.pop_back();
      ++i;
    } else if (c == ',') {
      if (!frames.empty() && frames.back().object) frames.back().expecting_key = true;
      ++i;
    } else if (c == '"') {
      const std::size_t start = i;
      bool escaped = false;
      ++i;
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\') {
          escaped = true;
          ++i;
        }
        ++i;
      }
      ++i;  // the closing quote
      if (!frames.empty() && frames.back().object && frames.back().expecting_key) {
        const std::string_view token = text.substr(start, i - start);
        if (escaped) {
          auto decoded = json::parse(token);
          if (!decoded || !decoded->as_str()) return false;
          frames.back().key = std::string(*decoded->as_str());
        } else {
          frames.back().key = std::string(token.substr(1, token.size() - 2));
        }
        frames.back().expecting_key = false;
      }
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      while (i < text.size() && (text[i] == '-' || text[i] == '+' || text[i] == '.' ||
                                 text[i] == 'e' || text[i] == 'E' || (text[i] >= '0' && text[i] <= '9'))) {
        ++i;
      }
      const std::string_view token = text.substr(start, i - start);
      if (is_guarded_number_path(path()) && token.find_first_of("-+.eE") != std::string_view::npos) {
        return false;
      }
    } else {
      ++i;  // whitespace, ":" and the letters of true, false and null
    }
  }
  return true;
}

}  // namespace

EnvironmentEndpoints EnvironmentEndpoints::make(std::string_view api_origin, std::string api_host,
                                                AdmittedHosts hosts, AdmittedHosts host_suffixes,
                                                SharedPins pins) {
  EnvironmentEndpoints entry;
  entry.api_origin_ = std::string(api_origin);
  entry.api_host_ = std::move(api_host);
  entry.hosts_ = std::move(hosts);
  entry.host_suffixes_ = std::move(host_suffixes);
  entry.pins_ = std::move(pins);
  return entry;
}

EnvironmentEndpoints EnvironmentEndpoints::open() {
  EnvironmentEndpoints entry;
  entry.open_ = true;
  return entry;
}

std::optional<SpkiPins> read_pins(const JsonValue* value) {
  if (value == nullptr) return std::nullopt;
  const json::JsonArray* items = value->as_array();
  if (items == nullptr || items->empty() || items->size() > kMaxPins) return std::nullopt;
  SpkiPins pins;
  for (const JsonValue& item : *items) {
    const auto text = item.as_str();
    if (!text) return std::nullopt;
    const auto bytes = base64_decode(*text);
    if (!bytes || bytes->size() != 32) return std::nullopt;
    if (base64_encode(*bytes) != *text) return std::nullopt;
    SpkiDigest digest{};
    std::copy(bytes->begin(), bytes->end(), digest.begin());
    if (!pins.insert(digest).second) return std::nullopt;
  }
  return pins;
}

std::optional<AdmittedHosts> read_admitted_hosts(const JsonValue* value, std::string_view name_key,
                                                 std::string_view prefix) {
  if (value == nullptr) return std::nullopt;
  const json::JsonArray* items = value->as_array();
  if (items == nullptr || items->size() > kMaxAdmittedHostEntries) return std::nullopt;
  AdmittedHosts hosts;
  for (const JsonValue& item : *items) {
    if (!item.is_object()) return std::nullopt;
    const JsonValue* pinned_value = item.get("pinned");
    const auto pinned = pinned_value ? pinned_value->as_bool() : std::nullopt;
    if (!pinned) return std::nullopt;
    const JsonValue* name_value = item.get(name_key);
    const auto name = name_value ? name_value->as_str() : std::nullopt;
    if (!name || name->substr(0, prefix.size()) != prefix) return std::nullopt;
    auto key = checked_host_name(name->substr(prefix.size()));
    if (!key) return std::nullopt;
    std::uint16_t port = 443;
    if (const JsonValue* port_value = item.get("port")) {
      const auto read = read_whole(port_value, 1, 65535);
      if (!read) return std::nullopt;
      port = static_cast<std::uint16_t>(*read);
    }
    auto found = hosts.find(*key);
    if (found == hosts.end()) {
      hosts.emplace(std::move(*key), AdmittedHost{*pinned, {port}});
    } else {
      if (found->second.pinned != *pinned) return std::nullopt;
      if (!found->second.ports.insert(port).second) return std::nullopt;
    }
  }
  return hosts;
}

std::optional<EnvironmentEndpoints> EnvironmentEndpoints::from_json(int index, const JsonValue* value,
                                                                    SharedPins pins) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  constexpr std::string_view kScheme = "https://";
  const JsonValue* origin_value = value->get("api_origin");
  const auto origin = origin_value ? origin_value->as_str() : std::nullopt;
  if (!origin || origin->size() < kScheme.size() || origin->substr(0, kScheme.size()) != kScheme) {
    return std::nullopt;
  }
  auto api_host = checked_host_name(origin->substr(kScheme.size()));
  if (!api_host) return std::nullopt;
  auto hosts = read_admitted_hosts(value->get("hosts"), "host", "");
  if (!hosts) return std::nullopt;
  auto suffixes = read_admitted_hosts(value->get("host_suffixes"), "suffix", ".");
  if (!suffixes) return std::nullopt;
  if (index == 0) {
    for (std::string_view key : {"released_build", "released_android_build"}) {
      const JsonValue* build = value->get(key);
      if (build == nullptr) continue;
      const auto text = build->as_str();
      if (!text || !is_digit_text(*text, 1, 20)) return std::nullopt;
    }
  }
  return make(*origin, std::move(*api_host), std::move(*hosts), std::move(*suffixes), std::move(pins));
}

const EnvironmentEndpoints& BackendEndpoints::environment(int index) const {
  switch (index) {
    case 1: return dev;
    case 2: return alpha;
    default: return prod;
  }
}

std::optional<BackendEndpoints> BackendEndpoints::from_json(std::string_view payload) {
  auto parsed = json::parse(payload);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  if (!guarded_numbers_are_plain(payload)) return std::nullopt;
  const JsonValue& root = *parsed;

  const auto serial = read_whole(root.get("serial"), 1, kMaxEndpointsSerial);
  if (!serial) return std::nullopt;
  if (!read_whole(root.get("issued_at"), 0, kMaxEndpointsSerial)) return std::nullopt;
  const auto ttl = read_whole(root.get("ttl_s"), 60, 3600);
  if (!ttl) return std::nullopt;
  auto pins = read_pins(root.get("pinned_ca_spki_sha256"));
  if (!pins) return std::nullopt;
  const SharedPins shared = std::make_shared<const SpkiPins>(std::move(*pins));

  const JsonValue* environments = root.get("environments");
  if (environments == nullptr || !environments->is_object()) return std::nullopt;
  auto prod = EnvironmentEndpoints::from_json(0, environments->get("prod"), shared);
  if (!prod) return std::nullopt;
  auto dev = EnvironmentEndpoints::from_json(1, environments->get("dev"), shared);
  if (!dev) return std::nullopt;
  auto alpha = EnvironmentEndpoints::from_json(2, environments->get("alpha"), shared);
  if (!alpha) return std::nullopt;
  return BackendEndpoints{std::move(*prod), std::move(*dev), std::move(*alpha), *serial,
                          static_cast<std::uint16_t>(*ttl)};
}

}  // namespace tavrin::client_protocol
