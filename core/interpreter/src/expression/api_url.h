#pragma once

// The base of a definition set's assets: a path under the backend's API
// origin, or an absolute URL that paths stand under.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/expected.h"

namespace tavrin::interpreter {

struct ApiUrl {
  enum class Kind : std::uint8_t { Path, Url };
  Kind kind = Kind::Path;
  // The path unchanged, or the URL as the URL reader writes it back.
  std::string text = "/api/ui-assets";
  friend bool operator==(const ApiUrl&, const ApiUrl&) = default;
};

namespace api_url {

// "/x" is a path (not "//x", no query or fragment); any other text must read
// as an absolute URL whose text after the scheme's ":" begins with "/".
[[nodiscard]] Expected<ApiUrl, std::string> classify(std::string_view text);

}  // namespace api_url
}  // namespace tavrin::interpreter
