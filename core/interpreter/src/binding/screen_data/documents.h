#pragma once

// The screen-data document ledger of one running program: which documents
// are being fetched, which loads wait for them, which answers are cached in
// memory (entity tag, freshness, size), and what goes to or comes from the
// device copy. It performs no input or output: every operation changes the
// ledger and appends `LedgerEffect` records to the caller's list, which the
// screen-data session turns into requests, device-copy commands and
// deliveries.
//
// A document is named by its request target (path and sorted query). Loads
// of one target share one fetch; a finished fetch settles every load waiting
// on it, and each load is settled or cancelled exactly once.
//
// Every id (loads, requests, stored-copy reads and waits, values) comes from
// one id clock and is never reused within a ledger; the first id is 1.
// Times are milliseconds of the kernel's monotonic clock, passed in.
//
// Owner: the kernel's thread. No locks; shared payloads may leave the thread
// inside effects.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/interpreter/src/binding/screen_data/insertion_map.h"

namespace tavrin::interpreter::screen_data {

using json::JsonValue;
using SharedText = std::shared_ptr<const std::string>;
using QueryParams = std::vector<std::pair<std::string, std::string>>;

// True when `a` sorts before `b` as sequences of UTF-16 code units (the
// order of JavaScript's default sort). Malformed UTF-8 counts as U+FFFD.
[[nodiscard]] bool utf16_less(std::string_view a, std::string_view b);

// The application/x-www-form-urlencoded form of one name or value: ASCII
// letters, digits, "*", "-", "." and "_" stay, a space becomes "+", every
// other byte "%XX" in upper-case hex.
[[nodiscard]] std::string form_urlencode(std::string_view text);

// How long an answer stays fresh. The nanosecond field also encodes the two
// special cases: all ones is no expiry, one less is memory only (never
// written to the device copy, never served by `peek`).
struct CachePolicy {
  static constexpr std::uint32_t kNoExpiry = 0xFFFFFFFFu;
  static constexpr std::uint32_t kMemoryOnly = 0xFFFFFFFEu;

  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;

  [[nodiscard]] static CachePolicy max_age(std::uint64_t seconds, std::uint32_t nanos) { return {seconds, nanos}; }
  [[nodiscard]] static CachePolicy no_expiry() { return {0, kNoExpiry}; }
  [[nodiscard]] static CachePolicy memory_only() { return {0, kMemoryOnly}; }
  [[nodiscard]] bool is_no_expiry() const { return nanos == kNoExpiry; }
  [[nodiscard]] bool is_memory_only() const { return nanos == kMemoryOnly; }
  // The freshness deadline of a copy fetched at `started_at`: none for no
  // expiry and memory only; else started_at plus the age in whole
  // milliseconds, saturating at 2^63-1.
  [[nodiscard]] std::optional<std::uint64_t> deadline_from(std::uint64_t started_at) const;

  friend bool operator==(const CachePolicy&, const CachePolicy&) = default;
};

// What one load asks for. `target` is the document key and request target:
// path "?" the params as name=value joined by "&", then "_language=" and the
// language (after one more "&" when there are params), names and values
// form-urlencoded.
struct LoadRequest {
  std::string source;
  std::string path;
  QueryParams params;
  std::string language;
  std::string target;

  // Sorts the params by name in UTF-16 order (equal names keep their order)
  // and builds the target.
  [[nodiscard]] static LoadRequest build(std::string source, std::string path, QueryParams params,
                                         std::string language);
};

struct DocumentLoad {
  LoadRequest request;
  // A document in progress serves this load only when its generation is
  // greater (0 accepts any).
  std::uint64_t fresher_than = 0;
};

namespace document_state {
struct InFlight {
  std::uint64_t request_id = 0;
};
// The server confirmed the cached copy, whose value is only on the device
// copy; a read is out.
struct ReadingStoredCopy {
  std::uint64_t read_id = 0;
  CachePolicy policy{};
};
// A discard waits for the device copy to acknowledge a journal batch.
struct HeldForJournal {
  std::string text;
  std::uint16_t code = 0;
  std::uint64_t batch = 0;
};
}  // namespace document_state
using DocumentState =
    std::variant<document_state::InFlight, document_state::ReadingStoredCopy, document_state::HeldForJournal>;

struct LedgerDocument {
  std::string source;
  std::vector<std::uint64_t> loads;
  std::optional<std::string> sent_etag;
  DocumentState state;
  std::uint64_t generation = 0;
  std::uint64_t started_at = 0;
};

struct CachedDocument {
  std::optional<std::uint64_t> deadline;
  std::optional<std::uint64_t> stored_read;
  std::string source;
  std::string etag;
  CachePolicy policy{};
  // Absent when the value lives only in the device copy.
  std::optional<JsonValue> value;
  std::uint64_t value_id = 0;
  std::uint64_t stored_at = 0;
  std::uint64_t size = 0;
  std::uint64_t use_stamp = 0;
  bool stale = false;
  bool persisted = false;
};

// Changes for the device copy, flushed as one batch per operation.
namespace journal {
struct Put {
  std::optional<std::uint64_t> deadline;
  std::string target;
  std::string source;
  std::string etag;
  SharedText text;
  std::uint64_t stored_at = 0;
  bool held = false;
};
struct Refresh {
  std::optional<std::uint64_t> deadline;
  std::string target;
  std::uint64_t stored_at = 0;
  bool held = false;
};
struct Remove {
  std::string target;
};
struct SourcesChanged {
  std::vector<std::string> sources;
};
}  // namespace journal
using JournalEntry = std::variant<journal::Put, journal::Refresh, journal::Remove, journal::SourcesChanged>;

namespace device_copy {
// No device copy: journal entries are dropped.
struct Absent {};
struct Ready {
  std::uint8_t mode = 0;
};
// Being read back; at most 64 changed source names collected meanwhile.
struct Restoring {
  std::vector<std::string> changed;
};
struct RestoringOverflowed {};
}  // namespace device_copy
using DeviceCopyState =
    std::variant<device_copy::Absent, device_copy::Ready, device_copy::Restoring, device_copy::RestoringOverflowed>;

struct StoredCopyWait {
  std::uint64_t wait_id = 0;
  std::string target;
  std::uint64_t value_id = 0;
};

namespace outcome {
struct Value {
  std::uint64_t generation = 0;
  JsonValue value;
};
struct Discarded {
  std::string text;
  std::uint16_t code = 0;
};
struct Failed {
  std::string code;
  std::uint16_t first = 0;
  std::uint16_t second = 0;
};
}  // namespace outcome
using LoadOutcome = std::variant<outcome::Value, outcome::Discarded, outcome::Failed>;

// The answer to one fetch, from the screen-data transport.
namespace arrival {
struct Body {
  std::optional<std::string> etag;
  CachePolicy policy{};
  JsonValue value;
  // The answer's raw text; its byte length is the cache size.
  SharedText text;
};
struct NotModified {
  CachePolicy policy{};
};
struct Discard {
  std::string text;
  std::uint16_t code = 0;
};
using Failed = outcome::Failed;
}  // namespace arrival
using ScreenDataArrival = std::variant<arrival::Body, arrival::NotModified, arrival::Discard, arrival::Failed>;

namespace effect {
struct Fetch {
  std::string source;
  std::string path;
  QueryParams params;
  std::string language;
  std::string target;
  std::optional<std::string> etag;
  std::uint64_t request_id = 0;
};
struct CancelFetch {
  std::uint64_t request_id = 0;
};
struct DeviceCopyRead {
  std::uint64_t read_id = 0;
  std::string target;
};
struct DeviceCopyApply {
  std::uint64_t sequence = 0;
  std::vector<JournalEntry> entries;
};
struct Deliver {
  LoadOutcome outcome;
  std::uint64_t load_id = 0;
};
// A value read from the device copy for one stored-copy wait (emitted by the
// session's stored-read handling into the same list).
struct StoredValue {
  JsonValue value;
  std::uint64_t wait_id = 0;
};
}  // namespace effect
using LedgerEffect = std::variant<effect::Fetch, effect::CancelFetch, effect::DeviceCopyRead, effect::DeviceCopyApply,
                                  effect::Deliver, effect::StoredValue>;
using LedgerEffects = std::vector<LedgerEffect>;

namespace peek_result {
struct Nothing {};
struct Waiting {
  std::uint64_t wait_id = 0;
};
}  // namespace peek_result
using PeekResult = std::variant<JsonValue, peek_result::Nothing, peek_result::Waiting>;

struct StoredCopyRead {
  std::uint64_t read_id = 0;
  std::string target;
  std::uint64_t value_id = 0;
};

struct TickResult {
  std::uint64_t generation = 0;
  std::uint64_t journal_sequence = 0;
};

class DocumentLedger {
 public:
  // The memory cache holds at most this many storable entries totalling at
  // most `kCacheBytes` of answer text, plus this many memory-only entries.
  static constexpr std::size_t kCacheEntries = 64;
  static constexpr std::uint64_t kCacheBytes = 8'388'608;
  // At most this many changed names are kept while restoring.
  static constexpr std::size_t kRestoringNames = 64;

  // `id_clock` lets a rebuilt binding go on from its predecessor's ids.
  explicit DocumentLedger(DeviceCopyState device_copy, std::uint64_t id_clock = 0);

  // A new load; it is launched at once unless the device copy is being
  // restored, when it waits in the pending list.
  std::uint64_t register_load(LoadRequest request, std::uint64_t fresher_than, std::uint64_t now,
                              LedgerEffects& effects);
  void launch_load(std::uint64_t load_id, std::uint64_t now, LedgerEffects& effects);
  void accept_arrival(std::uint64_t request_id, ScreenDataArrival arrival, std::uint64_t now,
                      LedgerEffects& effects);
  void cancel_load(std::uint64_t load_id, LedgerEffects& effects);

  [[nodiscard]] PeekResult peek(std::string_view target, std::uint64_t now, LedgerEffects& effects);
  [[nodiscard]] std::optional<JsonValue> take_cached(std::string_view target, std::uint64_t now);
  [[nodiscard]] bool is_usable(const CachedDocument& entry, std::uint64_t now) const;
  std::optional<StoredCopyRead> request_stored_copy(std::string_view target, LedgerEffects& effects);
  void refresh_cached(std::string_view target, CachePolicy policy, JsonValue value, std::uint64_t now,
                      LedgerEffects& effects);
  // Settles every load of the target's document with the outcome.
  void complete_document(std::string_view target, const LoadOutcome& outcome, LedgerEffects& effects);
  std::vector<std::uint64_t> retire_document(LedgerDocument document, LedgerEffects& effects);
  void drop_cached(std::string_view target);

  // Changed sources: a new generation, their cached copies stale, their
  // documents in progress fetched again.
  TickResult tick(const std::vector<std::string>& sources, std::uint64_t now, LedgerEffects& effects);
  std::pair<TickResult, LedgerEffects> release_and_tick(const std::vector<std::string>& sources, std::uint64_t now);

  // Appends the journal as one batch, unless the device copy is absent or
  // the journal empty.
  void flush_journal(LedgerEffects& effects);

  // A fresh id from the id clock (refused loads take theirs here).
  std::uint64_t next_id() { return ++id_clock_; }

  // The state the screen-data session reads and keeps: holds, the device
  // copy's state and acknowledgements, stored reads and waits.
  [[nodiscard]] std::uint64_t id_clock() const { return id_clock_; }
  [[nodiscard]] std::uint64_t generation_clock() const { return generation_clock_; }
  [[nodiscard]] std::uint64_t journal_clock() const { return journal_clock_; }
  [[nodiscard]] std::uint64_t journal_acknowledged() const { return journal_acknowledged_; }
  void set_journal_acknowledged(std::uint64_t sequence) { journal_acknowledged_ = sequence; }
  [[nodiscard]] DeviceCopyState& device_copy() { return device_copy_; }
  [[nodiscard]] std::unordered_map<std::string, std::uint32_t>& held_sources() { return held_sources_; }
  [[nodiscard]] bool is_held(std::string_view source) const;
  [[nodiscard]] std::vector<std::uint64_t>& pending_loads() { return pending_loads_; }
  [[nodiscard]] std::unordered_map<std::uint64_t, std::pair<std::string, std::uint64_t>>& stored_reads() {
    return stored_reads_;
  }
  [[nodiscard]] std::vector<StoredCopyWait>& stored_waits() { return stored_waits_; }
  [[nodiscard]] InsertionMap<LedgerDocument>& documents() { return documents_; }
  [[nodiscard]] InsertionMap<CachedDocument>& cache() { return cache_; }
  [[nodiscard]] const InsertionMap<CachedDocument>& cache() const { return cache_; }
  [[nodiscard]] const DocumentLoad* load(std::uint64_t load_id) const;

 private:
  // Removes the target's document (its request id already out of flight)
  // and launches its loads again.
  void restart(std::string_view target, std::uint64_t now, LedgerEffects& effects);
  void store_body(const std::string& target, const LedgerDocument& document, arrival::Body body, std::uint64_t now,
                  LedgerEffects& effects);
  void evict();

  InsertionMap<LedgerDocument> documents_;
  InsertionMap<CachedDocument> cache_;
  std::vector<std::uint64_t> pending_loads_;
  std::vector<JournalEntry> journal_;
  std::unordered_map<std::uint64_t, std::pair<std::string, std::uint64_t>> stored_reads_;
  std::vector<StoredCopyWait> stored_waits_;
  DeviceCopyState device_copy_;
  std::unordered_map<std::string, std::uint32_t> held_sources_;
  std::unordered_map<std::uint64_t, std::string> in_flight_;
  std::unordered_map<std::uint64_t, DocumentLoad> loads_;
  std::uint64_t generation_clock_ = 0;
  std::uint64_t journal_clock_ = 0;
  std::uint64_t journal_acknowledged_ = 0;
  std::uint64_t use_clock_ = 0;
  std::uint64_t id_clock_ = 0;
};

}  // namespace tavrin::interpreter::screen_data
