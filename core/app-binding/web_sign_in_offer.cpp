#include "core/app-binding/web_sign_in_offer.h"

#include <utility>

namespace tavrin::app_binding {

runtime::Async<Expected<std::optional<std::string>>> WebSignInOffer::open(std::string address, std::string callback) {
  using Result = Expected<std::optional<std::string>>;
  BrowserSignInAdapter browser(port_);
  const BrowserSignInEnd end = co_await browser.authenticate(std::move(address), std::move(callback));
  switch (end.kind) {
    case BrowserSignInEnd::Kind::returned:
      co_return Result(std::optional<std::string>(end.url));
    case BrowserSignInEnd::Kind::closed:
      co_return Result(std::optional<std::string>());
    case BrowserSignInEnd::Kind::failed:
      break;
  }
  co_return Result(fail("failed", "the browser sign-in did not run"));
}

}  // namespace tavrin::app_binding
