#pragma once

// The records of every exchange with the backend: the request a backend client
// describes, the ordered header list it carries, the bound named with every
// send, the answer head and whole answer, the transport's failure value, and
// the standard client identity, language and region headers.
//
// Plain values owned by whoever holds them; no thread affinity.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"

namespace tavrin::client_protocol {

enum class HttpMethod : std::uint8_t { get, post, put, patch, del };

// "GET", "POST", "PUT", "PATCH" or "DELETE".
[[nodiscard]] std::string_view method_text(HttpMethod method);

struct Header {
  std::string name;
  std::string value;

  friend bool operator==(const Header&, const Header&) = default;
};

// ASCII case-insensitive comparison of header names: only A-Z fold to a-z.
[[nodiscard]] bool header_names_equal(std::string_view a, std::string_view b);

// Request headers in the order they will be written. Names compare ASCII
// case-insensitively and keep the spelling first added. A list built only with
// set/set_default never holds two entries whose names compare equal; `append`
// adds an entry unconditionally (the transport then sends the last value).
class HeaderList {
 public:
  HeaderList() = default;

  // The first entry with an equal name gets the value (its name spelling kept);
  // otherwise a new entry is appended.
  void set(std::string_view name, std::string value);
  void set_text(std::string_view name, std::string_view value) { set(name, std::string(value)); }
  // Appends only when no entry with an equal name exists.
  void set_default(std::string_view name, std::string value);
  void set_default_text(std::string_view name, std::string_view value) {
    set_default(name, std::string(value));
  }
  void append(std::string name, std::string value);

  // The value of the first entry with an equal name.
  [[nodiscard]] const std::string* find(std::string_view name) const;
  [[nodiscard]] const std::vector<Header>& entries() const { return entries_; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Header> entries_;
};

// How the admission layer admits a request's URL: a server field 0..5
// ("livekit_url", "live_view_url", "assets_base_url", "ui_asset_redirect_url",
// "agent_media_url", "dictation_url"), an ordinary backend request (6), or the
// fetch of the backend-endpoints document itself (8).
namespace admission_class {
inline constexpr std::uint8_t kBackend = 6;
inline constexpr std::uint8_t kEndpointsDocument = 8;
}  // namespace admission_class

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A request body read in pieces while it is sent, for bodies too large to
// hold in memory (a file being uploaded). Its size is fixed when it is made.
// Reads are positional, so each attempt of a request reads it from the start
// again; they may come from the transport's I/O thread, one at a time.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // The exact number of bytes of the body.
  [[nodiscard]] virtual std::uint64_t size() const = 0;
  // Fills all of `into` with the bytes from `offset`; false when they could
  // not be read (the body then fails the request).
  [[nodiscard]] virtual bool read_at(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
};

struct HttpRequest {
  HttpMethod method = HttpMethod::get;
  std::string url;  // absolute; parsed only when the request is sent
  HeaderList headers;
  SharedBytes body;  // null: no body, unless `body_source` is set
  // The body read in frames while it is sent; used only when `body` is null.
  std::shared_ptr<const BodySource> body_source;
  std::optional<double> timeout_seconds;  // whole-attempt limit
  // The transport may send the request once more after a failure that arose
  // while sending it and was not a connect failure.
  bool replayable = false;
  std::uint8_t admission_class = admission_class::kBackend;

  // Sets "Content-Type" to "application/json" and makes the value's compact
  // JSON text (keys in the value's order) the body, replacing any previous body.
  HttpRequest& with_json_body(const json::JsonValue& value);
};

// The bound every send names. `label` is a static text naming the kind of
// request in the over-bound report.
enum class BoundKind : std::uint8_t {
  bounded_named = 0,    // the over-bound report names the limit
  bounded_unnamed = 1,  // the report carries no limit
  unbounded = 2,        // streaming answers and downloads only
};

struct BodyBound {
  std::string_view label;
  std::uint64_t limit = 0;
  BoundKind kind = BoundKind::bounded_named;
};

// An answer's status and headers: names lower-cased, in the order received, one
// entry per repeated value; values outside visible ASCII (tab allowed) left out.
struct AnswerHead {
  std::uint16_t status = 0;
  std::vector<Header> headers;

  // True for 200..299.
  [[nodiscard]] bool is_success() const { return static_cast<std::uint16_t>(status - 200) < 100; }
  // The first value of a header, by its lower-case name.
  [[nodiscard]] const std::string* header(std::string_view lower_name) const;
  // Adds one received header, lower-casing the name; a value holding a byte
  // outside 0x20..0x7E other than tab is left out.
  void add_received(std::string_view name, std::string_view value);
};

// A whole answer. `body` is absent when the body grew past the send's bound.
struct HttpAnswer {
  AnswerHead head;
  std::optional<std::vector<std::uint8_t>> body;

  [[nodiscard]] bool is_success() const { return head.is_success(); }
};

enum class TransportErrorKind : std::uint8_t {
  connection = 0,
  timed_out = 1,
  invalid_request = 2,
  host_rejected = 3,
  environment_document_changed = 4,
};

// "connection", "timed_out", "invalid_request", "host_rejected",
// "environment_document_changed".
[[nodiscard]] std::string_view transport_error_word(TransportErrorKind kind);

struct TransportError {
  TransportErrorKind kind = TransportErrorKind::connection;

  [[nodiscard]] std::string_view word() const { return transport_error_word(kind); }
  // A failure record whose code is the kind's word.
  [[nodiscard]] Failure to_failure(std::string message) const;
  friend bool operator==(const TransportError&, const TransportError&) = default;
};

// The headers as the transport writes them: in list order, a repeated name
// sent once with its last value (at the place of its first entry). A name that
// is not an HTTP token, or a value holding a byte below 0x20 other than tab or
// the byte 0x7F, fails the whole request with "invalid_request".
[[nodiscard]] Expected<std::vector<Header>, TransportError> wire_headers(const HeaderList& headers);

// The app language index and its tag: 0 "en", 1 "ko", 2 "ja", 3 "tr", 4 "zh-Hant".
enum class AppLanguage : std::uint8_t { en, ko, ja, tr, zh_hant };
[[nodiscard]] std::string_view language_tag(AppLanguage language);

// The device's locale facts, in this order: the time zone and the region.
class LocaleSource {
 public:
  virtual ~LocaleSource() = default;
  [[nodiscard]] virtual std::string time_zone() const = 0;
  [[nodiscard]] virtual std::optional<std::string> device_region() const = 0;
};

// The shared settings record's view of the user's chosen country; the
// implementation reads it under the settings' read lock.
class ChosenCountrySource {
 public:
  virtual ~ChosenCountrySource() = default;
  [[nodiscard]] virtual std::optional<std::string> chosen_country() const = 0;
};

struct ClientContext {
  std::string platform;
  std::string version;
  std::string build;
  std::string launch_id;
  std::shared_ptr<const LocaleSource> locale;
  std::shared_ptr<const ChosenCountrySource> settings;
  bool language_from_device = false;  // false: the app setting
  AppLanguage language = AppLanguage::en;

  // The locale source's time zone; the empty text without a source.
  [[nodiscard]] std::string time_zone() const;
};

using HeaderPairs = std::vector<std::pair<std::string_view, std::string>>;

// "X-Client-Version" and "X-Client-Build" when not empty, then
// "X-Client-Platform" and "X-Client-Launch-Id" always.
[[nodiscard]] HeaderPairs client_identity_headers(const ClientContext& context);

// "X-Tavrin-Device-Region" when known and not empty, then
// "X-Tavrin-Chosen-Country" whenever one is chosen (even empty).
[[nodiscard]] HeaderPairs region_header_values(const std::optional<std::string>& device_region,
                                               const std::optional<std::string>& chosen_country);

// The region headers of a context: its device region and chosen country.
[[nodiscard]] HeaderPairs region_headers(const ClientContext& context);

// Identity headers, "X-Tavrin-Language", "X-Tavrin-Language-Source"
// ("app_setting" or "device_language"), then the region headers.
[[nodiscard]] HeaderPairs client_and_language_headers(const ClientContext& context);

// The value of the first form-encoded query pair whose decoded key equals `key`
// byte for byte; percent escapes decoded, "+" read as a space.
[[nodiscard]] std::optional<std::string> url_query_value(std::string_view url, std::string_view key);

// Keeps the token only when the URL's "stytch_token_type" is exactly "oauth".
[[nodiscard]] std::optional<std::string> keep_oauth_token(std::optional<std::string> token,
                                                          std::string_view url);

}  // namespace tavrin::client_protocol
