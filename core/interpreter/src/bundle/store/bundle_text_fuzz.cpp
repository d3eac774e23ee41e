// Bundle texts, manifests, chunk documents, seed envelopes, sealed seeds,
// launch-health records and blocked-word documents from outside bytes:
// every input gives a value or a failure, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/json_text.h"
#include "core/interpreter/src/bundle/blocked_words/blocked_words.h"
#include "core/interpreter/src/bundle/store/bundle_store.h"
#include "core/interpreter/src/compile/chunk_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::interpreter;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto entry = bundle::read_entry(text)) {
    if (auto complete = bundle::complete_from_lines(std::move(*entry))) (void)bundle::bundle_text(*complete);
  }
  (void)chunk::read_document(text);
  (void)bundle::read_seed_envelope(text, {});
  (void)bundle::open_account_seed(text, bundle::SeedKeyBytes{});
  if (auto value = tavrin::json::parse(text)) {
    (void)bundle::read_launch_health(*value, bundle::BundleStamp{"v", "b"});
    if (auto tables = blocked_words::read_tables(*value)) {
      const auto input = blocked_words::prepare_input(*tables, text, static_cast<std::uint8_t>(size % 3));
      (void)blocked_words::matches(blocked_words::build_pattern(text, *tables), input, size % 2 == 0);
    }
  }
  // The text as a blocked term and as typed input under empty tables.
  const blocked_words::BlockedWordTables empty;
  (void)blocked_words::matches(blocked_words::build_pattern(text, empty),
                               blocked_words::prepare_input(empty, text, 1), true);
  return 0;
}
