#include "core/client-protocol/server_trust.h"

#include "core/base/ascii.h"
#include "core/base/panic.h"

#include <openssl/err.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <ctime>
#include <mutex>

namespace tavrin::client_protocol {
namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct StackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using StorePtr = std::unique_ptr<X509_STORE, StoreFree>;
using StackPtr = std::unique_ptr<STACK_OF(X509), StackFree>;

X509Ptr parse_der(std::string_view der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!cert || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    ERR_clear_error();
    return nullptr;
  }
  return cert;
}

std::optional<SpkiDigest> spki_digest_of(X509* cert) {
  unsigned char* der = nullptr;
  const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
  if (length <= 0) {
    ERR_clear_error();
    return std::nullopt;
  }
  SpkiDigest digest;
  SHA256(der, static_cast<std::size_t>(length), digest.data());
  OPENSSL_free(der);
  return digest;
}

bool pinned(const SpkiPins& pins, X509* cert) {
  const auto digest = spki_digest_of(cert);
  return digest && pins.contains(*digest);
}

// `pinned_anchors`: the certificates (in order) that parse and whose key is pinned.
std::vector<X509Ptr> pinned_anchors(std::span<const std::string> certificates,
                                    const SpkiPins& pins) {
  std::vector<X509Ptr> anchors;
  for (const auto& der : certificates) {
    auto cert = parse_der(der);
    if (cert && pinned(pins, cert.get())) anchors.push_back(std::move(cert));
  }
  return anchors;
}


// Verifies `leaf` with `untrusted` against the anchors of `store` for the name
// at the time; gives the OpenSSL verification error (X509_V_OK on success).
int verify_chain(X509_STORE* store, X509* leaf, STACK_OF(X509) * untrusted,
                 const std::string& server_name, std::int64_t time, bool partial_chain) {
  std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store, leaf, untrusted) != 1) {
    ERR_clear_error();
    return X509_V_ERR_UNSPECIFIED;
  }
  X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(time));
  if (partial_chain) X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  // An IP literal is checked against the IP addresses of the certificate.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, server_name.c_str()) != 1) {
    ERR_clear_error();
    X509_VERIFY_PARAM_set1_host(param, server_name.c_str(), server_name.size());
  }
  const int ok = X509_verify_cert(ctx.get());
  int error = X509_STORE_CTX_get_error(ctx.get());
  ERR_clear_error();
  if (ok == 1) return X509_V_OK;
  return error == X509_V_OK ? X509_V_ERR_UNSPECIFIED : error;
}

std::optional<TrustFailure> ordinary_failure_word(int error) {
  switch (error) {
    case X509_V_OK:
      return std::nullopt;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return TrustFailure::certificate_bad_date;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return TrustFailure::certificate_not_yet_valid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return TrustFailure::certificate_unknown_root;
    case X509_V_ERR_UNSPECIFIED:
    case X509_V_ERR_OUT_OF_MEM:
      return TrustFailure::trust_evaluation_failed;
    default:
      return TrustFailure::certificate_untrusted;
  }
}

int ex_index_server_name() {
  static const int index = SSL_CTX_get_ex_new_index(
      0, nullptr, nullptr, nullptr,
      [](void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
        delete static_cast<std::string*>(ptr);
      });
  return index;
}

}  // namespace

std::optional<SpkiDigest> spki_sha256(std::string_view certificate_der) {
  auto cert = parse_der(certificate_der);
  if (!cert) return std::nullopt;
  return spki_digest_of(cert.get());
}

struct ServerTrust::State {
  ServerTrustPorts ports;

  // The ordinary check's store, built from the roots once, at first use.
  std::once_flag ordinary_once;
  StorePtr ordinary_store;

  struct PinnedRoots {
    OsRoots roots;
    std::vector<X509Ptr> anchors;
    SharedPins pins;
  };
  std::mutex mutex;
  std::optional<PinnedRoots> pinned_state;
  bool last_refresh_failed = false;
  std::int64_t last_refresh_time = 0;
  std::uint64_t root_reads = 0;

  X509_STORE* ordinary() {
    std::call_once(ordinary_once, [this] {
      ordinary_store.reset(X509_STORE_new());
      for (const auto& der : ports.roots->read().certificates) {
        if (auto cert = parse_der(der)) X509_STORE_add_cert(ordinary_store.get(), cert.get());
      }
      ERR_clear_error();
    });
    return ordinary_store.get();
  }

  OsRoots read_roots() {
    ++root_reads;
    return ports.roots->read();
  }

  // `check_pinned_chain`: anchors are the pinned roots plus the pinned
  // intermediates; the chain may end at an anchor that is not self-signed.
  static bool check_pinned_chain(const PinnedRoots& state, X509* leaf, STACK_OF(X509) * untrusted,
                                 std::span<const std::string> intermediates,
                                 const std::string& server_name, std::int64_t time) {
    StorePtr store(X509_STORE_new());
    for (const auto& anchor : state.anchors) X509_STORE_add_cert(store.get(), anchor.get());
    for (auto& anchor : pinned_anchors(intermediates, *state.pins)) {
      X509_STORE_add_cert(store.get(), anchor.get());
    }
    ERR_clear_error();
    return verify_chain(store.get(), leaf, untrusted, server_name, time, true) == X509_V_OK;
  }
};

ServerTrust::ServerTrust(ServerTrustPorts ports) : state_(std::make_unique<State>()) {
  TAVRIN_CHECK(ports.roots != nullptr);
  state_->ports = std::move(ports);
}

ServerTrust::~ServerTrust() = default;

std::int64_t ServerTrust::now_seconds() const {
  if (state_->ports.now_seconds) return state_->ports.now_seconds();
  return static_cast<std::int64_t>(::time(nullptr));
}

std::uint64_t ServerTrust::root_reads() const {
  std::lock_guard lock(state_->mutex);
  return state_->root_reads;
}

Expected<void, TrustFailure> ServerTrust::verify(std::string_view leaf_der,
                                                 std::span<const std::string> intermediates_der,
                                                 std::string_view server_name, std::int64_t time) {
  State& s = *state_;
  const std::string host = ascii::lowered(server_name);
  auto report = [&](TrustFailure failure) -> Expected<void, TrustFailure> {
    if (s.ports.report) s.ports.report(host, failure);
    return tl::unexpected(failure);
  };

  auto leaf = parse_der(leaf_der);
  if (!leaf) return report(TrustFailure::certificate_untrusted);
  StackPtr untrusted(sk_X509_new_null());
  for (const auto& der : intermediates_der) {
    if (auto cert = parse_der(der)) sk_X509_push(untrusted.get(), cert.release());
  }

  const int ordinary = verify_chain(s.ordinary(), leaf.get(), untrusted.get(), host, time, false);
  if (auto word = ordinary_failure_word(ordinary)) return report(*word);

  const SharedPins pins = s.ports.pins_for_host ? s.ports.pins_for_host(host) : nullptr;
  if (!pins) return {};

  std::optional<TrustFailure> failure;
  {
    std::lock_guard lock(s.mutex);
    if (!s.pinned_state) {
      State::PinnedRoots fresh{s.read_roots(), {}, pins};
      fresh.anchors = pinned_anchors(fresh.roots.certificates, *pins);
      s.pinned_state = std::move(fresh);
      s.last_refresh_failed = false;
    } else if (s.pinned_state->pins != pins && *s.pinned_state->pins != *pins) {
      s.pinned_state->anchors = pinned_anchors(s.pinned_state->roots.certificates, *pins);
      s.pinned_state->pins = pins;
    } else {
      s.pinned_state->pins = pins;
    }
    bool passed = State::check_pinned_chain(*s.pinned_state, leaf.get(), untrusted.get(),
                                            intermediates_der, host, time);
    if (!passed) {
      const bool held_back = s.last_refresh_failed && time >= s.last_refresh_time &&
                             time < s.last_refresh_time + 10;
      if (!held_back) {
        State::PinnedRoots fresh{s.read_roots(), {}, pins};
        fresh.anchors = pinned_anchors(fresh.roots.certificates, *pins);
        s.pinned_state = std::move(fresh);
        passed = State::check_pinned_chain(*s.pinned_state, leaf.get(), untrusted.get(),
                                           intermediates_der, host, time);
        s.last_refresh_failed = !passed;
        s.last_refresh_time = time;
      }
    }
    if (!passed) {
      failure = s.pinned_state->roots.partial ? TrustFailure::trust_evaluation_failed
                                              : TrustFailure::pin_mismatch;
    }
  }
  if (failure) return report(*failure);
  return {};
}

namespace {

std::string der_of(X509* cert) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert, &der);
  if (length <= 0) {
    ERR_clear_error();
    return {};
  }
  std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return out;
}

// OpenSSL's whole-chain check, replaced by `ServerTrust::verify`.
int verify_callback(X509_STORE_CTX* ctx, void* arg) {
  auto* trust = static_cast<ServerTrust*>(arg);
  auto* ssl = static_cast<SSL*>(
      X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
  const auto* name = ssl == nullptr ? nullptr
                                    : static_cast<const std::string*>(SSL_CTX_get_ex_data(
                                          SSL_get_SSL_CTX(ssl), ex_index_server_name()));
  X509* leaf = X509_STORE_CTX_get0_cert(ctx);
  if (name == nullptr || leaf == nullptr) {
    X509_STORE_CTX_set_error(ctx, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  std::vector<std::string> intermediates;
  if (STACK_OF(X509)* chain = X509_STORE_CTX_get0_untrusted(ctx)) {
    for (int i = 0; i < sk_X509_num(chain); ++i) {
      X509* cert = sk_X509_value(chain, i);
      if (X509_cmp(cert, leaf) != 0) intermediates.push_back(der_of(cert));
    }
  }
  const auto verdict = trust->verify(der_of(leaf), intermediates, *name, trust->now_seconds());
  if (verdict) {
    X509_STORE_CTX_set_error(ctx, X509_V_OK);
    return 1;
  }
  X509_STORE_CTX_set_error(ctx, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

}  // namespace

Expected<void> ServerTrust::attach(void* ssl_ctx, std::string server_name) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  auto* name = new std::string(std::move(server_name));
  if (SSL_CTX_set_ex_data(ctx, ex_index_server_name(), name) != 1) {
    delete name;
    ERR_clear_error();
    return fail("tls_setup_failed", "SSL_CTX_set_ex_data refused the server name");
  }
  SSL_CTX_set_cert_verify_callback(ctx, verify_callback, this);
  // Every connection is checked: no resumed sessions skip the check.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
  return ok();
}

}  // namespace tavrin::client_protocol
