#include "core/client-protocol/update_feed.h"

#include <openssl/evp.h>

#include <cmath>
#include <memory>
#include <set>

#include "core/base/json_text.h"
#include "core/base/panic.h"

namespace tavrin::client_protocol::update {

namespace {

using json::JsonValue;

constexpr double kMaxSafeInteger = 9007199254740991.0;  // 2^53 - 1

// The members read as integers. JSON numbers arrive as doubles, so the
// literal text is looked at separately: "5.0" or "5e0" is no integer here.
const std::set<std::string_view>& integer_members() {
  static const std::set<std::string_view> kMembers = {"serial", "issued_at", "size", "format", "from", "until"};
  return kMembers;
}

// True when some member named in `integer_members` holds a number written
// with a fraction or an exponent. Walks the JSON text's tokens (the text has
// already parsed), pairing each member name with its value's first token.
bool integer_written_as_fraction(std::string_view text) {
  std::string last_string;
  bool after_colon = false;
  std::string key;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      std::string value;
      ++i;
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\') ++i;
        if (i < text.size()) value.push_back(text[i]);
        ++i;
      }
      ++i;
      after_colon = false;
      last_string = std::move(value);
      continue;
    }
    if (c == ':') {
      key = last_string;
      after_colon = true;
      ++i;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      while (i < text.size() && (text[i] == '-' || text[i] == '+' || text[i] == '.' || text[i] == 'e' ||
                                 text[i] == 'E' || (text[i] >= '0' && text[i] <= '9'))) {
        ++i;
      }
      const std::string_view number = text.substr(start, i - start);
      if (after_colon && integer_members().contains(key) && number.find_first_of(".eE") != std::string_view::npos) {
        return true;
      }
      after_colon = false;
      continue;
    }
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') after_colon = false;
    ++i;
  }
  return false;
}

std::optional<std::uint64_t> integer(const JsonValue* value, double low, double high) {
  if (value == nullptr) return std::nullopt;
  const auto number = value->as_number();
  if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) return std::nullopt;
  if (*number < low || *number > high) return std::nullopt;
  return static_cast<std::uint64_t>(*number);
}

bool is_token(std::string_view text) {
  if (text.empty() || text.size() > 32 || text[0] < 'a' || text[0] > 'z') return false;
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::optional<std::string> token(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.get(key);
  const auto text = value == nullptr ? std::nullopt : value->as_str();
  if (!text || !is_token(*text)) return std::nullopt;
  return std::string(*text);
}

std::optional<UpdateDownload> download(const JsonValue& object) {
  const JsonValue* url = object.get("url");
  const auto url_text = url == nullptr ? std::nullopt : url->as_str();
  if (!url_text || url_text->empty() || url_text->size() > 2048) return std::nullopt;
  const JsonValue* digest = object.get("sha256");
  const auto digest_text = digest == nullptr ? std::nullopt : digest->as_str();
  UpdateDownload out;
  if (!digest_text || !read_lower_hex(*digest_text, out.sha256)) return std::nullopt;
  const auto size = integer(object.get("size"), 1, 2147483648.0);
  if (!size) return std::nullopt;
  out.url = std::string(*url_text);
  out.size = *size;
  return out;
}

std::optional<UpdatePatch> patch(const JsonValue& entry, std::uint64_t bundle_size) {
  if (!entry.is_object()) return std::nullopt;
  const JsonValue* format = entry.get("format");
  const auto format_number = format == nullptr ? std::nullopt : format->as_number();
  if (!format_number || *format_number != 1.0) return std::nullopt;
  const JsonValue* from = entry.get("from_build");
  const auto from_text = from == nullptr ? std::nullopt : from->as_str();
  if (!from_text || !is_build_text(*from_text)) return std::nullopt;
  auto read = download(entry);
  if (!read || read->size > bundle_size) return std::nullopt;
  return UpdatePatch{std::string(*from_text), std::move(*read)};
}

// 1 to 512 bytes, no character below U+0020 and none from U+007F to U+009F.
bool is_note_line(std::string_view line) {
  if (line.empty() || line.size() > 512) return false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    // U+0080 .. U+009F are C2 80 .. C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < line.size()) {
      const auto next = static_cast<unsigned char>(line[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

bool is_language_key(std::string_view key) {
  if (key.empty() || key.size() > 16) return false;
  for (const char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

std::optional<std::map<std::string, std::vector<std::string>>> notes(const JsonValue* value) {
  const auto* object = value == nullptr ? nullptr : value->as_object();
  if (object == nullptr || object->size() > 32) return std::nullopt;
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& member : *object) {
    if (!is_language_key(member.key)) return std::nullopt;
    const auto* lines = member.value.as_array();
    if (lines == nullptr || lines->size() > 32) return std::nullopt;
    std::vector<std::string> kept;
    for (const auto& line : *lines) {
      const auto text = line.as_str();
      if (!text || !is_note_line(*text)) return std::nullopt;
      kept.emplace_back(*text);
    }
    out[std::string(member.key)] = std::move(kept);
  }
  return out;
}

constexpr std::string_view kChannels[] = {"prod", "dev", "alpha"};
constexpr std::string_view kPlatforms[] = {"macos", "windows"};
constexpr std::string_view kProcessors[] = {"arm64", "x64"};
constexpr std::string_view kLanguages[] = {"en", "ko", "ja", "tr", "zh-Hant"};

std::string_view name_of(std::span<const std::string_view> names, std::uint8_t index) {
  return index < names.size() ? names[index] : std::string_view();
}

}  // namespace

bool read_lower_hex(std::string_view text, std::span<std::uint8_t> out) {
  if (text.size() != out.size() * 2) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    int nibble = 0;
    if (c >= '0' && c <= '9') {
      nibble = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      nibble = c - 'a' + 10;
    } else {
      return false;
    }
    if (i % 2 == 0) out[i / 2] = 0;
    out[i / 2] = static_cast<std::uint8_t>(out[i / 2] | (nibble << (i % 2 == 0 ? 4 : 0)));
  }
  return true;
}

std::optional<Version> parse_version(std::string_view text) {
  Version out{};
  std::size_t part = 0;
  std::size_t i = 0;
  while (part < 4) {
    const std::size_t start = i;
    std::uint64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      const auto digit = static_cast<std::uint64_t>(text[i] - '0');
      if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
      ++i;
    }
    if (i == start) return std::nullopt;
    out[part++] = value;
    if (part < 4) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != text.size()) return std::nullopt;
  return out;
}

bool is_build_text(std::string_view text) {
  if (text.empty() || text.size() > 20 || text[0] == '0') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool build_newer(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() > b.size();
  return a > b;
}

bool inside_origin(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin) || url.size() <= origin.size() || url[origin.size()] != '/') return false;
  for (const char c : url.substr(origin.size() + 1)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain && std::string_view("%&-./=?_~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::uint64_t rollout_bucket(std::span<const std::uint8_t, 16> seed, std::string_view build) {
  static constexpr std::string_view kLabel = "tavrin-update-rollout-v1\n";
  std::array<std::uint8_t, 32> digest{};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned int length = 0;
  const bool done = sha && EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(sha.get(), kLabel.data(), kLabel.size()) == 1 &&
                    EVP_DigestUpdate(sha.get(), seed.data(), seed.size()) == 1 &&
                    EVP_DigestUpdate(sha.get(), build.data(), build.size()) == 1 &&
                    EVP_DigestFinal_ex(sha.get(), digest.data(), &length) == 1;
  TAVRIN_CHECK(done);
  std::uint64_t position = 0;
  for (std::size_t i = 0; i < 8; ++i) position = (position << 8) | digest[i];
  return position;
}

bool rollout_holds(const RolloutWindow& window, std::uint64_t position, std::int64_t now) {
  const auto from = static_cast<std::int64_t>(window.from);
  const auto until = static_cast<std::int64_t>(window.until);
  if (now < from || now >= until) return false;
  const unsigned __int128 product =
      static_cast<unsigned __int128>(window.until - window.from) * static_cast<unsigned __int128>(position);
  const auto threshold = static_cast<std::uint64_t>(product >> 64);
  return threshold >= static_cast<std::uint64_t>(now - from);
}

std::optional<UpdateFeed> read(std::span<const std::uint8_t> payload) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object() || integer_written_as_fraction(text)) return std::nullopt;
  const JsonValue& root = *parsed;
  UpdateFeed feed;

  const auto serial = integer(root.get("serial"), 1, kMaxSafeInteger);
  if (!serial) return std::nullopt;
  feed.serial = *serial;
  const auto issued_at = integer(root.get("issued_at"), 0, kMaxSafeInteger);
  if (!issued_at) return std::nullopt;
  feed.issued_at = *issued_at;
  const JsonValue* bundle = root.get("bundle");
  if (bundle == nullptr || !bundle->is_object()) return std::nullopt;
  auto bundle_download = download(*bundle);
  if (!bundle_download) return std::nullopt;
  feed.bundle = std::move(*bundle_download);
  if (const JsonValue* patches = root.get("patches")) {
    const auto* entries = patches->as_array();
    if (entries != nullptr && entries->size() <= 4) {
      for (const auto& entry : *entries) {
        if (auto read_patch = patch(entry, feed.bundle.size)) feed.patches.push_back(std::move(*read_patch));
      }
    }
  }
  auto channel = token(root, "channel");
  if (!channel) return std::nullopt;
  feed.channel = std::move(*channel);
  auto platform = token(root, "platform");
  if (!platform) return std::nullopt;
  feed.platform = std::move(*platform);
  auto processor = token(root, "processor");
  if (!processor) return std::nullopt;
  feed.processor = std::move(*processor);
  const JsonValue* build = root.get("build");
  const auto build_text = build == nullptr ? std::nullopt : build->as_str();
  if (!build_text || !is_build_text(*build_text)) return std::nullopt;
  feed.build = std::string(*build_text);
  const JsonValue* version = root.get("version");
  const auto version_text = version == nullptr ? std::nullopt : version->as_str();
  if (!version_text || !parse_version(*version_text)) return std::nullopt;
  feed.version = std::string(*version_text);
  const JsonValue* minimum_os = root.get("minimum_os");
  const auto minimum_text = minimum_os == nullptr ? std::nullopt : minimum_os->as_str();
  const auto minimum = minimum_text ? parse_version(*minimum_text) : std::nullopt;
  if (!minimum) return std::nullopt;
  feed.minimum_os = *minimum;
  if (const JsonValue* rollout = root.get("rollout")) {
    if (!rollout->is_object()) return std::nullopt;
    const auto from = integer(rollout->get("from"), 0, kMaxSafeInteger);
    const auto until = integer(rollout->get("until"), 0, kMaxSafeInteger);
    if (!from || !until || *from >= *until || *until - *from > 2'592'000 || *from > feed.issued_at) {
      return std::nullopt;
    }
    feed.rollout = RolloutWindow{*from, *until};
  }
  auto read_notes = notes(root.get("notes"));
  if (!read_notes) return std::nullopt;
  feed.notes = std::move(*read_notes);
  return feed;
}

const char* feed_failure_name(FeedFailure failure) {
  switch (failure) {
    case FeedFailure::feed_size: return "feed_size";
    case FeedFailure::feed_format: return "feed_format";
    case FeedFailure::signature: return "signature";
    case FeedFailure::channel: return "channel";
    case FeedFailure::platform: return "platform";
    case FeedFailure::processor: return "processor";
    case FeedFailure::serial: return "serial";
  }
  return "feed_format";
}

CheckedOffer select(const UpdateFeed& feed, const UpdateClient& client, const RolloutContext& rollout) {
  CheckedOffer out;
  out.serial = feed.serial;
  out.offer.build = feed.build;
  out.offer.version = feed.version;
  out.offer.bundle = feed.bundle;
  out.offer.checked_at = rollout.now < 0 ? 0 : static_cast<std::uint64_t>(rollout.now);
  const std::string language(name_of(kLanguages, client.language));
  if (auto found = feed.notes.find(language); found != feed.notes.end()) {
    out.offer.notes = found->second;
  } else if (language != "en") {
    if (auto english = feed.notes.find("en"); english != feed.notes.end()) out.offer.notes = english->second;
  }
  if (client.can_patch) {
    for (const auto& candidate : feed.patches) {
      if (candidate.from_build == client.build && inside_origin(candidate.download.url, client.download_origin)) {
        out.offer.patch = candidate;
        break;
      }
    }
  }
  if (feed.rollout) out.held = rollout_holds(*feed.rollout, rollout_bucket(rollout.seed, feed.build), rollout.now);
  return out;
}

CheckResult check(std::string_view envelope, const signed_document::TrustedKeys& keys, const UpdateClient& client,
                  std::optional<std::uint64_t> stored_serial, const RolloutContext& rollout) {
  auto payload = signed_document::open(envelope, signed_document::kUpdateFeed, keys);
  if (!payload) {
    switch (payload.error()) {
      case signed_document::SignedDocumentFailure::too_large: return FeedFailure::feed_size;
      case signed_document::SignedDocumentFailure::malformed: return FeedFailure::feed_format;
      case signed_document::SignedDocumentFailure::signature: return FeedFailure::signature;
    }
  }
  const auto feed = read(*payload);
  if (!feed) return FeedFailure::feed_format;
  if (feed->channel != name_of(kChannels, client.channel)) return FeedFailure::channel;
  if (feed->platform != name_of(kPlatforms, client.platform)) return FeedFailure::platform;
  if (feed->processor != name_of(kProcessors, client.processor)) return FeedFailure::processor;
  if (stored_serial && feed->serial < *stored_serial) return FeedFailure::serial;
  if (!build_newer(feed->build, client.build)) return UpToDate{feed->serial};
  if (client.os_version < feed->minimum_os) return BelowMinimumOs{feed->serial};
  if (!inside_origin(feed->bundle.url, client.download_origin)) return BundleOutsideOrigin{feed->serial};
  return select(*feed, client, rollout);
}

}  // namespace tavrin::client_protocol::update
