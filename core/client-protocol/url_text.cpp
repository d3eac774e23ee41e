#include "core/client-protocol/url_text.h"

#include <curl/curl.h>

namespace tavrin::client_protocol {
namespace {

CURLU* as_url(void* handle) { return static_cast<CURLU*>(handle); }

std::optional<std::string> get_part(void* handle, CURLUPart which) {
  char* text = nullptr;
  const unsigned int flags = which == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
  if (curl_url_get(as_url(handle), which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

void UrlText::Free::operator()(void* handle) const { curl_url_cleanup(as_url(handle)); }

std::optional<UrlText> UrlText::parse(std::string_view text) {
  CURLU* handle = curl_url();
  if (handle == nullptr) return std::nullopt;
  UrlText url(handle);
  const std::string copy(text);
  if (curl_url_set(handle, CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  return url;
}

std::optional<std::string> UrlText::scheme() const { return get_part(handle_.get(), CURLUPART_SCHEME); }
std::optional<std::string> UrlText::user() const { return get_part(handle_.get(), CURLUPART_USER); }
std::optional<std::string> UrlText::password() const { return get_part(handle_.get(), CURLUPART_PASSWORD); }
std::optional<std::string> UrlText::host() const { return get_part(handle_.get(), CURLUPART_HOST); }
std::optional<std::string> UrlText::port() const { return get_part(handle_.get(), CURLUPART_PORT); }
std::optional<std::string> UrlText::path() const { return get_part(handle_.get(), CURLUPART_PATH); }
std::optional<std::string> UrlText::query() const { return get_part(handle_.get(), CURLUPART_QUERY); }
std::optional<std::string> UrlText::fragment() const { return get_part(handle_.get(), CURLUPART_FRAGMENT); }

bool UrlText::set_path(std::string_view escaped_path) {
  const std::string copy(escaped_path);
  return curl_url_set(as_url(handle_.get()), CURLUPART_PATH, copy.c_str(), 0) == CURLUE_OK;
}

bool UrlText::resolve(std::string_view reference) {
  const std::string copy(reference);
  return curl_url_set(as_url(handle_.get()), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

void UrlText::clear_fragment() { curl_url_set(as_url(handle_.get()), CURLUPART_FRAGMENT, nullptr, 0); }

std::optional<std::string> UrlText::text() const { return get_part(handle_.get(), CURLUPART_URL); }

}  // namespace tavrin::client_protocol
