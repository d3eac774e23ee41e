#include "core/interpreter/src/binding/screen_data/documents.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::interpreter::screen_data {
namespace {

using json::JsonValue;

JsonValue json_of(std::string_view text) { return *json::parse(text); }

LoadRequest request_for(std::string source, std::string path = "/feed") {
  return LoadRequest::build(std::move(source), std::move(path), {}, "en");
}

arrival::Body body(std::optional<std::string> etag, CachePolicy policy, std::string text = R"({"n":1})") {
  return arrival::Body{std::move(etag), policy, json_of(text), std::make_shared<const std::string>(std::move(text))};
}

template <class T>
std::vector<T> all_of(const LedgerEffects& effects) {
  std::vector<T> found;
  for (const LedgerEffect& effect : effects) {
    if (const auto* it = std::get_if<T>(&effect)) found.push_back(*it);
  }
  return found;
}

// The kinds of the effects in order, as letters: F fetch, C cancel, R read,
// A apply, D deliver, S stored value.
std::string shape(const LedgerEffects& effects) {
  std::string letters;
  for (const LedgerEffect& effect : effects) letters.push_back("FCRADS"[effect.index()]);
  return letters;
}

TEST(ScreenDataLedgerTarget, ParamsSortByUtf16UnitsAndEncodeAsForms) {
  struct Case {
    QueryParams params;
    std::string language;
    std::string target;
  };
  const std::vector<Case> cases{
      {{}, "en", "/p?_language=en"},
      {{{"b", "2"}, {"a", "1"}, {"b", "0"}}, "ko", "/p?a=1&b=2&b=0&_language=ko"},
      // The same order and bytes as URLSearchParams after JavaScript's sort:
      // U+FF21 sorts after U+1F600 in UTF-16 units (not in UTF-8 bytes).
      {{{"\xEF\xBC\xA1", "x"}, {"\xF0\x9F\x98\x80", "y"}}, "en",
       "/p?%F0%9F%98%80=y&%EF%BC%A1=x&_language=en"},
      {{{"q", "a b~*-._/&="}}, "zh Hant", "/p?q=a+b%7E*-._%2F%26%3D&_language=zh+Hant"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadRequest::build("s", "/p", c.params, c.language).target, c.target);
  }
}

TEST(ScreenDataLedgerTarget, Utf16OrderAgainstCodePointOrder) {
  EXPECT_TRUE(utf16_less("a", "b"));
  EXPECT_TRUE(utf16_less("a", "ab"));
  EXPECT_FALSE(utf16_less("ab", "ab"));
  EXPECT_TRUE(utf16_less("\xF0\x9F\x98\x80", "\xEE\x80\x80"));      // U+1F600 < U+E000
  EXPECT_TRUE(utf16_less("\xED\x9F\xBF", "\xF0\x90\x80\x80"));      // U+D7FF < U+10000
  EXPECT_TRUE(utf16_less("\xF0\x90\x80\x80", "\xF0\x9F\x98\x80"));  // among supplementary points
}

TEST(ScreenDataLedger, LoadsOfOneTargetShareOneFetchAndSettleInJoinOrder) {
  DocumentLedger ledger(device_copy::Absent{});
  LedgerEffects effects;
  const auto first = ledger.register_load(request_for("feed"), 0, 100, effects);
  const auto second = ledger.register_load(request_for("feed"), 0, 101, effects);
  ASSERT_EQ(shape(effects), "F");
  const auto fetch = std::get<effect::Fetch>(effects[0]);
  EXPECT_EQ(fetch.target, "/feed?_language=en");
  EXPECT_FALSE(fetch.etag);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(fetch.request_id, 2u);
  EXPECT_EQ(second, 3u);

  effects.clear();
  ledger.accept_arrival(fetch.request_id, body("e1", CachePolicy::max_age(10, 0)), 150, effects);
  // No device copy: no journal batch, only the two deliveries.
  ASSERT_EQ(shape(effects), "DD");
  const auto delivered = all_of<effect::Deliver>(effects);
  EXPECT_EQ(delivered[0].load_id, first);
  EXPECT_EQ(delivered[1].load_id, second);
  EXPECT_EQ(std::get<outcome::Value>(delivered[0].outcome).generation, 1u);
  EXPECT_EQ(std::get<outcome::Value>(delivered[1].outcome).generation, 1u);
  EXPECT_EQ(ledger.journal_clock(), 0u);

  // The copy is fresh until started_at (100) + 10 s.
  effects.clear();
  const auto peeked = ledger.peek(fetch.target, 10'099, effects);
  ASSERT_TRUE(std::holds_alternative<JsonValue>(peeked));
  EXPECT_EQ(std::get<JsonValue>(peeked), json_of(R"({"n":1})"));
  EXPECT_TRUE(std::holds_alternative<peek_result::Nothing>(ledger.peek(fetch.target, 10'100, effects)));

  // A later load sends the entity tag; the answer after the arrival is dropped.
  effects.clear();
  ledger.register_load(request_for("feed"), 0, 200, effects);
  EXPECT_EQ(std::get<effect::Fetch>(effects.at(0)).etag, std::optional<std::string>("e1"));
  effects.clear();
  ledger.accept_arrival(fetch.request_id, body("e9", CachePolicy::no_expiry()), 201, effects);
  EXPECT_TRUE(effects.empty());
}

TEST(ScreenDataLedger, AFresherLoadReplacesTheDocumentInProgress) {
  DocumentLedger ledger(device_copy::Absent{});
  LedgerEffects effects;
  const auto old_load = ledger.register_load(request_for("feed"), 0, 0, effects);
  const auto old_request = std::get<effect::Fetch>(effects[0]).request_id;
  const auto generation = ledger.documents().find("/feed?_language=en")->generation;
  effects.clear();
  const auto new_load = ledger.register_load(request_for("feed"), generation, 5, effects);
  ASSERT_EQ(shape(effects), "CF");
  EXPECT_EQ(std::get<effect::CancelFetch>(effects[0]).request_id, old_request);
  const auto* document = ledger.documents().find("/feed?_language=en");
  EXPECT_EQ(document->loads, (std::vector<std::uint64_t>{new_load, old_load}));
  EXPECT_GT(document->generation, generation);
  EXPECT_EQ(document->started_at, 5u);
}

TEST(ScreenDataLedger, BodiesWithoutTagsAndTheSizeBound) {
  DocumentLedger ledger(device_copy::Ready{});
  LedgerEffects effects;
  const auto run = [&](arrival::Body answer) {
    effects.clear();
    ledger.register_load(request_for("feed"), 0, 0, effects);
    const auto request = std::get<effect::Fetch>(effects.back()).request_id;
    effects.clear();
    ledger.accept_arrival(request, std::move(answer), 1, effects);
  };
  const std::string target = "/feed?_language=en";
  const std::string at_bound = "\"" + std::string(DocumentLedger::kCacheBytes - 2, 'x') + "\"";
  run(body("big", CachePolicy::no_expiry(), at_bound));
  ASSERT_TRUE(ledger.cache().find(target));
  EXPECT_FALSE(ledger.cache().find(target)->policy.is_memory_only());
  EXPECT_TRUE(ledger.cache().find(target)->persisted);
  EXPECT_EQ(shape(effects), "AD");

  // One byte more is memory only, and the persisted copy leaves the device.
  run(body("bigger", CachePolicy::no_expiry(), at_bound + " "));
  EXPECT_TRUE(ledger.cache().find(target)->policy.is_memory_only());
  ASSERT_EQ(shape(effects), "AD");
  const auto& apply = std::get<effect::DeviceCopyApply>(effects[0]);
  ASSERT_EQ(apply.entries.size(), 1u);
  EXPECT_EQ(std::get<journal::Remove>(apply.entries[0]).target, target);

  // A body without an entity tag is delivered and uncached.
  run(body(std::nullopt, CachePolicy::no_expiry()));
  EXPECT_FALSE(ledger.cache().find(target));
  EXPECT_EQ(shape(effects), "D");
}

TEST(ScreenDataLedger, EvictionDropsTheLeastRecentlyUsedAndMemoryOnlyIsNeverPeeked) {
  DocumentLedger ledger(device_copy::Absent{});
  LedgerEffects effects;
  const auto fill = [&](const std::string& name, CachePolicy policy, std::uint64_t now) {
    effects.clear();
    ledger.register_load(request_for(name, "/" + name), 0, now, effects);
    const auto fetch = std::get<effect::Fetch>(effects.back());
    effects.clear();
    ledger.accept_arrival(fetch.request_id, body("t-" + name, policy), now, effects);
    return fetch;
  };
  for (int i = 0; i < 64; ++i) fill("s" + std::to_string(i), CachePolicy::no_expiry(), i);
  // Reading s0 makes s1 the oldest.
  ASSERT_TRUE(ledger.take_cached("/s0?_language=en", 100));
  fill("s64", CachePolicy::no_expiry(), 101);
  EXPECT_EQ(ledger.cache().size(), 64u);
  EXPECT_FALSE(ledger.cache().find("/s1?_language=en"));
  EXPECT_TRUE(ledger.cache().find("/s0?_language=en"));

  // A memory-only copy is not peeked, but its tag is sent and confirmed.
  fill("m", CachePolicy::memory_only(), 200);
  EXPECT_TRUE(std::holds_alternative<peek_result::Nothing>(ledger.peek("/m?_language=en", 201, effects)));
  const auto again = fill("m", CachePolicy::memory_only(), 300);
  EXPECT_EQ(again.etag, std::optional<std::string>("t-m"));
  effects.clear();
  ledger.register_load(request_for("m", "/m"), 0, 400, effects);
  const auto confirm = std::get<effect::Fetch>(effects.back());
  effects.clear();
  ledger.accept_arrival(confirm.request_id, arrival::NotModified{CachePolicy::memory_only()}, 401, effects);
  ASSERT_EQ(shape(effects), "D");
  EXPECT_EQ(std::get<outcome::Value>(std::get<effect::Deliver>(effects[0]).outcome).value, json_of(R"({"n":1})"));

  // Confirmed under a storable policy, the memory-only copy is fetched
  // again, without a tag.
  effects.clear();
  ledger.register_load(request_for("m", "/m"), 0, 500, effects);
  const auto storable = std::get<effect::Fetch>(effects.back());
  effects.clear();
  ledger.accept_arrival(storable.request_id, arrival::NotModified{CachePolicy::no_expiry()}, 501, effects);
  ASSERT_EQ(shape(effects), "F");
  EXPECT_FALSE(std::get<effect::Fetch>(effects[0]).etag);
  EXPECT_FALSE(ledger.cache().find("/m?_language=en"));
}

TEST(ScreenDataLedger, NotModifiedThatCannotBeServedFetchesAgain) {
  DocumentLedger ledger(device_copy::Absent{});
  LedgerEffects effects;
  ledger.register_load(request_for("feed"), 0, 0, effects);
  const auto fetch = std::get<effect::Fetch>(effects.back());
  effects.clear();
  // No tag was sent: a 304 cannot confirm anything.
  ledger.accept_arrival(fetch.request_id, arrival::NotModified{CachePolicy::no_expiry()}, 1, effects);
  ASSERT_EQ(shape(effects), "F");
  EXPECT_NE(std::get<effect::Fetch>(effects[0]).request_id, fetch.request_id);
  EXPECT_EQ(ledger.documents().find(fetch.target)->loads.size(), 1u);
}

TEST(ScreenDataLedger, ConfirmedCopiesOnTheDeviceAreReadBack) {
  DocumentLedger ledger(device_copy::Ready{});
  const std::string target = "/feed?_language=en";
  ledger.cache().insert(target, CachedDocument{std::nullopt, std::nullopt, "feed", "e1", CachePolicy::no_expiry(),
                                               std::nullopt, 7, 0, 10, 0, false, true});
  LedgerEffects effects;
  // A synchronous read waits for the device copy.
  const auto peeked = ledger.peek(target, 1, effects);
  ASSERT_TRUE(std::holds_alternative<peek_result::Waiting>(peeked));
  ASSERT_EQ(shape(effects), "R");
  const auto read = std::get<effect::DeviceCopyRead>(effects[0]);
  ASSERT_EQ(ledger.stored_waits().size(), 1u);
  EXPECT_EQ(ledger.stored_waits()[0].value_id, 7u);

  // A confirming answer shares the read already out.
  effects.clear();
  ledger.register_load(request_for("feed"), 0, 2, effects);
  const auto fetch = std::get<effect::Fetch>(effects.back());
  EXPECT_EQ(fetch.etag, std::optional<std::string>("e1"));
  effects.clear();
  ledger.accept_arrival(fetch.request_id, arrival::NotModified{CachePolicy::max_age(1, 0)}, 3, effects);
  EXPECT_TRUE(effects.empty());
  const auto* reading = std::get_if<document_state::ReadingStoredCopy>(&ledger.documents().find(target)->state);
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->read_id, read.read_id);

  // With the value back in memory, a refresh journals and delivers.
  ledger.cache().find(target)->value = json_of("[1]");
  effects.clear();
  ledger.refresh_cached(target, CachePolicy::max_age(1, 0), json_of("[1]"), 4, effects);
  ASSERT_EQ(shape(effects), "AD");
  const auto& refresh = std::get<journal::Refresh>(std::get<effect::DeviceCopyApply>(effects[0]).entries.at(0));
  EXPECT_EQ(refresh.deadline, std::optional<std::uint64_t>(1002));
  EXPECT_EQ(refresh.stored_at, 4u);
}

TEST(ScreenDataLedger, DiscardsWaitForAnUnacknowledgedBatch) {
  for (const bool device : {false, true}) {
    SCOPED_TRACE(device);
    DocumentLedger ledger(device ? DeviceCopyState(device_copy::Ready{}) : DeviceCopyState(device_copy::Absent{}));
    LedgerEffects effects;
    ledger.register_load(request_for("feed"), 0, 0, effects);
    auto fetch = std::get<effect::Fetch>(effects.back());
    ledger.accept_arrival(fetch.request_id, body("e1", CachePolicy::no_expiry()), 1, effects);
    effects.clear();
    ledger.register_load(request_for("feed"), 0, 2, effects);
    fetch = std::get<effect::Fetch>(effects.back());
    effects.clear();
    ledger.accept_arrival(fetch.request_id, arrival::Discard{"gone", 410}, 3, effects);
    EXPECT_FALSE(ledger.cache().find(fetch.target));
    if (!device) {
      ASSERT_EQ(shape(effects), "D");
      EXPECT_EQ(std::get<outcome::Discarded>(std::get<effect::Deliver>(effects[0]).outcome).code, 410);
      continue;
    }
    // The put and the remove went out as batches 1 and 2, neither confirmed.
    ASSERT_EQ(shape(effects), "A");
    EXPECT_EQ(ledger.journal_clock(), 2u);
    const auto* held = std::get_if<document_state::HeldForJournal>(&ledger.documents().find(fetch.target)->state);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->batch, 2u);
  }
}

TEST(ScreenDataLedger, CancellingTheLastLoadCancelsTheFetch) {
  DocumentLedger ledger(device_copy::Absent{});
  LedgerEffects effects;
  const auto a = ledger.register_load(request_for("feed"), 0, 0, effects);
  const auto b = ledger.register_load(request_for("feed"), 0, 0, effects);
  const auto fetch = std::get<effect::Fetch>(effects[0]);
  effects.clear();
  ledger.cancel_load(a, effects);
  EXPECT_TRUE(effects.empty());
  ledger.cancel_load(b, effects);
  ASSERT_EQ(shape(effects), "C");
  ledger.cancel_load(b, effects);
  effects.clear();
  ledger.accept_arrival(fetch.request_id, body("e", CachePolicy::no_expiry()), 1, effects);
  EXPECT_TRUE(effects.empty());
  EXPECT_EQ(ledger.cache().size(), 0u);
}

TEST(ScreenDataLedger, FailuresReachEveryLoadUnchanged) {
  DocumentLedger ledger(device_copy::Absent{});
  LedgerEffects effects;
  ledger.register_load(request_for("feed"), 0, 0, effects);
  ledger.register_load(request_for("feed"), 0, 0, effects);
  const auto fetch = std::get<effect::Fetch>(effects[0]);
  effects.clear();
  ledger.accept_arrival(fetch.request_id, arrival::Failed{"transport", 0, 7}, 1, effects);
  ASSERT_EQ(shape(effects), "DD");
  const auto failed = std::get<outcome::Failed>(std::get<effect::Deliver>(effects[1]).outcome);
  EXPECT_EQ(failed.code, "transport");
  EXPECT_EQ(failed.second, 7);
  EXPECT_TRUE(ledger.documents().empty());
}

TEST(ScreenDataLedgerTick, ChangedSourcesRefetchInJoinOrderAndGoStale) {
  DocumentLedger ledger(device_copy::Ready{});
  LedgerEffects effects;
  ledger.register_load(request_for("other", "/o"), 0, 0, effects);
  const auto other = std::get<effect::Fetch>(effects.back());
  ledger.accept_arrival(other.request_id, body("o1", CachePolicy::no_expiry()), 0, effects);
  const auto a = ledger.register_load(request_for("feed"), 0, 0, effects);
  const auto b = ledger.register_load(request_for("feed"), 0, 0, effects);
  const auto old = std::get<effect::Fetch>(effects.back());
  effects.clear();

  const auto result = ledger.tick({"feed", "other"}, 10, effects);
  ASSERT_EQ(shape(effects), "ACF");
  EXPECT_EQ(result.journal_sequence, ledger.journal_clock());
  const auto& changed = std::get<journal::SourcesChanged>(std::get<effect::DeviceCopyApply>(effects[0]).entries.at(0));
  EXPECT_EQ(changed.sources, (std::vector<std::string>{"feed", "other"}));
  EXPECT_EQ(std::get<effect::CancelFetch>(effects[1]).request_id, old.request_id);
  const auto* document = ledger.documents().find(old.target);
  EXPECT_EQ(document->loads, (std::vector<std::uint64_t>{a, b}));
  EXPECT_EQ(document->generation, result.generation + 1);
  EXPECT_TRUE(ledger.cache().find(other.target)->stale);
  EXPECT_TRUE(std::holds_alternative<peek_result::Nothing>(ledger.peek(other.target, 11, effects)));

  // An empty tick still advances the generation and sends one empty change.
  effects.clear();
  const auto empty = ledger.tick({}, 20, effects);
  EXPECT_EQ(empty.generation, result.generation + 2);  // the refetch took one
  ASSERT_EQ(shape(effects), "A");
  EXPECT_TRUE(std::get<journal::SourcesChanged>(std::get<effect::DeviceCopyApply>(effects[0]).entries.at(0))
                  .sources.empty());
}

TEST(ScreenDataLedgerTick, RestoringQueuesLoadsAndCollectsAtMost64Names) {
  DocumentLedger ledger(device_copy::Restoring{});
  LedgerEffects effects;
  const auto load = ledger.register_load(request_for("feed"), 0, 0, effects);
  EXPECT_TRUE(effects.empty());
  EXPECT_EQ(ledger.pending_loads(), std::vector<std::uint64_t>{load});

  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) names.push_back("n" + std::to_string(i));
  names.push_back("n0");  // a repeat never counts twice
  ledger.tick(names, 1, effects);
  EXPECT_EQ(std::get<device_copy::Restoring>(ledger.device_copy()).changed.size(), 64u);
  ledger.tick({"n5", "n64"}, 2, effects);
  EXPECT_TRUE(std::holds_alternative<device_copy::RestoringOverflowed>(ledger.device_copy()));

  // Once restored, the session launches the queued load.
  ledger.device_copy() = device_copy::Ready{};
  effects.clear();
  ledger.launch_load(load, 3, effects);
  EXPECT_EQ(shape(effects), "F");
}

TEST(ScreenDataLedgerTick, ReleasingLowersHolds) {
  DocumentLedger ledger(device_copy::Absent{});
  ledger.held_sources()["twice"] = 2;
  ledger.held_sources()["once"] = 1;
  const auto [result, effects] = ledger.release_and_tick({"twice", "once", "never"}, 0);
  EXPECT_EQ(result.generation, 1u);
  EXPECT_TRUE(effects.empty());
  EXPECT_TRUE(ledger.is_held("twice"));
  EXPECT_FALSE(ledger.held_sources().contains("once"));
  ledger.release_and_tick({"twice"}, 0);
  EXPECT_FALSE(ledger.is_held("twice"));
}

}  // namespace
}  // namespace tavrin::interpreter::screen_data
