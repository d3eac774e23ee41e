#pragma once

// The backend-endpoints document: for each backend environment (prod, dev,
// alpha) the API origin, the further hosts and host suffixes a request may
// reach and on which ports, and which of them must present a chain ending at a
// pinned certificate authority. `BackendEndpoints::from_json` reads the payload
// text of the signed envelope; every broken rule refuses the whole document
// (no reason is given: the caller counts a refusal as a format failure).
//
// The parsed records are immutable and shared read-only between threads.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/base/json_value.h"

namespace tavrin::client_protocol {

// An ordered set of 1 to 16 SHA-256 digests of certificate authorities'
// SubjectPublicKeyInfo.
using SpkiDigest = std::array<std::uint8_t, 32>;
using SpkiPins = std::set<SpkiDigest>;
using SharedPins = std::shared_ptr<const SpkiPins>;

struct AdmittedHost {
  bool pinned = false;
  std::set<std::uint16_t> ports;  // never empty

  friend bool operator==(const AdmittedHost&, const AdmittedHost&) = default;
};

// Keys ordered by byte-wise comparison.
using AdmittedHosts = std::map<std::string, AdmittedHost, std::less<>>;

// One environment's entry: listed (read from the document) or open (no
// admission list and no pins; made only by the active environment).
class EnvironmentEndpoints {
 public:
  // A listed entry from its parts; the origin text is copied.
  [[nodiscard]] static EnvironmentEndpoints make(std::string_view api_origin, std::string api_host,
                                                 AdmittedHosts hosts, AdmittedHosts host_suffixes,
                                                 SharedPins pins);
  // The open entry: every ws, wss, http and https URL with a host is admitted
  // and nothing is pinned.
  [[nodiscard]] static EnvironmentEndpoints open();

  // The environment entry reader; index 0 prod, 1 dev, 2 alpha. Only prod
  // looks at the released build fields.
  [[nodiscard]] static std::optional<EnvironmentEndpoints> from_json(int index,
                                                                     const json::JsonValue* value,
                                                                     SharedPins pins);

  [[nodiscard]] bool is_open() const { return open_; }
  [[nodiscard]] const std::string& api_origin() const { return api_origin_; }
  [[nodiscard]] const std::string& api_host() const { return api_host_; }
  [[nodiscard]] const SharedPins& pins() const { return pins_; }
  [[nodiscard]] const AdmittedHosts& hosts() const { return hosts_; }
  [[nodiscard]] const AdmittedHosts& host_suffixes() const { return host_suffixes_; }

 private:
  EnvironmentEndpoints() = default;

  bool open_ = false;
  std::string api_origin_;
  std::string api_host_;
  SharedPins pins_;
  AdmittedHosts hosts_;
  AdmittedHosts host_suffixes_;
};

struct BackendEndpoints {
  EnvironmentEndpoints prod;
  EnvironmentEndpoints dev;
  EnvironmentEndpoints alpha;
  std::uint64_t serial = 0;  // 1..2^53-1
  std::uint16_t ttl_s = 0;   // 60..3600

  // The entry of an environment index (0 prod, 1 dev, 2 alpha).
  [[nodiscard]] const EnvironmentEndpoints& environment(int index) const;

  // Reads the payload text; nothing when any rule is broken.
  [[nodiscard]] static std::optional<BackendEndpoints> from_json(std::string_view payload);
};

inline constexpr std::uint64_t kMaxEndpointsSerial = 9'007'199'254'740'991;
inline constexpr std::size_t kMaxPins = 16;
inline constexpr std::size_t kMaxAdmittedHostEntries = 64;

// "pinned_ca_spki_sha256": 1 to 16 canonical, padded standard Base64 texts of
// 32 bytes each, no digest twice.
[[nodiscard]] std::optional<SpkiPins> read_pins(const json::JsonValue* value);

// "hosts" (name key "host", no prefix) or "host_suffixes" (name key "suffix",
// prefix "."): at most 64 entries; repeats of a name merge their ports when
// their pinned flags agree and the port is new.
[[nodiscard]] std::optional<AdmittedHosts> read_admitted_hosts(const json::JsonValue* value,
                                                               std::string_view name_key,
                                                               std::string_view prefix);

}  // namespace tavrin::client_protocol
