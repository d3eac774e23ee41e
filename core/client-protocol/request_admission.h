#pragma once

// The outer layers of the backend HTTP stack, each an `HttpTransport`:
//
// `Admission` admits every request against the active environment and ties it
// to the environment record in force at admission: a URL the environment does
// not admit fails with "host_rejected" before any network activity; a change
// of the active environment while the request, or the reading of a streamed
// body, is pending abandons it with "environment_document_changed" (the inner
// request is cancelled). A change that lands in the same instant as the answer
// wins: the record is compared, by identity, after the inner success.
//
// `Counting` keeps the count of backend requests in flight (`Outgoing`): one
// `begin` before each request is handed inward and exactly one `end` when it
// is over; a streamed answer is over only when its body is dropped.
//
// Any task may call them; neither holds a lock of its own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/client-protocol/active_environment.h"
#include "core/client-protocol/http_transport.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {

// Admission of one URL by the environment record in force.
// TODO: admit through the record's endpoints (`admit_url`, `admit_server_url`
// with the pinned livekit refusal and its "server_host_rejected" report) once
// the active environment's record carries its host admission; until then a
// URL is admitted when its origin is the record's API origin.
[[nodiscard]] bool record_admits(const EnvironmentRecord& record, std::string_view url);

class Admission final : public HttpTransport {
 public:
  // `endpoints_url` is the build's backend-endpoints URL (its origin followed
  // by "/api/backend-endpoints"), the one URL the endpoints fetch may use.
  Admission(std::shared_ptr<HttpTransport> inner, std::shared_ptr<ActiveEnvironment> environment,
            std::string endpoints_url);

  Async<SendResult> send(HttpRequest request, BodyBound bound) override;
  Async<StreamingResult> send_streaming(HttpRequest request, double stall_seconds,
                                        StreamingBound bound) override;
  void reset() override { inner_->reset(); }

  // The record a request is tied to, or nothing when it is not admitted.
  [[nodiscard]] std::optional<SharedEnvironmentRecord> admit(const HttpRequest& request) const;

 private:
  std::shared_ptr<HttpTransport> inner_;
  std::shared_ptr<ActiveEnvironment> environment_;
  std::string endpoints_url_;
};

// The count of backend requests in flight. Any thread.
class Outgoing {
 public:
  Outgoing() : count_(0) {}
  // Raises the count by one (saturating) and wakes its watchers.
  void begin();
  // Lowers the count by one (not below zero) and wakes its watchers.
  void end();
  [[nodiscard]] std::uint64_t count() const { return *count_.borrow(); }
  [[nodiscard]] runtime::WatchReceiver<std::uint64_t> watch() const { return count_.subscribe(); }

 private:
  runtime::WatchSender<std::uint64_t> count_;
};

class Counting final : public HttpTransport {
 public:
  Counting(std::shared_ptr<HttpTransport> inner, std::shared_ptr<Outgoing> outgoing)
      : inner_(std::move(inner)), outgoing_(std::move(outgoing)) {}

  Async<SendResult> send(HttpRequest request, BodyBound bound) override;
  Async<StreamingResult> send_streaming(HttpRequest request, double stall_seconds,
                                        StreamingBound bound) override;
  void reset() override { inner_->reset(); }

 private:
  std::shared_ptr<HttpTransport> inner_;
  std::shared_ptr<Outgoing> outgoing_;
};

}  // namespace tavrin::client_protocol
