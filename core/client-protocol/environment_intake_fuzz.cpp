// Feeds arbitrary bytes to the environment document intake: as an origin
// override, as a signed envelope, as the stored document of a new resolver
// and as a fetched answer body. No key is trusted, so no envelope opens; the
// resolver must keep the compiled-in document and stay consistent.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/client-protocol/environment_intake.h"

namespace {

constexpr const char* kCompiled =
    R"({"serial":5,"issued_at":1700000000,"ttl_s":600,"pinned_ca_spki_sha256":["AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="],)"
    R"("environments":{"prod":{"api_origin":"https://api.alpha.beta","hosts":[],"host_suffixes":[]},)"
    R"("dev":{"api_origin":"https://api.dev.beta","hosts":[],"host_suffixes":[]},)"
    R"("alpha":{"api_origin":"https://api.alpha2.beta","hosts":[],"host_suffixes":[]}}})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::client_protocol;
  using namespace tavrin::client_protocol::environment_intake;
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const auto keys = std::make_shared<const signed_document::TrustedKeys>();
  static const auto compiled = std::make_shared<const BackendEndpoints>(*BackendEndpoints::from_json(kCompiled));

  if (auto local = parse(OriginOverride{text}, *keys)) {
    if (local->endpoints->prod.api_origin() != text) std::abort();
  }
  if (parse(SignedSource{text, kFromStore}, *keys)) std::abort();

  auto [state, effects] = EndpointResolverState::make(compiled, keys, StoredAtHand{text, 1, 0});
  if (state.held() != nullptr) std::abort();
  (void)state.apply(input::FetchNow{1});
  (void)state.apply(input::Fetched{fetch_outcome::Body{text}});
  (void)state.apply(input::Confirm{2, true});
  if (state.current() != compiled || state.fetch_state() != 0) std::abort();
  return 0;
}
