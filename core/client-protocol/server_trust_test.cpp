#include "core/client-protocol/server_trust.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "tests/loopback/loopback_peers.h"

namespace tavrin::client_protocol {
namespace {

namespace loopback = tavrin::tests::loopback;

std::vector<std::string> der_certificates(const std::string& pem_path) {
  std::vector<std::string> out;
  BIO* bio = BIO_new_file(pem_path.c_str(), "r");
  if (bio == nullptr) return out;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    out.emplace_back(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    X509_free(cert);
  }
  BIO_free(bio);
  return out;
}

// A roots port over fixed certificates that counts its reads.
class FixedRoots final : public OsRootsPort {
 public:
  FixedRoots(std::vector<std::string> certs, bool partial)
      : certs_(std::move(certs)), partial_(partial) {}
  OsRoots read() override { return {partial_, certs_}; }

 private:
  std::vector<std::string> certs_;
  bool partial_;
};

struct Reports {
  std::mutex mutex;
  std::vector<std::pair<std::string, TrustFailure>> seen;
};

class ServerTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = loopback::certificates();
    ASSERT_TRUE(made.has_value()) << made.error().message;
    certs_ = *made;
  }

  std::string der(std::string_view name) { return der_certificates(certs_.pem(name)).at(0); }

  SpkiDigest digest_of(std::string_view ca) { return *spki_sha256(der(ca)); }

  std::unique_ptr<ServerTrust> make_trust(std::vector<std::string> roots, SharedPins pins,
                                          bool partial = false) {
    ServerTrustPorts ports;
    ports.roots = std::make_shared<FixedRoots>(std::move(roots), partial);
    ports.pins_for_host = [pins](std::string_view host) -> SharedPins {
      return host == "api.tavrin.test" ? pins : nullptr;
    };
    ports.report = [this](std::string_view host, TrustFailure failure) {
      std::lock_guard lock(reports_.mutex);
      reports_.seen.emplace_back(std::string(host), failure);
    };
    return std::make_unique<ServerTrust>(std::move(ports));
  }

  std::int64_t now() const { return static_cast<std::int64_t>(::time(nullptr)); }

  loopback::Certificates certs_;
  Reports reports_;
};

TEST_F(ServerTrustTest, OrdinaryCheckGivesTheFailureWordOfEachFault) {
  struct Case {
    const char* leaf;
    const char* host;
    std::optional<TrustFailure> failure;
  };
  const Case cases[] = {
      {"public_leaf", "api.tavrin.test", std::nullopt},
      {"public_leaf", "other.tavrin.test", std::nullopt},
      {"expired_leaf", "api.tavrin.test", TrustFailure::certificate_bad_date},
      {"not_yet_valid_leaf", "api.tavrin.test", TrustFailure::certificate_not_yet_valid},
      {"unknown_root_leaf", "api.tavrin.test", TrustFailure::certificate_unknown_root},
      {"wrong_name_leaf", "api.tavrin.test", TrustFailure::certificate_untrusted},
  };
  for (const auto& c : cases) {
    auto trust = make_trust({der("public_root")}, nullptr);
    reports_.seen.clear();
    const auto verdict = trust->verify(der(c.leaf), {}, c.host, now());
    if (!c.failure) {
      EXPECT_TRUE(verdict.has_value()) << c.leaf;
      EXPECT_TRUE(reports_.seen.empty()) << c.leaf;
    } else {
      ASSERT_FALSE(verdict.has_value()) << c.leaf;
      EXPECT_EQ(verdict.error(), *c.failure) << c.leaf;
      ASSERT_EQ(reports_.seen.size(), 1u) << c.leaf;
      EXPECT_EQ(reports_.seen[0].second, *c.failure);
    }
  }
}

TEST_F(ServerTrustTest, ExpiredCertificateIsReportedBeforePinsAreLookedAt) {
  auto pins = std::make_shared<const SpkiPins>(SpkiPins{digest_of("pinned_root")});
  auto trust = make_trust({der("public_root"), der("pinned_root")}, pins);
  const auto verdict = trust->verify(der("expired_leaf"), {}, "API.tavrin.test", now());
  ASSERT_FALSE(verdict.has_value());
  EXPECT_EQ(verdict.error(), TrustFailure::certificate_bad_date);
  EXPECT_EQ(trust->root_reads(), 0u);
  // The reported host is lower-cased.
  ASSERT_EQ(reports_.seen.size(), 1u);
  EXPECT_EQ(reports_.seen[0].first, "api.tavrin.test");
}

TEST_F(ServerTrustTest, UnpinnedHostPassesOnTheOrdinaryCheckAlone) {
  auto pins = std::make_shared<const SpkiPins>(SpkiPins{digest_of("pinned_root")});
  auto trust = make_trust({der("public_root")}, pins);
  EXPECT_TRUE(trust->verify(der("public_leaf"), {}, "files.tavrin.test", now()).has_value());
  EXPECT_EQ(trust->root_reads(), 0u);
}

TEST_F(ServerTrustTest, PinnedHostPassesThroughThePinnedRootOrAPinnedIntermediate) {
  const std::vector<std::string> intermediates{der("pinned_intermediate")};
  {
    auto pins = std::make_shared<const SpkiPins>(SpkiPins{digest_of("pinned_root")});
    auto trust = make_trust({der("public_root"), der("pinned_root")}, pins);
    EXPECT_TRUE(trust->verify(der("pinned_leaf"), intermediates, "api.tavrin.test", now()));
    EXPECT_EQ(trust->root_reads(), 1u);
  }
  {
    // Only the intermediate is pinned; it is not in the OS store but was sent.
    auto pins = std::make_shared<const SpkiPins>(SpkiPins{digest_of("pinned_intermediate")});
    auto trust = make_trust({der("public_root"), der("pinned_root")}, pins);
    EXPECT_TRUE(trust->verify(der("pinned_leaf"), intermediates, "api.tavrin.test", now()));
  }
  EXPECT_TRUE(reports_.seen.empty());
}

TEST_F(ServerTrustTest, PinMismatchRefreshesTheRootsAtMostOncePerTenSeconds) {
  auto pins = std::make_shared<const SpkiPins>(SpkiPins{digest_of("pinned_root")});
  auto trust = make_trust({der("public_root"), der("pinned_root")}, pins);
  const std::int64_t t0 = now();
  auto verdict = trust->verify(der("public_leaf"), {}, "api.tavrin.test", t0);
  ASSERT_FALSE(verdict.has_value());
  EXPECT_EQ(verdict.error(), TrustFailure::pin_mismatch);
  // Once to build the state, once as the refresh after the failure.
  EXPECT_EQ(trust->root_reads(), 2u);
  verdict = trust->verify(der("public_leaf"), {}, "api.tavrin.test", t0 + 5);
  EXPECT_EQ(verdict.error(), TrustFailure::pin_mismatch);
  EXPECT_EQ(trust->root_reads(), 2u);
  verdict = trust->verify(der("public_leaf"), {}, "api.tavrin.test", t0 + 10);
  EXPECT_EQ(verdict.error(), TrustFailure::pin_mismatch);
  EXPECT_EQ(trust->root_reads(), 3u);
  ASSERT_EQ(reports_.seen.size(), 3u);
  for (const auto& [host, failure] : reports_.seen) {
    EXPECT_EQ(host, "api.tavrin.test");
    EXPECT_EQ(failure, TrustFailure::pin_mismatch);
  }
}

TEST_F(ServerTrustTest, PartiallyReadRootsTurnAPinFailureIntoTrustEvaluationFailed) {
  auto pins = std::make_shared<const SpkiPins>(SpkiPins{digest_of("pinned_root")});
  auto trust = make_trust({der("public_root")}, pins, /*partial=*/true);
  const auto verdict = trust->verify(der("public_leaf"), {}, "api.tavrin.test", now());
  ASSERT_FALSE(verdict.has_value());
  EXPECT_EQ(verdict.error(), TrustFailure::trust_evaluation_failed);
}

TEST_F(ServerTrustTest, ANewPinSetIsFollowedWithoutReadingTheRootsAgain) {
  auto first = std::make_shared<const SpkiPins>(SpkiPins{digest_of("pinned_root")});
  auto second = std::make_shared<const SpkiPins>(SpkiPins{digest_of("public_root")});
  auto current = first;
  ServerTrustPorts ports;
  ports.roots = std::make_shared<FixedRoots>(
      std::vector<std::string>{der("public_root"), der("pinned_root")}, false);
  ports.pins_for_host = [&current](std::string_view) { return current; };
  ServerTrust trust(std::move(ports));
  const std::vector<std::string> intermediates{der("pinned_intermediate")};
  EXPECT_TRUE(trust.verify(der("pinned_leaf"), intermediates, "api.tavrin.test", now()));
  current = second;
  EXPECT_TRUE(trust.verify(der("public_leaf"), {}, "api.tavrin.test", now()));
  EXPECT_EQ(trust.root_reads(), 1u);
}

TEST_F(ServerTrustTest, UnparsableCertificatesNeverPass) {
  auto trust = make_trust({der("public_root"), "not a certificate"}, nullptr);
  const auto verdict = trust->verify("junk", {}, "api.tavrin.test", now());
  ASSERT_FALSE(verdict.has_value());
  EXPECT_FALSE(spki_sha256("junk").has_value());
}

TEST(PemRootStoreTest, ReadsEveryBundleAndMarksAMissingOnePartial) {
  auto certs = loopback::certificates();
  ASSERT_TRUE(certs.has_value());
  PemRootStore store({certs->pem("public_root"), certs->chain("pinned_leaf")});
  const OsRoots roots = store.read();
  EXPECT_FALSE(roots.partial);
  EXPECT_EQ(roots.certificates.size(), 3u);
  PemRootStore missing({certs->pem("public_root"), certs->dir + "/absent.pem"});
  const OsRoots some = missing.read();
  EXPECT_TRUE(some.partial);
  EXPECT_EQ(some.certificates.size(), 1u);
  // The system bundle of the distribution reads whole.
  EXPECT_FALSE(PemRootStore::system()->read().certificates.empty());
}

}  // namespace
}  // namespace tavrin::client_protocol
