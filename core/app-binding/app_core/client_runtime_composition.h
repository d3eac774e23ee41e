#pragma once

// The composition of the client runtime from the host's configuration.
// Failures: kind 2 with the failing field ("local_address", ...) when the
// environment choice is refused, kind 1 with the runtime's own text when it
// does not start.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/app-binding/client_runtime_fwd.h"
#include "core/runtime/runtime.h"

namespace tavrin::app_core {

using app_binding::ClientRuntime;

struct CompositionFailure {
  std::uint8_t kind = 2;
  std::string message;
};

// A local backend address is taken only for a loopback host: 127.0.0.0/8,
// ::1 or localhost, with an optional port of 1..65535 without a leading
// zero and an optional "http://" scheme.
[[nodiscard]] bool is_loopback_backend(std::string_view address);

// Composes the client runtime: checks the environment choice and starts the
// backend client's runtime (its session driver and session room) on
// `runtime` over the data folder.
// TODO: the call stack's room connector and the chat mirror store join here
// once they are built; until then room connects fail, and the runtime holds
// no account and reports nobody signed in.
[[nodiscard]] std::variant<std::shared_ptr<ClientRuntime>, CompositionFailure> compose_client_runtime(
    const std::optional<std::string>& local_backend, const std::string& data_folder,
    const runtime::RuntimeHandle& runtime);

}  // namespace tavrin::app_core
