#pragma once

// The operating system's trusted roots for server authentication. On Linux
// they are the system CA bundle that the distribution maintains
// (/etc/ssl/certs/ca-certificates.crt). Each read takes the store afresh;
// nothing is cached here. A read never fails: what could not be read sets
// `partial`.
//
// Any thread.

#include <memory>
#include <string>
#include <vector>

namespace tavrin::client_protocol {

struct OsRoots {
  // Something could not be read (a missing bundle, a block that did not parse).
  bool partial = false;
  // DER encodings, in the bundle's order.
  std::vector<std::string> certificates;
};

class OsRootsPort {
 public:
  virtual ~OsRootsPort() = default;
  [[nodiscard]] virtual OsRoots read() = 0;
};

// Reads PEM bundles: the system bundle and, for tests and managed set-ups, any
// extra PEM files given here (read after it, in order).
class PemRootStore final : public OsRootsPort {
 public:
  static constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

  explicit PemRootStore(std::vector<std::string> bundle_paths);
  // The system bundle alone.
  static std::shared_ptr<PemRootStore> system();

  [[nodiscard]] OsRoots read() override;

 private:
  std::vector<std::string> bundle_paths_;
};

}  // namespace tavrin::client_protocol
