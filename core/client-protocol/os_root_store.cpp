#include "core/client-protocol/os_root_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

namespace tavrin::client_protocol {

PemRootStore::PemRootStore(std::vector<std::string> bundle_paths)
    : bundle_paths_(std::move(bundle_paths)) {}

std::shared_ptr<PemRootStore> PemRootStore::system() {
  return std::make_shared<PemRootStore>(std::vector<std::string>{kSystemBundle});
}

OsRoots PemRootStore::read() {
  OsRoots roots;
  for (const auto& path : bundle_paths_) {
    BIO* bio = BIO_new_file(path.c_str(), "r");
    if (bio == nullptr) {
      roots.partial = true;
      continue;
    }
    while (true) {
      X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
      if (cert == nullptr) {
        // The end of the file reads as "no start line"; anything else means a
        // block that did not parse.
        const unsigned long error = ERR_peek_last_error();
        if (error != 0 && ERR_GET_REASON(error) != PEM_R_NO_START_LINE) roots.partial = true;
        ERR_clear_error();
        break;
      }
      unsigned char* der = nullptr;
      const int length = i2d_X509(cert, &der);
      if (length > 0) {
        roots.certificates.emplace_back(reinterpret_cast<const char*>(der),
                                        static_cast<std::size_t>(length));
      } else {
        roots.partial = true;
      }
      OPENSSL_free(der);
      X509_free(cert);
    }
    BIO_free(bio);
  }
  return roots;
}

}  // namespace tavrin::client_protocol
