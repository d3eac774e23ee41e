#pragma once

// Account API paths: an ordered list of unescaped segments, escaped only when
// the path is written as text or made into a URL. Segments are written with
// every byte that is not an RFC 3986 path character percent-encoded (two
// upper-case hexadecimal digits); query keys and values keep only the
// unreserved characters. A path that cannot be built is none, never a failure
// value: callers turn none into their own code (usually "invalid_params").
//
// Plain values; no thread affinity.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::client_protocol {

// Ordered query pairs; keys may repeat and keep their order.
using QueryPairs = std::vector<std::pair<std::string, std::string>>;

class ApiPath {
 public:
  ApiPath() = default;

  // Splits at every "/", keeping every piece (empty ones too). Never refused.
  [[nodiscard]] static ApiPath parse(std::string_view text);
  // A ready, escaped path text handed over from outside the account client:
  // each piece is percent-decoded and must be UTF-8, no piece may decode to
  // "." or "..", the first segment may not be empty, and escaping the
  // segments again must give the text back byte for byte.
  [[nodiscard]] static std::optional<ApiPath> parse_canonical(std::string_view escaped);

  // Appends one segment; refused (and the path dropped) for "." and "..".
  [[nodiscard]] static std::optional<ApiPath> push_segment(ApiPath path, std::string_view segment);
  // As push_segment, and an empty segment is refused too.
  [[nodiscard]] static std::optional<ApiPath> with_segment(ApiPath path, std::string_view segment);
  // Appends one segment per piece of the text between "/" characters (an
  // empty text or piece is an empty segment); refused for a "." or ".." piece.
  [[nodiscard]] static std::optional<ApiPath> push_path(ApiPath path, std::string_view text);

  [[nodiscard]] const std::vector<std::string>& segments() const { return segments_; }

  // The escaped segments joined with "/", no leading "/".
  [[nodiscard]] std::string to_text() const;
  // The origin as given, "/", the escaped segments, then "?" and the escaped
  // pairs joined with "&" when there are any.
  [[nodiscard]] std::string to_url(std::string_view origin, const QueryPairs& query = {}) const;

  friend bool operator==(const ApiPath&, const ApiPath&) = default;

 private:
  std::vector<std::string> segments_;
};

// One path segment as written in a URL path.
[[nodiscard]] std::string escape_path_segment(std::string_view segment);
// One query key or value: only letters, digits, "-", ".", "_" and "~" stay.
[[nodiscard]] std::string escape_query_component(std::string_view text);
// The origin with every trailing "/" removed.
[[nodiscard]] std::string_view origin_without_trailing_slashes(std::string_view origin);

}  // namespace tavrin::client_protocol
