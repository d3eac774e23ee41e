#include "core/interpreter/src/binding/screen_data/session.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "core/base/json_text.h"
#include "core/interpreter/src/expression/expression.h"

namespace tavrin::interpreter::screen_data {
namespace {

using json::JsonObject;
using json::JsonValue;
namespace so = session_output;

JsonValue session_json(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : JsonValue::null();
}

// The owner a screen's expressions read: one JSON object whose members are
// the root names; fields walk into objects.
class OwnerScope final : public expression::EvaluationScope {
 public:
  explicit OwnerScope(std::string_view text) : root_(session_json(text)) {}
  JsonValue resolve_path(const std::vector<expression::PathSegment>& steps) const override {
    JsonValue at = root_;
    for (const expression::PathSegment& segment : steps) {
      const auto* field = std::get_if<expression::PathSegment::Field>(&segment.step);
      const JsonValue* next = field ? at.get(field->name) : nullptr;
      at = next ? *next : JsonValue();
    }
    return at;
  }

 private:
  JsonValue root_;
};

compile::ExpressionBox expr(std::string_view text) {
  auto parsed = expression::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : nullptr;
}

compile::DataDeclarationBody declared(std::string kind, std::vector<std::pair<std::string, std::string>> args = {},
                                      std::optional<std::pair<std::uint64_t, std::uint32_t>> debounce = {}) {
  compile::DataDeclarationBody body;
  body.kind = std::move(kind);
  for (auto& [name, text] : args) body.args.insert(name, expr(text));
  body.debounce = debounce;
  return body;
}

ScreenDataMount screen_of(compile::DataDeclarationBody data) {
  ScreenDataMount mount;
  mount.data = std::move(data);
  return mount;
}

Instant at_ms(std::uint64_t ms) { return Instant{ms / 1000, static_cast<std::uint32_t>(ms % 1000 * 1'000'000)}; }

arrival::Body body_of(std::string text, std::optional<std::string> etag = "e1") {
  return arrival::Body{std::move(etag), CachePolicy::max_age(60, 0), session_json(text),
                       std::make_shared<const std::string>(text)};
}

template <class T>
std::vector<T> all(const SessionOutputs& outputs) {
  std::vector<T> found;
  for (const SessionOutput& output : outputs) {
    if (const auto* it = std::get_if<T>(&output)) found.push_back(*it);
  }
  return found;
}

// The kinds of the outputs in order, one letter each: F fetch, B take-back,
// N note, T arm timer, C changed, L loaded, M timing, K ticket, D document,
// R load result, H hold released.
std::string letters(const SessionOutputs& outputs) {
  std::string shape;
  for (const SessionOutput& output : outputs) shape.push_back("FBNTCLMKDRH"[output.index()]);
  return shape;
}

std::shared_ptr<RegisteredSources> test_sources() {
  auto sources = std::make_shared<RegisteredSources>();
  sources->register_source("feed", SourceTemplate{"/api/feed", {}});
  sources->register_source("people", SourceTemplate{"/api/people", {}});
  sources->register_source("room", SourceTemplate{"/api/room", {"id"}});
  return sources;
}

struct Session {
  ScreenDataSession session{test_sources(), "account-1", "en"};
  OwnerScope owner{R"({"params":{"tab":"all","id":"r1"}})"};

  std::uint64_t mount(ScreenDataMount mount, SessionOutputs& out, Instant now = {}) {
    auto [id, outputs] = session.mount_instance(std::move(mount), owner, now);
    out = std::move(outputs);
    return id;
  }
  const ShownValue& data(std::uint64_t instance) {
    view = session.instance_view(instance);
    EXPECT_TRUE(view && view->data);
    return *view->data;
  }
  std::optional<InstanceView> view;
};

std::string shown_text(const ShownValue& value) {
  if (const auto* document = std::get_if<JsonValue>(&value)) return json::to_text(*document);
  return "state " + std::to_string(state_code(value));
}

TEST(ScreenDataSession, AMountFetchesAndTheAnswerPublishesWithItsTiming) {
  Session s;
  SessionOutputs out;
  const std::uint64_t id = s.mount(screen_of(declared("feed", {{"tab", "params.tab"}})), out, at_ms(1000));
  ASSERT_EQ(letters(out), "F");
  const auto fetch = all<so::FetchRequest>(out).at(0).fetch;
  EXPECT_EQ(fetch.target, "/api/feed?tab=all&_language=en");
  EXPECT_EQ(shown_text(s.data(id)), "state 6");
  EXPECT_EQ(s.session.bindings().begin()->second.key_text, "feed|tab=all");

  out = s.session.documents_arrived(fetch.request_id, body_of(R"({"items":[1]})"), at_ms(1300));
  EXPECT_EQ(letters(out), "DLMC");
  const auto document = all<so::DocumentEvent>(out).at(0);
  EXPECT_EQ(document.source, "feed");
  EXPECT_EQ(json::to_text(JsonValue::from_object(document.params)), R"({"tab":"all"})");
  const auto timing = all<so::LoadTiming>(out).at(0);
  EXPECT_EQ(timing.source, "feed");
  EXPECT_EQ(timing.instance, id);
  EXPECT_EQ(timing.outcome, 0);
  EXPECT_FALSE(timing.cache_hit);
  EXPECT_EQ(timing.request, (Duration{0, 300'000'000}));
  EXPECT_EQ(timing.loading, (Duration{0, 300'000'000}));
  EXPECT_EQ(shown_text(s.data(id)), R"({"items":[1]})");

  // An answer for a request nothing waits for any more is ignored.
  EXPECT_EQ(letters(s.session.documents_arrived(fetch.request_id, body_of("{}"), at_ms(1400))), "");
  // A second mount of the same key is served from the cache at once and
  // still revalidates.
  const std::uint64_t second = s.mount(screen_of(declared("feed", {{"tab", "params.tab"}})), out, at_ms(1500));
  EXPECT_EQ(letters(out), "LF");
  EXPECT_EQ(shown_text(s.data(second)), R"({"items":[1]})");
}

TEST(ScreenDataSession, RefusedRoutesCompleteWithinTheSameCall) {
  Session s;
  auto [number, out] = s.session.start_load("unknown", {}, at_ms(0));
  ASSERT_EQ(letters(out), "R");
  const auto result = all<so::LoadResultEvent>(out).at(0);
  EXPECT_EQ(result.load, number);
  EXPECT_EQ(result.outcome, 1);
  EXPECT_EQ(result.code, "route_refused");

  // A source whose required parameter is missing is refused as well; the
  // binding ends without a document.
  SessionOutputs mounted;
  const std::uint64_t id = s.mount(screen_of(declared("room", {{"id", "params.missing"}})), mounted, at_ms(10));
  EXPECT_EQ(letters(mounted), "MC") << "the refusal completes after the mount published";
  EXPECT_EQ(all<so::LoadTiming>(mounted).at(0).outcome, 1);
  EXPECT_EQ(shown_text(s.data(id)), "state 8");
  EXPECT_EQ(s.session.refused_count(), 2U);
  EXPECT_EQ(s.session.loads_in_flight(), 0U);

  // A refused key never stands for a live load: a real load started now is
  // answered normally.
  auto [live, started] = s.session.start_load("feed", {}, at_ms(20));
  const auto fetch = all<so::FetchRequest>(started).at(0).fetch;
  out = s.session.documents_arrived(fetch.request_id, body_of(R"({"n":1})"), at_ms(30));
  ASSERT_EQ(letters(out), "DR");
  EXPECT_EQ(all<so::LoadResultEvent>(out).at(0).outcome, 2);
  EXPECT_EQ(all<so::LoadResultEvent>(out).at(0).load, live);
}

TEST(ScreenDataSession, AnswersWithoutDocumentEndInTheirStates) {
  struct Case {
    const char* name;
    ScreenDataArrival arrival;
    const char* state;
    std::uint8_t result;
  };
  const Case cases[] = {
      {"discarded by the server", arrival::Discard{"gone", 410}, "state 8", 0},
      {"failed", arrival::Failed{"http", 503, 0}, "state 8", 1},
  };
  for (const Case& c : cases) {
    Session s;
    SessionOutputs out;
    const std::uint64_t id = s.mount(screen_of(declared("feed")), out, at_ms(0));
    out = s.session.documents_arrived(all<so::FetchRequest>(out).at(0).fetch.request_id, c.arrival, at_ms(50));
    EXPECT_EQ(letters(out), "MC") << c.name;
    EXPECT_EQ(all<so::LoadTiming>(out).at(0).outcome, 1) << c.name;
    EXPECT_EQ(shown_text(s.data(id)), c.state) << c.name;

    auto [number, started] = s.session.start_load("people", {}, at_ms(60));
    out = s.session.documents_arrived(all<so::FetchRequest>(started).at(0).fetch.request_id, c.arrival, at_ms(70));
    ASSERT_EQ(letters(out), "R") << c.name;
    EXPECT_EQ(all<so::LoadResultEvent>(out).at(0).outcome, c.result) << c.name;
  }
}

TEST(ScreenDataSession, UpdatesStartLoadsOnlyForANewKey) {
  Session s;
  SessionOutputs out;
  const std::uint64_t id = s.mount(screen_of(declared("feed", {{"tab", "params.tab"}})), out);
  const std::uint64_t first = all<so::FetchRequest>(out).at(0).fetch.request_id;
  EXPECT_EQ(letters(s.session.update_instance(id, s.owner, at_ms(5))), "") << "the same key starts nothing";

  const OwnerScope other(R"({"params":{"tab":"mine"}})");
  out = s.session.update_instance(id, other, at_ms(10));
  EXPECT_EQ(letters(out), "BMFC");
  EXPECT_EQ(all<so::FetchTakeBack>(out).at(0).request_id, first);
  EXPECT_EQ(all<so::LoadTiming>(out).at(0).outcome, 2) << "the old load was cancelled";
  EXPECT_EQ(all<so::FetchRequest>(out).at(0).fetch.target, "/api/feed?tab=mine&_language=en");
}

TEST(ScreenDataSession, AStartDelayRefreshedTwiceStartsOneFetch) {
  Session s;
  SessionOutputs out;
  const std::uint64_t id = s.mount(screen_of(declared("feed", {{"tab", "params.tab"}}, {{0, 300'000'000}})), out);
  ASSERT_EQ(letters(out), "T");
  const auto first = all<so::ArmTimer>(out).at(0);
  EXPECT_EQ(first.delay, (Duration{0, 300'000'000}));

  const OwnerScope other(R"({"params":{"tab":"mine"}})");
  out = s.session.update_instance(id, other, at_ms(100));
  ASSERT_EQ(letters(out), "MTC");
  const auto second = all<so::ArmTimer>(out).at(0);
  EXPECT_EQ(letters(s.session.timer_fired(first.timer, at_ms(300))), "") << "the replaced timer no longer matches";
  out = s.session.timer_fired(second.timer, at_ms(400));
  ASSERT_EQ(letters(out), "F");
  EXPECT_EQ(all<so::FetchRequest>(out).at(0).fetch.target, "/api/feed?tab=mine&_language=en");
}

TEST(ScreenDataSession, ReloadTicketsCompleteOnceWithTheirOutcome) {
  Session s;
  SessionOutputs out;
  const std::uint64_t id = s.mount(screen_of(declared("feed")), out);
  const std::uint64_t request = all<so::FetchRequest>(out).at(0).fetch.request_id;
  out = s.session.documents_arrived(request, body_of(R"({"items":[1]})"), at_ms(10));

  auto [ticket, reloaded] = s.session.reload_instance(id, at_ms(20));
  ASSERT_TRUE(ticket);
  EXPECT_TRUE(all<so::TicketDone>(reloaded).empty());
  const auto fetches = all<so::FetchRequest>(reloaded);
  ASSERT_FALSE(fetches.empty());
  EXPECT_EQ(shown_text(s.data(id)), R"({"items":[1]})") << "the document stays while it is fetched again";
  auto [second, again] = s.session.reload_instance(id, at_ms(25));
  ASSERT_TRUE(second);

  out = s.session.documents_arrived(all<so::FetchRequest>(again).back().fetch.request_id,
                                    body_of(R"({"items":[1,2]})", "e2"), at_ms(30));
  const auto done = all<so::TicketDone>(out);
  ASSERT_EQ(done.size(), 2U);
  EXPECT_EQ(done[0].ticket, *ticket);
  EXPECT_EQ(done[1].ticket, *second);
  EXPECT_EQ(done[0].outcome, 0);

  // A reload whose load ends without a document completes with 1; tickets
  // waiting at unmount are abandoned with 2.
  auto [third, pending] = s.session.reload_instance(id, at_ms(40));
  out = s.session.documents_arrived(all<so::FetchRequest>(pending).back().fetch.request_id,
                                    arrival::Failed{"http", 500, 0}, at_ms(50));
  ASSERT_EQ(all<so::TicketDone>(out).size(), 1U);
  EXPECT_EQ(all<so::TicketDone>(out).at(0).outcome, 1);
  auto [fourth, waiting] = s.session.reload_instance(id, at_ms(60));
  out = s.session.unmount_instance(id, at_ms(70));
  ASSERT_EQ(all<so::TicketDone>(out).size(), 1U);
  EXPECT_EQ(all<so::TicketDone>(out).at(0).ticket, *fourth);
  EXPECT_EQ(all<so::TicketDone>(out).at(0).outcome, 2);
  EXPECT_EQ(s.session.loads_in_flight(), 0U);

  SessionOutputs bare;
  const std::uint64_t plain = s.mount(ScreenDataMount{}, bare);
  EXPECT_FALSE(s.session.reload_instance(plain, at_ms(80)).first) << "no screen data, no ticket";
}

TEST(ScreenDataSession, SkeletonsHonourTheirDelayAndMinimumTime) {
  {
    Session s;
    ScreenDataMount mount = screen_of(declared("feed"));
    mount.show_delay = Duration{};
    mount.minimum_visible = Duration{0, 500'000'000};
    SessionOutputs out;
    const std::uint64_t id = s.mount(std::move(mount), out, at_ms(1000));
    EXPECT_TRUE(s.session.instance_view(id)->skeleton_shown) << "a zero delay shows the skeleton at once";
    out = s.session.documents_arrived(all<so::FetchRequest>(out).at(0).fetch.request_id, body_of("{}"), at_ms(1100));
    const auto timers = all<so::ArmTimer>(out);
    ASSERT_EQ(timers.size(), 1U);
    EXPECT_EQ(timers[0].delay, (Duration{0, 400'000'000}));
    EXPECT_TRUE(s.session.instance_view(id)->skeleton_shown) << "held for the rest of its minimum time";
    out = s.session.timer_fired(timers[0].timer, at_ms(1500));
    EXPECT_EQ(letters(out), "C");
    EXPECT_FALSE(s.session.instance_view(id)->skeleton_shown);
  }
  {
    Session s;
    ScreenDataMount mount = screen_of(declared("feed"));
    mount.show_delay = Duration{0, 200'000'000};
    mount.minimum_visible = Duration{0, 500'000'000};
    SessionOutputs out;
    const std::uint64_t id = s.mount(std::move(mount), out, at_ms(0));
    const auto delay = all<so::ArmTimer>(out);
    ASSERT_EQ(delay.size(), 1U);
    EXPECT_FALSE(s.session.instance_view(id)->skeleton_shown);
    out = s.session.documents_arrived(all<so::FetchRequest>(out).at(0).fetch.request_id, body_of("{}"), at_ms(100));
    EXPECT_TRUE(all<so::ArmTimer>(out).empty()) << "loaded before the skeleton appeared";
    EXPECT_EQ(letters(s.session.timer_fired(delay[0].timer, at_ms(200))), "");
    EXPECT_FALSE(s.session.instance_view(id)->skeleton_shown);
    EXPECT_EQ(s.session.timers(), 0U);
  }
}

TEST(ScreenDataSession, HoldsWaitForReloadedLoadsAtMostTwoSeconds) {
  Session s;
  EXPECT_FALSE(s.session.take_hold(at_ms(0)).first) << "nothing reloads";
  SessionOutputs out;
  s.mount(screen_of(declared("feed")), out);
  EXPECT_FALSE(s.session.take_hold(at_ms(0)).first) << "a mount's load is no reload";
  s.mount(screen_of(declared("people")), out);

  out = s.session.reload_all(at_ms(100));
  const auto fetches = all<so::FetchRequest>(out);
  ASSERT_EQ(fetches.size(), 2U);
  auto [hold, armed] = s.session.take_hold(at_ms(100));
  ASSERT_TRUE(hold);
  ASSERT_EQ(letters(armed), "T");
  EXPECT_EQ(all<so::ArmTimer>(armed).at(0).delay, (Duration{2, 0}));
  out = s.session.documents_arrived(fetches[0].fetch.request_id, body_of("{}"), at_ms(200));
  EXPECT_TRUE(all<so::HoldReleased>(out).empty()) << "one load still runs";
  out = s.session.documents_arrived(fetches[1].fetch.request_id, body_of("{}"), at_ms(300));
  ASSERT_EQ(all<so::HoldReleased>(out).size(), 1U);
  EXPECT_EQ(all<so::HoldReleased>(out).at(0).hold, *hold);
  EXPECT_EQ(letters(s.session.timer_fired(all<so::ArmTimer>(armed).at(0).timer, at_ms(2100))), "");

  // A hold whose loads do not finish ends with its timer.
  out = s.session.reload_all(at_ms(3000));
  auto [late, timer] = s.session.take_hold(at_ms(3000));
  out = s.session.timer_fired(all<so::ArmTimer>(timer).at(0).timer, at_ms(5000));
  ASSERT_EQ(all<so::HoldReleased>(out).size(), 1U);
  EXPECT_EQ(all<so::HoldReleased>(out).at(0).hold, *late);
  EXPECT_EQ(s.session.holds(), 0U);
}

TEST(ScreenDataSession, ReloadingNamedSourcesTicksTheLedger) {
  Session s;
  SessionOutputs out;
  s.mount(screen_of(declared("feed")), out);
  const std::uint64_t feed_request = all<so::FetchRequest>(out).at(0).fetch.request_id;
  s.mount(screen_of(declared("people")), out);

  auto [generation, none] = s.session.reload_sources({}, at_ms(10));
  EXPECT_EQ(letters(none), "") << "an empty list cancels and ticks nothing";
  auto [ticked, reloaded] = s.session.reload_sources({"feed"}, at_ms(20));
  EXPECT_GT(ticked, generation);
  const auto taken = all<so::FetchTakeBack>(reloaded);
  ASSERT_EQ(taken.size(), 1U);
  EXPECT_EQ(taken[0].request_id, feed_request);
  const auto fetches = all<so::FetchRequest>(reloaded);
  ASSERT_EQ(fetches.size(), 1U);
  EXPECT_EQ(fetches[0].fetch.source, "feed");
}

TEST(ScreenDataSession, ALookupLoadingWhileItsSourceChangesFetchesAgain) {
  Session s;
  ScreenDataMount mount;
  compile::LookupDeclaration lookup;
  lookup.body = declared("people");
  mount.lookups.insert("friends", lookup);
  SessionOutputs out;
  const std::uint64_t id = s.mount(std::move(mount), out);
  const std::uint64_t first = all<so::FetchRequest>(out).at(0).fetch.request_id;

  auto [generation, reloaded] = s.session.reload_sources({"people"}, at_ms(10));
  ASSERT_EQ(all<so::FetchTakeBack>(reloaded).size(), 1U);
  EXPECT_EQ(all<so::FetchTakeBack>(reloaded).at(0).request_id, first);
  const auto fetches = all<so::FetchRequest>(reloaded);
  ASSERT_EQ(fetches.size(), 1U) << "the lookup's stamp did not change, yet its cancelled load is replaced";
  out = s.session.documents_arrived(fetches[0].fetch.request_id, body_of(R"(["ann"])"), at_ms(20));
  EXPECT_EQ(json::to_text(s.session.instance_view(id)->slots.at(0).second), R"(["ann"])");
  EXPECT_EQ(s.session.loads_in_flight(), 0U);
}

TEST(ScreenDataSession, NextPagesMergeOnlyIntoTheDocumentTheyWereAskedFor) {
  Session s;
  SessionOutputs out;
  const std::uint64_t id = s.mount(screen_of(declared("feed", {{"tab", "params.tab"}})), out);
  out = s.session.documents_arrived(all<so::FetchRequest>(out).at(0).fetch.request_id,
                                    body_of(R"({"items":[1]})"), at_ms(10));
  EXPECT_FALSE(s.session.has_next_page(id));
  EXPECT_EQ(letters(s.session.next_page(id, at_ms(20))), "") << "no cursor, no page";

  auto [ticket, reloaded] = s.session.reload_instance(id, at_ms(30));
  out = s.session.documents_arrived(all<so::FetchRequest>(reloaded).back().fetch.request_id,
                                    body_of(R"({"items":[1,2],"cursor":"c2"})", "e2"), at_ms(40));
  ASSERT_TRUE(s.session.has_next_page(id));
  out = s.session.next_page(id, at_ms(50));
  ASSERT_EQ(letters(out), "FC");
  EXPECT_EQ(all<so::FetchRequest>(out).at(0).fetch.target, "/api/feed?cursor=c2&tab=all&_language=en");
  EXPECT_EQ(s.session.instance_view(id)->paging, 1);
  EXPECT_FALSE(s.session.has_next_page(id)) << "one page at a time";
  out = s.session.documents_arrived(all<so::FetchRequest>(out).at(0).fetch.request_id,
                                    body_of(R"({"items":[3]})", "p2"), at_ms(60));
  EXPECT_EQ(shown_text(s.data(id)), R"({"items":[1,2,3]})");
  EXPECT_EQ(s.view->paging, 0);

  // A page asked for before the document was replaced is not applied.
  auto [again, fresh] = s.session.reload_instance(id, at_ms(70));
  out = s.session.documents_arrived(all<so::FetchRequest>(fresh).back().fetch.request_id,
                                    body_of(R"({"items":[1,2,3,4],"cursor":"c3"})", "e3"), at_ms(80));
  out = s.session.next_page(id, at_ms(90));
  ASSERT_EQ(all<so::FetchRequest>(out).size(), 1U);
  // Reloading the source fetches the page in flight again, under a new
  // request.
  auto [third, newer] = s.session.reload_instance(id, at_ms(95));
  std::optional<std::uint64_t> page;
  std::optional<std::uint64_t> main;
  for (const auto& fetch : all<so::FetchRequest>(newer)) {
    (fetch.fetch.target.find("cursor=c3") != std::string::npos ? page : main) = fetch.fetch.request_id;
  }
  ASSERT_TRUE(page && main);
  out = s.session.documents_arrived(*main, body_of(R"({"items":[9,8,7,6,5],"cursor":"c4"})", "e4"), at_ms(100));
  out = s.session.documents_arrived(*page, body_of(R"({"items":[5]})", "p3"), at_ms(110));
  EXPECT_EQ(letters(out), "DC") << "the page ends its wait without merging";
  EXPECT_EQ(shown_text(s.data(id)), R"({"items":[9,8,7,6,5],"cursor":"c4"})");

  // A failed page marks the paging status while its epoch is current.
  out = s.session.next_page(id, at_ms(120));
  out = s.session.documents_arrived(all<so::FetchRequest>(out).at(0).fetch.request_id,
                                    arrival::Failed{"http", 500, 0}, at_ms(130));
  EXPECT_EQ(s.session.instance_view(id)->paging, 2);
}

TEST(ScreenDataSession, ASecondBindingJoinsTheFetchInFlight) {
  Session s;
  SessionOutputs out;
  const std::uint64_t first = s.mount(screen_of(declared("feed")), out);
  ASSERT_EQ(all<so::FetchRequest>(out).size(), 1U);
  const std::uint64_t request = all<so::FetchRequest>(out).at(0).fetch.request_id;
  const std::uint64_t second = s.mount(screen_of(declared("feed")), out);
  EXPECT_TRUE(all<so::FetchRequest>(out).empty()) << "one fetch serves both";

  out = s.session.documents_arrived(request, body_of(R"({"n":1})"), at_ms(10));
  EXPECT_EQ(shown_text(s.data(first)), R"({"n":1})");
  EXPECT_EQ(shown_text(s.data(second)), R"({"n":1})");
  const auto timings = all<so::LoadTiming>(out);
  ASSERT_EQ(timings.size(), 2U);
  EXPECT_TRUE(timings[0].instance == second ? timings[0].cache_hit : timings[1].cache_hit)
      << "the joined document counts as a cache hit";

  // A screen whose actions set locals does not join: it waits for its own
  // load and shows loading meanwhile.
  ScreenDataMount setting = screen_of(declared("people"));
  auto steps = std::make_shared<std::vector<compile::CompiledAction>>();
  compile::CompiledAction outer;
  outer.name = "sequence";
  auto nested = std::make_shared<std::vector<compile::CompiledAction>>(1);
  nested->at(0).name = "set_local";
  outer.on_success = nested;
  steps->push_back(outer);
  setting.actions = steps;
  EXPECT_TRUE(has_set_local(setting.actions));
  s.mount(screen_of(declared("people")), out);
  const std::uint64_t third = s.mount(std::move(setting), out);
  EXPECT_EQ(shown_text(s.data(third)), "state 6");
}

TEST(ScreenDataSession, LookupsFollowTheirConditionsAndFillTheirSlots) {
  Session s;
  ScreenDataMount mount;
  compile::LookupDeclaration lookup;
  lookup.body = declared("people", {{"id", "params.id"}});
  lookup.when = expr("params.open");
  mount.lookups.insert("friends", lookup);
  SessionOutputs out;
  const std::uint64_t id = s.mount(std::move(mount), out);
  EXPECT_EQ(letters(out), "") << "an inactive lookup loads nothing";
  EXPECT_EQ(s.session.instance_view(id)->slots.size(), 1U);

  const OwnerScope open(R"({"params":{"id":"r1","open":true}})");
  out = s.session.update_instance(id, open, at_ms(10));
  ASSERT_EQ(letters(out), "FC");
  out = s.session.documents_arrived(all<so::FetchRequest>(out).at(0).fetch.request_id, body_of(R"(["ann"])"),
                                    at_ms(20));
  EXPECT_EQ(letters(out), "DC") << "lookups report no timing";
  auto view = s.session.instance_view(id);
  EXPECT_FALSE(view->data) << "a bare instance has no data";
  EXPECT_EQ(json::to_text(view->slots.at(0).second), R"(["ann"])");

  const OwnerScope other(R"({"params":{"id":"r2","open":true}})");
  out = s.session.update_instance(id, other, at_ms(30));
  out = s.session.documents_arrived(all<so::FetchRequest>(out).at(0).fetch.request_id,
                                    arrival::Failed{"http", 404, 0}, at_ms(40));
  EXPECT_EQ(json::to_text(s.session.instance_view(id)->slots.at(0).second), "null")
      << "a lookup load without document clears its slot";

  out = s.session.update_instance(id, s.owner, at_ms(50));
  EXPECT_EQ(s.session.bindings().size(), 0U) << "the lookup closed again";
}

TEST(ScreenDataSession, RevisitsLoadOnlyWhenTheLedgersCopyIsNoLongerCurrent) {
  Session s;
  SessionOutputs out;
  const std::uint64_t id = s.mount(screen_of(declared("feed")), out, at_ms(0));
  out = s.session.documents_arrived(all<so::FetchRequest>(out).at(0).fetch.request_id, body_of(R"({"n":1})"),
                                    at_ms(100));
  EXPECT_EQ(letters(s.session.revisit_instance(id, at_ms(30'000))), "") << "the answer is fresh for 60 s";
  out = s.session.revisit_instance(id, at_ms(61'000));
  ASSERT_EQ(all<so::FetchRequest>(out).size(), 1U) << "a stale copy is fetched again";
  EXPECT_EQ(all<so::FetchRequest>(out).at(0).fetch.etag, std::optional<std::string>("e1"))
      << "revalidated with its entity tag";
  EXPECT_EQ(shown_text(s.data(id)), R"({"n":1})") << "the document stays while it is revalidated";

  // A screen refetched only on demand is left alone by revisits while it
  // shows its document.
  ScreenDataMount manual = screen_of(declared("people"));
  manual.data->refetch_manual = true;
  const std::uint64_t other = s.mount(std::move(manual), out, at_ms(62'000));
  out = s.session.documents_arrived(all<so::FetchRequest>(out).at(0).fetch.request_id, body_of("[]"), at_ms(62'100));
  EXPECT_TRUE(all<so::FetchRequest>(s.session.revisit_instance(other, at_ms(200'000))).empty());
  EXPECT_EQ(letters(s.session.revisit_instance(999, at_ms(200'000))), "") << "an unknown instance";
}

TEST(ScreenDataSession, TheDocumentsOutliveTheSessionThatFetchedThem) {
  Session s;
  SessionOutputs out;
  s.mount(screen_of(declared("feed")), out, at_ms(0));
  out = s.session.documents_arrived(all<so::FetchRequest>(out).at(0).fetch.request_id, body_of(R"({"n":1})"),
                                    at_ms(10));
  s.mount(screen_of(declared("people")), out, at_ms(20));
  const std::uint64_t flying = all<so::FetchRequest>(out).at(0).fetch.request_id;

  SessionOutputs released;
  SessionDocuments documents = std::move(s.session).take_documents(at_ms(30), released);
  ASSERT_EQ(all<so::FetchTakeBack>(released).size(), 1U) << "the load in flight is released";
  EXPECT_EQ(all<so::FetchTakeBack>(released).at(0).request_id, flying);

  ScreenDataSession next(test_sources(), "account-1", "en", std::move(documents));
  auto [id, mounted] = next.mount_instance(screen_of(declared("feed")), s.owner, at_ms(40));
  EXPECT_EQ(letters(mounted), "LF") << "shown from the handed-on cache, then revalidated";
  ASSERT_TRUE(next.instance_view(id)->data);
  EXPECT_EQ(shown_text(*next.instance_view(id)->data), R"({"n":1})");
}

// Random scripts of mounts, updates, reloads, answers, timers and unmounts:
// every ticket and every hold completes exactly once, and nothing is left
// in flight when every instance is gone.
TEST(ScreenDataSession, RandomScriptsCompleteEveryTicketAndHoldExactlyOnce) {
  // What the scripts reached, so a script that never gets anywhere fails.
  std::size_t ticket_count = 0;
  std::size_t hold_count = 0;
  std::size_t early_releases = 0;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    Session s;
    std::uint64_t clock = 0;
    std::vector<std::uint64_t> mounted;
    std::map<std::uint64_t, int> tickets;
    std::map<std::uint64_t, int> holds;
    std::set<std::uint64_t> fetches;
    std::map<std::uint64_t, std::uint64_t> timers;  // timer → due
    const auto take = [&](const SessionOutputs& out) {
      for (const auto& done : all<so::TicketDone>(out)) ++tickets[done.ticket];
      for (const auto& released : all<so::HoldReleased>(out)) ++holds[released.hold];
      for (const auto& fetch : all<so::FetchRequest>(out)) fetches.insert(fetch.fetch.request_id);
      for (const auto& back : all<so::FetchTakeBack>(out)) fetches.erase(back.request_id);
      for (const auto& arm : all<so::ArmTimer>(out)) {
        timers[arm.timer] = clock + arm.delay.seconds * 1000 + arm.delay.nanoseconds / 1'000'000;
      }
    };
    const char* sources[] = {"feed", "people", "room", "unknown"};
    const char* tabs[] = {R"({"params":{"tab":"a","id":"x"}})", R"({"params":{"tab":"b"}})"};
    for (int step = 0; step < 200; ++step) {
      clock += pick(300);
      const Instant now = at_ms(clock);
      switch (pick(9)) {
        case 0: {
          std::optional<std::pair<std::uint64_t, std::uint32_t>> delay;
          if (pick(2) == 0) delay = std::make_pair(0, 100'000'000);
          ScreenDataMount mount =
              screen_of(declared(sources[pick(4)], {{"tab", "params.tab"}, {"id", "params.id"}}, delay));
          mount.data->refetch_manual = pick(3) == 0;
          mount.minimum_visible = Duration{0, 300'000'000};
          mount.show_delay = Duration{0, static_cast<std::uint32_t>(pick(2) * 100'000'000)};
          SessionOutputs out;
          mounted.push_back(s.mount(std::move(mount), out, now));
          take(out);
          break;
        }
        case 1:
          if (!mounted.empty()) {
            const std::size_t at = pick(mounted.size());
            take(s.session.unmount_instance(mounted[at], now));
            mounted.erase(mounted.begin() + static_cast<std::ptrdiff_t>(at));
          }
          break;
        case 2:
          if (!mounted.empty()) {
            const OwnerScope owner(tabs[pick(2)]);
            take(s.session.update_instance(mounted[pick(mounted.size())], owner, now));
          }
          break;
        case 3:
          if (!mounted.empty()) {
            auto [ticket, out] = s.session.reload_instance(mounted[pick(mounted.size())], now);
            if (ticket) tickets.emplace(*ticket, 0);
            take(out);
          }
          break;
        case 4:
          take(pick(2) == 0 ? s.session.reload_all(now) : s.session.reload_sources({sources[pick(4)]}, now).second);
          break;
        case 5:
        case 6:
          if (!fetches.empty()) {
            auto it = fetches.begin();
            std::advance(it, static_cast<std::ptrdiff_t>(pick(fetches.size())));
            const std::uint64_t request = *it;
            fetches.erase(it);
            ScreenDataArrival arrival = body_of(R"({"items":[1],"cursor":"c"})");
            if (pick(3) == 0) arrival = arrival::Failed{"http", 500, 0};
            take(s.session.documents_arrived(request, std::move(arrival), now));
          }
          break;
        case 7: {
          std::vector<std::uint64_t> due;
          for (const auto& [timer, when] : timers) {
            if (when <= clock) due.push_back(timer);
          }
          for (const std::uint64_t timer : due) {
            timers.erase(timer);
            take(s.session.timer_fired(timer, now));
          }
          break;
        }
        case 8: {
          auto [hold, out] = s.session.take_hold(now);
          if (hold) holds.emplace(*hold, 0);
          take(out);
          if (!mounted.empty()) take(s.session.next_page(mounted[pick(mounted.size())], now));
          break;
        }
      }
      for (const auto& [hold, count] : holds) {
        ASSERT_LE(count, 1) << "seed " << seed << " hold " << hold;
      }
    }
    for (const auto& [hold, count] : holds) early_releases += static_cast<std::size_t>(count);
    ticket_count += tickets.size();
    hold_count += holds.size();
    for (const std::uint64_t id : mounted) take(s.session.unmount_instance(id, at_ms(clock)));
    clock += 2000;
    for (const auto& [timer, when] : std::map<std::uint64_t, std::uint64_t>(timers)) {
      take(s.session.timer_fired(timer, at_ms(clock)));
    }
    for (const auto& [ticket, count] : tickets) EXPECT_EQ(count, 1) << "seed " << seed << " ticket " << ticket;
    for (const auto& [hold, count] : holds) EXPECT_EQ(count, 1) << "seed " << seed << " hold " << hold;
    EXPECT_TRUE(fetches.empty()) << "seed " << seed << ": fetches left without take-back";
    EXPECT_EQ(s.session.loads_in_flight(), 0U) << "seed " << seed;
    EXPECT_EQ(s.session.holds(), 0U) << "seed " << seed;
    EXPECT_EQ(s.session.timers(), 0U) << "seed " << seed;
  }
  EXPECT_GT(ticket_count, 0U);
  EXPECT_GT(hold_count, 0U);
  EXPECT_GT(early_releases, 0U) << "some holds end with their loads";
}

}  // namespace
}  // namespace tavrin::interpreter::screen_data
