#pragma once

// Real peers on loopback for transport tests: a TLS/HTTP backend (HTTP/1.1 and
// HTTP/2), an HTTP CONNECT proxy, a SOCKS5 proxy that records the
// destinations it was handed, a WebSocket echo server, and the certificates
// they present. Each peer is a child process started from an argument vector
// (never a shell string); it binds an ephemeral port itself and prints
// "PORT <n>" once it listens, dies with the test process (parent-death signal,
// closed standard input, and a lifetime) and is stopped by its destructor,
// which sends SIGKILL to a peer that has not ended 2 s after SIGTERM. Peers
// listen only on 127.0.0.0/8.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"

namespace tavrin::tests::loopback {

// The certificates the peers present. Under ctest they are made once per run by
// the `tavrin_test_certificates` fixture entry, which names their folder in
// TAVRIN_TEST_CERTIFICATES; a process run alone makes its own in a temporary
// folder that it removes when it exits.
struct Certificates {
  std::string dir;

  // "<dir>/<name>.pem" and friends.
  [[nodiscard]] std::string pem(std::string_view name) const;
  [[nodiscard]] std::string key(std::string_view name) const;
  [[nodiscard]] std::string chain(std::string_view name) const;
  // The standard Base64 SHA-256 of a CA's SubjectPublicKeyInfo.
  [[nodiscard]] std::string spki_sha256_base64(std::string_view ca) const;
};

// Gives (made at most once per process) every certificate the peers present: roots
// public_root, pinned_root, unknown_root; intermediate pinned_intermediate;
// leaves public_leaf, pinned_leaf, expired_leaf, not_yet_valid_leaf,
// wrong_name_leaf, unknown_root_leaf. Leaves name api.tavrin.test and
// *.tavrin.test and localhost except wrong_name_leaf (other.example).
[[nodiscard]] Expected<Certificates> certificates();

class PeerProcess {
 public:
  PeerProcess(PeerProcess&& other) noexcept;
  PeerProcess& operator=(PeerProcess&&) = delete;
  PeerProcess(const PeerProcess&) = delete;
  ~PeerProcess();

  // Starts `argv` (argv[0] is a path) and waits up to 10 s for its "PORT <n>"
  // line, unless `port` is given (for programs that cannot print it), in which
  // case it waits until the address accepts connections.
  [[nodiscard]] static Expected<PeerProcess> start(std::vector<std::string> argv,
                                                  std::string address,
                                                  std::optional<std::uint16_t> port = {});

  [[nodiscard]] const std::string& address() const { return address_; }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  // "<address>:<port>".
  [[nodiscard]] std::string authority() const;

  // Every line the peer printed after its port line, reading what it has
  // printed up to now.
  [[nodiscard]] std::vector<std::string> lines();
  // Waits up to `limit` for a line starting with `prefix`; gives it or nothing.
  [[nodiscard]] std::optional<std::string> wait_for_line(std::string_view prefix,
                                                         std::chrono::milliseconds limit);

 private:
  PeerProcess(int pid, int stdin_fd, int stdout_fd, std::string address);
  void read_available(int timeout_ms);

  int pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string address_;
  std::uint16_t port_ = 0;
  std::string pending_;
  std::vector<std::string> lines_;
};

// The loopback test backend; with `tls_leaf`, over TLS presenting that leaf's
// chain with the given ALPN list ("h2,http/1.1" by default).
[[nodiscard]] Expected<PeerProcess> start_backend(std::string address,
                                                  std::optional<std::string> tls_leaf = {},
                                                  std::string alpn = "h2,http/1.1");
// SOCKS5 proxy; `names` maps host names to loopback addresses ("name=addr").
[[nodiscard]] Expected<PeerProcess> start_socks5(std::string address,
                                                 std::vector<std::string> names = {});
// HTTP CONNECT proxy; prints "CONNECT <host>:<port>" for each tunnel it is
// asked for. "localhost" and the names in `names` ("name=addr") are resolved
// to loopback addresses.
[[nodiscard]] Expected<PeerProcess> start_http_proxy(std::string address,
                                                     std::vector<std::string> names = {});
// WebSocket echo server; with `tls_leaf`, over TLS.
[[nodiscard]] Expected<PeerProcess> start_ws_server(std::string address,
                                                    std::optional<std::string> tls_leaf = {});

// A loopback address on which nothing listens, for connect failures: a port
// that was bound and released.
[[nodiscard]] std::uint16_t unused_port(const std::string& address);

}  // namespace tavrin::tests::loopback
