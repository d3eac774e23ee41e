#pragma once

// The browser sign-in of the OS ports record (slot 5) as the backend
// client's web sign-in port: the sign-in flow opens the identity provider's
// page with it and gets back the callback address, none when the user
// closed the session, or the failure "failed" when the browser session could
// not run (another one waits, no callback scheme, no browser).
//
// Any task of the core's runtime.

#include <memory>
#include <optional>
#include <string>

#include "core/app-binding/protocol_port_adapters.h"
#include "core/client-protocol/identity_executor.h"

namespace tavrin::app_binding {

class WebSignInOffer final : public client_protocol::WebSignInPort {
 public:
  explicit WebSignInOffer(std::shared_ptr<app_core::WebAuthenticationPort> port) : port_(std::move(port)) {}

  [[nodiscard]] runtime::Async<Expected<std::optional<std::string>>> open(std::string address,
                                                                        std::string callback) override;
  void end() override { port_->end_session(); }

 private:
  std::shared_ptr<app_core::WebAuthenticationPort> port_;
};

}  // namespace tavrin::app_binding
