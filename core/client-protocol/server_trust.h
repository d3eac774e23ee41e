#pragma once

// Server trust: the certificate check of every TLS connection the transport
// makes. First the ordinary check of the chain, validity dates and name against
// the operating system's roots; then, for a host the active environment pins,
// the chain must also verify up to a certificate authority whose
// SubjectPublicKeyInfo SHA-256 digest is pinned (`check_pinned_chain`), where
// the anchors are the pinned roots of the OS store plus any pinned certificate
// the server sent as an intermediate. Every refusal is reported with the host
// (lower-cased) and a failure word.
//
// After a failed pinned check the roots are read again (a refresh), at most
// once per 10 s of verification time while refreshes keep failing.
//
// Any thread: the pinned state is under one lock, which is held while the
// roots are read so that at most one refresh runs at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/endpoints_document.h"
#include "core/client-protocol/os_root_store.h"
#include "core/client-protocol/trust_telemetry.h"

namespace tavrin::client_protocol {


struct ServerTrustPorts {
  // The active environment's pins for a host, or null when it is not pinned.
  std::function<SharedPins(std::string_view host)> pins_for_host;
  std::shared_ptr<OsRootsPort> roots;
  // tls_trust_failure: the lower-cased host and the word. Called outside the lock.
  std::function<void(std::string_view host, TrustFailure failure)> report;
  // Seconds since the Unix epoch; the verification time of a handshake.
  std::function<std::int64_t()> now_seconds;
};

class ServerTrust {
 public:
  explicit ServerTrust(ServerTrustPorts ports);
  ~ServerTrust();
  ServerTrust(const ServerTrust&) = delete;
  ServerTrust& operator=(const ServerTrust&) = delete;

  // Checks a presented chain (DER) for `server_name` at `time` (Unix seconds).
  [[nodiscard]] Expected<void, TrustFailure> verify(std::string_view leaf_der,
                                                   std::span<const std::string> intermediates_der,
                                                   std::string_view server_name,
                                                   std::int64_t time);

  // Makes this object the certificate check of an OpenSSL `SSL_CTX` (given as
  // `void*` so that this header stays free of OpenSSL) for connections to
  // `server_name`. This object must outlive the context.
  [[nodiscard]] Expected<void> attach(void* ssl_ctx, std::string server_name);

  // The verification time of a handshake that starts now.
  [[nodiscard]] std::int64_t now_seconds() const;

  // How often the roots were read for the pinned state (for tests and reports).
  [[nodiscard]] std::uint64_t root_reads() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// SHA-256 of a DER certificate's SubjectPublicKeyInfo; nothing when it does not parse.
[[nodiscard]] std::optional<SpkiDigest> spki_sha256(std::string_view certificate_der);

}  // namespace tavrin::client_protocol
