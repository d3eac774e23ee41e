#pragma once

// The delivery's requests through the binding's definitions fetch: each
// request becomes one fetch task on the binding runtime (the public request
// over the core's network with the client headers, the account and seed-key
// requests over the signed-in account's authorized transport), and the
// fetch's answer becomes the answer the delivery step reads.
//
// Any thread may send; the completion runs on the binding runtime.

#include <functional>
#include <optional>

#include "core/app-binding/definition_delivery.h"
#include "core/interpreter/src/bundle/fetcher/definition_exchange.h"

namespace tavrin::interpreter::fetcher {

// The fetch's answer as the delivery reads it: a body is a response; a
// retry status is retry-later with its wait; desktop-not-allowed is refused;
// no answer, a failed body or one over its bound is a transport failure
// (with the status when one came).
[[nodiscard]] BackendAnswer answer_of_fetch(app_binding::DefinitionAnswer answer);

class BindingRequests final : public RequestSender {
 public:
  // `spawn` starts a task on the binding runtime; `account`, when given,
  // sends every request as the signed-in account.
  BindingRequests(std::function<void(tavrin::runtime::Async<void>)> spawn, app_binding::DefinitionNetwork network,
                  std::optional<app_binding::DefinitionAccountContext> account = std::nullopt)
      : spawn_(std::move(spawn)), network_(std::move(network)), account_(std::move(account)) {}

  void send(DefinitionRequest request, AnswerCompletion completion) override;

 private:
  std::function<void(tavrin::runtime::Async<void>)> spawn_;
  app_binding::DefinitionNetwork network_;
  std::optional<app_binding::DefinitionAccountContext> account_;
};

}  // namespace tavrin::interpreter::fetcher
