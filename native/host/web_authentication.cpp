#include "native/host/web_authentication.h"

#include <utility>

#include "core/base/ascii.h"
#include "core/base/diagnostic_log.h"

namespace tavrin::native_host {
namespace {

using End = app_core::WebAuthenticationEnd;

// The path that follows "<scheme>:" in the app's callback address.
constexpr std::string_view kCallbackPath = "//sign-in/callback";

}  // namespace

bool has_unsafe_address_character(std::string_view address) {
  for (std::size_t i = 0; i < address.size(); ++i) {
    const auto c = static_cast<unsigned char>(address[i]);
    if (c < 0x20 || c == 0x7f || c == ' ' || c == '"') return true;
    // C1 controls arrive as the UTF-8 pairs C2 80..C2 9F.
    if (c == 0xc2 && i + 1 < address.size()) {
      const auto next = static_cast<unsigned char>(address[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

bool is_sign_in_address(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = address.substr(0, colon);
  if (!ascii::equals_ignoring_case(scheme, "http") && !ascii::equals_ignoring_case(scheme, "https")) return false;
  return !has_unsafe_address_character(address);
}

WebAuthentication::WebAuthentication(std::string callback_scheme, Open open)
    : scheme_(std::move(callback_scheme)), open_(std::move(open)) {}

void WebAuthentication::open_session(std::string address, std::string callback_scheme, bool ephemeral,
                                     std::function<void(End)> done) {
  (void)ephemeral;  // the user's browser keeps its own profile
  if (!ascii::equals_ignoring_case(callback_scheme, scheme_)) {
    diagnostic_log::log("native", "web_authentication callback_unsupported");
    if (done) done(End{End::Case::callback_unsupported, {}});
    return;
  }
  if (!is_sign_in_address(address)) {
    diagnostic_log::log("native", "web_authentication address_refused");
    if (done) done(End{End::Case::failed, {}});
    return;
  }
  std::uint64_t session = 0;
  {
    std::lock_guard lock(mutex_);
    if (!pending_) {
      session = next_session_++;
      pending_ = Pending{session, std::move(done)};
    }
  }
  if (session == 0) {
    if (done) done(End{End::Case::busy, {}});
    return;
  }
  diagnostic_log::log("native", "web_authentication session_opened session=" + std::to_string(session));
  if (open_ && open_(std::move(address))) return;
  // The browser was not reached: the session ends as failed, unless a link
  // or an end already took it.
  std::optional<Pending> failed;
  {
    std::lock_guard lock(mutex_);
    if (pending_ && pending_->session == session) failed.swap(pending_);
  }
  if (failed && failed->done) failed->done(End{End::Case::failed, {}});
}

void WebAuthentication::end_session() {
  std::optional<Pending> ended;
  {
    std::lock_guard lock(mutex_);
    ended.swap(pending_);
  }
  if (ended && ended->done) ended->done(End{End::Case::closed, {}});
}

bool WebAuthentication::offer_link(std::string_view link) {
  const std::size_t colon = link.find(':');
  if (colon == std::string_view::npos || !ascii::equals_ignoring_case(link.substr(0, colon), scheme_)) return false;
  // Only the sign-in callback address answers a sign-in; any other link of
  // the scheme goes on to the ordinary link handling.
  const std::string_view rest = link.substr(colon + 1);
  if (!rest.starts_with(kCallbackPath)) return false;
  if (rest.size() > kCallbackPath.size() && rest[kCallbackPath.size()] != '?' && rest[kCallbackPath.size()] != '#' &&
      rest[kCallbackPath.size()] != '/') {
    return false;
  }
  std::optional<Pending> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(pending_);
  }
  if (!taken) return false;
  diagnostic_log::log("native", "web_authentication return_taken session=" + std::to_string(taken->session));
  if (taken->done) taken->done(End{End::Case::returned, std::string(link)});
  return true;
}

}  // namespace tavrin::native_host
