#include "core/interpreter/src/bundle/fetcher/binding_requests.h"

namespace tavrin::interpreter::fetcher {

BackendAnswer answer_of_fetch(app_binding::DefinitionAnswer answer) {
  if (auto* body = std::get_if<app_binding::DefinitionAnswerBody>(&answer)) {
    return AnswerResponse{body->status, std::string(body->body.begin(), body->body.end())};
  }
  if (auto* unavailable = std::get_if<app_binding::DefinitionUnavailable>(&answer)) {
    // Without a status nothing was answered (or the body failed): that is a
    // transport failure, not a server's request to wait.
    if (!unavailable->status) return AnswerTransportFailure{};
    return AnswerRetryLater{std::chrono::duration_cast<Duration>(unavailable->retry_after), unavailable->status};
  }
  if (std::holds_alternative<app_binding::DefinitionDesktopNotAllowed>(answer)) return AnswerRefused{};
  const auto& unreadable = std::get<app_binding::DefinitionUnreadable>(answer);
  return AnswerTransportFailure{unreadable.status};
}

void BindingRequests::send(DefinitionRequest request, AnswerCompletion completion) {
  app_binding::DefinitionRequest fetch;
  switch (request.endpoint) {
    case RequestEndpoint::Public: fetch.kind = app_binding::DefinitionRequestKind::Public; break;
    case RequestEndpoint::Account: fetch.kind = app_binding::DefinitionRequestKind::Account; break;
    case RequestEndpoint::SeedKey: fetch.kind = app_binding::DefinitionRequestKind::SeedKey; break;
  }
  for (auto& [name, value] : request.headers) fetch.headers.push_back({std::move(name), std::move(value)});
  fetch.body.assign(request.body.begin(), request.body.end());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(request.timeout);
  fetch.timeout_seconds = seconds;
  fetch.timeout_nanos = request.timeout - seconds;
  fetch.account = account_;
  fetch.network = network_;
  fetch.responder = app_binding::DefinitionResponder(
      [completion = std::move(completion)](app_binding::DefinitionAnswer answer) {
        if (completion) completion(answer_of_fetch(std::move(answer)));
      });
  spawn_(app_binding::fetch_definitions(std::move(fetch)));
}

}  // namespace tavrin::interpreter::fetcher
