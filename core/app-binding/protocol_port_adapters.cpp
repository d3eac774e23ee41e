#include "core/app-binding/protocol_port_adapters.h"

#include "core/base/cbor_reader.h"
#include "core/runtime/oneshot.h"

namespace tavrin::app_binding {

runtime::Async<BrowserSignInEnd> BrowserSignInAdapter::authenticate(std::string sign_in_url,
                                                                   std::string callback_url) {
  const std::size_t colon = callback_url.find(':');
  if (colon == std::string::npos) co_return BrowserSignInEnd{};
  auto [sender, receiver] = runtime::oneshot<app_core::WebAuthenticationEnd>();
  auto shared_sender = std::make_shared<runtime::OneshotSender<app_core::WebAuthenticationEnd>>(std::move(sender));
  port_->open_session(std::move(sign_in_url), callback_url.substr(0, colon), false,
                      [shared_sender](app_core::WebAuthenticationEnd end) {
                        (void)std::move(*shared_sender).send(std::move(end));
                      });
  const auto end = co_await receiver.recv();
  if (!end) co_return BrowserSignInEnd{};
  switch (end->kind) {
    case app_core::WebAuthenticationEnd::Case::returned:
      co_return BrowserSignInEnd{BrowserSignInEnd::Kind::returned, end->url};
    case app_core::WebAuthenticationEnd::Case::closed:
      co_return BrowserSignInEnd{BrowserSignInEnd::Kind::closed, {}};
    case app_core::WebAuthenticationEnd::Case::busy:
    case app_core::WebAuthenticationEnd::Case::callback_unsupported:
    case app_core::WebAuthenticationEnd::Case::failed:
      break;
  }
  co_return BrowserSignInEnd{};
}

Expected<std::uint8_t> TextSinkAdapter::put(std::int32_t number, std::span<const std::uint8_t> bytes) {
  if (!drawing_wire::cbor::is_well_formed_utf8(bytes)) return fail("not_utf8", "the text is not UTF-8");
  return sink_->put(number, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace tavrin::app_binding
