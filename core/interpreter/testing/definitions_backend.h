#pragma once

// The loopback backend's UI-definition routes reached the way the product
// reaches them: the core's network over TLS (the backend presents a leaf of
// the test root, named api.tavrin.test) and the binding's definitions fetch
// on a binding runtime. Control requests of the fixture go over plain libcurl.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/os_root_store.h"
#include "core/interpreter/src/bundle/fetcher/binding_requests.h"
#include "core/runtime/testing/runtime_fixture.h"
#include "tests/loopback/loopback_peers.h"

namespace tavrin::interpreter::testing {

class DefinitionsBackend {
 public:
  DefinitionsBackend()
      : certs_(tests::loopback::certificates().value()),
        peer_(tests::loopback::start_backend("127.0.0.2", "public_leaf", "http/1.1").value()) {
    client_protocol::ServerTrustPorts ports;
    ports.roots = std::make_shared<client_protocol::PemRootStore>(std::vector<std::string>{certs_.pem("public_root")});
    client_protocol::NetworkSettings settings;
    settings.trust = std::make_shared<client_protocol::ServerTrust>(std::move(ports));
    settings.resolve = {"api.tavrin.test:" + std::to_string(peer_.port()) + ":127.0.0.2"};
    network_ = client_protocol::Network::create(std::move(settings)).value();
  }

  [[nodiscard]] std::string origin() const { return "https://api.tavrin.test:" + std::to_string(peer_.port()); }

  // The delivery's default sender: the public network with the client headers.
  [[nodiscard]] std::shared_ptr<fetcher::BindingRequests> sender() {
    auto handle = runtime_.handle();
    app_binding::DefinitionNetwork network{network_, [origin = origin()] { return origin; },
                                           {{"X-Client-Platform", "linux"}, {"X-Client-Version", "1.0"}}};
    return std::make_shared<fetcher::BindingRequests>([handle](runtime::Async<void> work) { handle.spawn(std::move(work)); },
                                                      std::move(network));
  }

  // A control request of the fixture; its answer body.
  std::string control(const std::string& target, const std::optional<std::string>& post = std::nullopt) const {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    std::string out;
    const std::string url = origin() + "/" + target;
    curl_slist* resolve =
        curl_slist_append(nullptr, ("api.tavrin.test:" + std::to_string(peer_.port()) + ":127.0.0.2").c_str());
    const std::string ca = certs_.pem("public_root");
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(easy.get(), CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &DefinitionsBackend::collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &out);
    if (post) {
      curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, post->data());
      curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post->size()));
    }
    EXPECT_EQ(curl_easy_perform(easy.get()), CURLE_OK) << target;
    curl_slist_free_all(resolve);
    return out;
  }

  // Every UI-definition request the backend saw: path, headers, body.
  [[nodiscard]] std::vector<json::JsonValue> requests(std::string_view path = {}) const {
    std::vector<json::JsonValue> out;
    const auto recorded = json::parse(control("_test/ui_definitions/requests")).value();
    for (const auto& request : *recorded.as_array()) {
      if (path.empty() || request.get("path")->as_str() == path) out.push_back(request);
    }
    return out;
  }

 private:
  static std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  }

  tests::loopback::Certificates certs_;
  tests::loopback::PeerProcess peer_;
  runtime::testing::TestRuntime runtime_{2, 4, "binding-runtime"};
  std::shared_ptr<client_protocol::Network> network_;
};

}  // namespace tavrin::interpreter::testing
