// Feeds arbitrary bytes to the update feed reader, and to the signed
// document opener under both profiles (with no trusted key, so every
// envelope that parses reaches the signature decoding and fails there).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "core/client-protocol/signed_document.h"
#include "core/client-protocol/update_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::client_protocol;
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto feed = update::read(bytes)) {
    if (feed->serial == 0 || !update::is_build_text(feed->build) || feed->bundle.size == 0) std::abort();
    for (const auto& patch : feed->patches) {
      if (patch.download.size > feed->bundle.size) std::abort();
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const signed_document::TrustedKeys kNoKeys;
  for (const auto profile : {signed_document::kUpdateFeed, signed_document::kEnvironmentDocument}) {
    auto opened = signed_document::open(text, profile, kNoKeys);
    if (opened) std::abort();  // nothing verifies without a key
  }
  (void)update::parse_version(text);
  return 0;
}
