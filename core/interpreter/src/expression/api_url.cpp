#include "core/interpreter/src/expression/api_url.h"

#include <curl/curl.h>

#include <memory>

namespace tavrin::interpreter::api_url {
namespace {

// ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
bool is_scheme(std::string_view text) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !letter(text[0])) return false;
  for (const char c : text) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

Expected<ApiUrl, std::string> classify(std::string_view text) {
  if (text.starts_with("/")) {
    if (text.starts_with("//")) return tl::unexpected<std::string>("a path under the api origin must start with one /");
    if (text.find_first_of("?#") != std::string_view::npos) {
      return tl::unexpected<std::string>("a path under the api origin must not carry a query or a fragment");
    }
    return ApiUrl{ApiUrl::Kind::Path, std::string(text)};
  }
  // A URL that cannot be a base (mailto:, data:) is named as such: the URL
  // reader would refuse it only for its missing slashes.
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos && colon > 0 &&
                                                 is_scheme(text.substr(0, colon)) &&
                                                 (colon + 1 >= text.size() || text[colon + 1] != '/')) {
    return tl::unexpected<std::string>("must be a URL that paths stand under");
  }
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  const std::string copy(text);
  const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) {
    return tl::unexpected("must be an absolute URL or a path under the api origin: " +
                          std::string(curl_url_strerror(code)));
  }
  char* written = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &written, 0) != CURLUE_OK || written == nullptr) {
    return tl::unexpected<std::string>("must be an absolute URL or a path under the api origin: " +
                                       std::string(curl_url_strerror(CURLUE_MALFORMED_INPUT)));
  }
  ApiUrl result{ApiUrl::Kind::Url, written};
  curl_free(written);
  return result;
}

}  // namespace tavrin::interpreter::api_url
