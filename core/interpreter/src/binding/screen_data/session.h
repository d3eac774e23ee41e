#pragma once

// The screen-data session of one running program: it fetches the server
// documents that mounted screen instances declare and keeps them current.
// Each instance with a data declaration gets a main binding, and one binding
// per active lookup; a binding turns its source and parameters into loads
// that the document ledger fetches, joins or answers from its cache. The
// session never performs input or output: every call returns the ordered
// list of `SessionOutput`s it produced (fetches and their take-backs, timers
// to arm, changed and loaded instances, timing and document events,
// completed reload tickets, released load holds), which the kernel applies
// after the call returns.
//
// Every number the session hands out (instance and binding ids, timer ids,
// reload tickets, hold ids, load numbers) comes from one counter; the keys
// of loads are the ledger's load ids, and a load whose source cannot be
// routed takes its key from the ledger's id clock as well, so the two never
// collide. Every call ends by settling: refused loads complete within the
// call, and each changed instance is checked (its loading skeleton and its
// revision). A call leaves no refused load and no dirty instance behind.
//
// Owner: the kernel's thread, inside kernel calls; nothing here locks,
// starts a thread or waits.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/interpreter/src/binding/screen_data/cache.h"
#include "core/interpreter/src/binding/screen_data/documents.h"
#include "core/interpreter/src/compile/compiler/compiled_node.h"
#include "core/interpreter/src/expression/evaluate.h"
#include "core/interpreter/src/runtime/confirmation.h"

namespace tavrin::interpreter::screen_data {

using runtime::Instant;

// A span of time in whole seconds and nanoseconds (below one billion).
struct Duration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  [[nodiscard]] bool is_zero() const { return seconds == 0 && nanoseconds == 0; }
  friend bool operator==(const Duration&, const Duration&) = default;
};

// ------------------------------------------------------------------ routing

// The request template of a registered source: the path its documents are
// fetched from, and the parameters a request cannot go without.
struct SourceTemplate {
  std::string path;
  std::vector<std::string> required;
};

// Answers the request template of a source, or none when no source of that
// name is registered.
class SourceRouter {
 public:
  virtual ~SourceRouter() = default;
  [[nodiscard]] virtual std::optional<SourceTemplate> route(std::string_view source, const json::JsonObject& params,
                                                            std::string_view account) const = 0;
};

// The sources registered by name (the app-binding side registers them
// through the kernel). Registering a name again replaces its template.
class RegisteredSources final : public SourceRouter {
 public:
  void register_source(std::string name, SourceTemplate request);
  [[nodiscard]] std::optional<SourceTemplate> route(std::string_view source, const json::JsonObject& params,
                                                    std::string_view account) const override;

 private:
  std::map<std::string, SourceTemplate, std::less<>> sources_;
};

// The load request of a source from its template: each parameter becomes a
// query parameter carrying its value's display text. None when a required
// parameter is missing or null.
[[nodiscard]] std::optional<LoadRequest> build_load_request(std::string_view source, const json::JsonObject& params,
                                                            const SourceTemplate& request, std::string_view language);

// ------------------------------------------------------------------ outputs

namespace session_output {
// Hand the request to the fetch port.
struct FetchRequest {
  effect::Fetch fetch;
};
// Take a request back from the fetch port.
struct FetchTakeBack {
  std::uint64_t request_id = 0;
};
// A ledger record nothing acts on (device-copy traffic).
struct LedgerNote {
  LedgerEffect note;
};
// Arm a kernel timer; its firing comes back through `timer_fired`.
struct ArmTimer {
  std::uint64_t timer = 0;
  Duration delay;
};
// The instance's screen data changed: read `instance_view` again.
struct InstanceChanged {
  std::uint64_t instance = 0;
};
// The instance's data loaded for the first time (its `data_loaded` state).
struct InstanceLoaded {
  std::uint64_t instance = 0;
};
// How the load of a main binding went.
struct LoadTiming {
  std::string source;
  // Time spent in the loading state during the request.
  Duration loading;
  // How long the request took.
  Duration request;
  bool cache_hit = false;
  // 0 a document, 1 no document, 2 cancelled.
  std::uint8_t outcome = 0;
  std::uint64_t instance = 0;
};
// A reload ticket completes: 0 a document came, 1 none came, 2 abandoned.
struct TicketDone {
  std::uint64_t ticket = 0;
  std::uint8_t outcome = 0;
};
// A finished load brought a document.
struct DocumentEvent {
  std::string source;
  json::JsonObject params;
  json::JsonValue document;
};
// The end of a load started by `start_load`.
struct LoadResultEvent {
  // 2 a document, 0 discarded by the server, 1 failed.
  std::uint8_t outcome = 0;
  // The failure's code text and its two numbers (status and detail).
  std::string code;
  std::uint16_t status = 0;
  std::uint16_t detail = 0;
  std::uint64_t load = 0;
};
struct HoldReleased {
  std::uint64_t hold = 0;
};
}  // namespace session_output

using SessionOutput =
    std::variant<session_output::FetchRequest, session_output::FetchTakeBack, session_output::LedgerNote,
                 session_output::ArmTimer, session_output::InstanceChanged, session_output::InstanceLoaded,
                 session_output::LoadTiming, session_output::TicketDone, session_output::DocumentEvent,
                 session_output::LoadResultEvent, session_output::HoldReleased>;
using SessionOutputs = std::vector<SessionOutput>;

// -------------------------------------------------------- bindings' values

namespace shown {
struct Loading {
  friend bool operator==(const Loading&, const Loading&) = default;
};
// Failed while joining a load; remembers whether it came from `Unanswered`.
struct Failed {
  std::uint8_t code = 0;
  bool from_unanswered = false;
  friend bool operator==(const Failed&, const Failed&) = default;
};
// A load ended without a document.
struct Unanswered {
  friend bool operator==(const Unanswered&, const Unanswered&) = default;
};
}  // namespace shown
using ShownValue = std::variant<json::JsonValue, shown::Loading, shown::Failed, shown::Unanswered>;

// What makes a binding refresh.
enum class RefreshCause : std::uint8_t { changed = 0, revisited = 1, reloaded = 2 };

struct LoadStamp {
  std::string key;
  std::uint32_t reload_all = 0;
  std::uint32_t requested = 0;
  std::uint32_t revisit = 0;
  friend bool operator==(const LoadStamp&, const LoadStamp&) = default;
};

// The documents model of one binding: what it shows, the document it
// received, the stamp of its last load, and how long it has been loading.
struct BindingDocuments {
  ShownValue shown = shown::Loading{};
  std::optional<json::JsonValue> received;
  std::optional<LoadStamp> stamp;
  // Nanoseconds spent loading before `loading_since`.
  std::uint64_t loading_total = 0;
  std::optional<Instant> loading_since;
  // Grows whenever the shown value changes and with every finished load.
  std::uint64_t revision = 0;
  // Grows with every finished load.
  std::uint32_t epoch = 0;
  // 0 idle, 1 loading more, 2 the last page failed.
  std::uint8_t paging = 0;

  [[nodiscard]] bool shows_document() const { return std::holds_alternative<json::JsonValue>(shown); }
  [[nodiscard]] bool is_loading() const { return std::holds_alternative<shown::Loading>(shown); }
  // The loading time until `now`, in nanoseconds.
  [[nodiscard]] std::uint64_t loading_until(Instant now) const;
  // Replaces the shown value (counting a change) and runs the loading clock.
  bool show(ShownValue value, Instant now);
  void resume_loading(Instant now);
  void fail_loading(Instant now);
  void store_document(json::JsonValue document, Instant now);
  void end_discarded(Instant now);
  void end_failed(Instant now);
  void finish(Instant now);
};

struct RequestState {
  Instant started;
  std::uint64_t loading_at_start = 0;
  std::uint32_t load_generation = 0;
  bool had_document = false;
  RefreshCause cause = RefreshCause::changed;
  std::uint64_t ledger_generation = 0;
  std::uint8_t instance_byte = 0;
};

namespace load_slot {
struct PendingStart {
  std::uint64_t timer = 0;
  RequestState state;
};
struct InFlight {
  std::uint64_t key = 0;
  RequestState state;
};
}  // namespace load_slot
using LoadSlot = std::variant<std::monostate, load_slot::PendingStart, load_slot::InFlight>;

struct ScreenDataBinding {
  std::uint64_t instance = 0;
  // None for the main binding.
  std::optional<std::string> lookup;
  std::string source;
  json::JsonObject params;
  std::string key_text;
  BindingDocuments documents;
  // 2 while a load is in flight, 1 after a load with a document, 0 without.
  std::uint8_t status = 2;
  std::uint32_t requested = 0;
  std::uint32_t reload_all = 0;
  std::uint32_t revisit = 0;
  std::uint32_t load_generation = 0;
  std::uint32_t completed_generation = 0;
  LoadSlot slot;
  // The ledger load this binding joined while another's fetch was in flight.
  std::optional<std::uint64_t> joined_load;
  // The load generation whose document came through the join.
  std::optional<std::uint32_t> joined_generation;
  // (generation, ticket) of the reloads waiting for a newer load.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> tickets;
  // 1 a lookup; 2 a main binding refetched only on demand; 0 other mains.
  std::uint8_t policy = 0;
  std::optional<Duration> start_delay;
  std::optional<std::string> last_key;
  bool join_off = false;
};

// --------------------------------------------------------------- instances

namespace skeleton {
struct Idle {};
struct Waiting {
  std::uint64_t timer = 0;
};
struct Shown {
  Instant since;
};
struct Holding {
  std::uint64_t timer = 0;
  Instant since;
};
}  // namespace skeleton
using SkeletonState = std::variant<skeleton::Idle, skeleton::Waiting, skeleton::Shown, skeleton::Holding>;

struct InstanceSlot {
  std::string name;
  json::JsonValue value;
  std::uint64_t count = 0;
  // The lookup binding feeding it, while the lookup is active.
  std::optional<std::uint64_t> binding;
};

// What a mounting screen declares.
struct ScreenDataMount {
  // The data declaration; none for a screen without screen data.
  std::optional<compile::DataDeclarationBody> data;
  compile::Lookups lookups;
  // The loading skeleton: shown after `show_delay`, then kept for at least
  // `minimum_visible`. Without a minimum time there is no skeleton.
  std::optional<Duration> show_delay;
  std::optional<Duration> minimum_visible;
  // Bindings of the instance are never refreshed.
  bool no_refresh = false;
  // The screen's actions, searched for set_local steps.
  compile::ActionList actions;
};

struct ScreenDataInstance {
  bool declared = false;
  ScreenDataMount mount;
  // The next-page load it waits for.
  std::optional<std::uint64_t> pending_page;
  std::optional<std::uint64_t> main;
  std::vector<InstanceSlot> slots;
  SkeletonState skeleton = skeleton::Idle{};
  bool last_loading = false;
  std::uint64_t change_counter = 0;
  std::uint64_t published = 0;
  bool loaded_mark = false;
  std::uint8_t instance_byte = 0;
};

// The screen data expressions read.
struct InstanceView {
  std::vector<std::pair<std::string, json::JsonValue>> slots;
  // The main binding's shown value; none for a bare instance.
  std::optional<ShownValue> data;
  std::uint64_t data_revision = 0;
  std::uint64_t revision = 0;
  bool skeleton_shown = false;
  std::uint8_t paging = 0;
};

// The state codes an instance view shows for a main binding without a
// document.
[[nodiscard]] std::uint8_t state_code(const ShownValue& value);

// Whether an action list holds a set_local step, nested lists included.
[[nodiscard]] bool has_set_local(const compile::ActionList& actions);

// The documents a session keeps and hands to its successor.
struct SessionDocuments {
  DocumentLedger ledger{device_copy::Absent{}};
  ScreenDataCache cache{ScreenDataCache::kKernelLimit};
};

// ----------------------------------------------------------------- session

class ScreenDataSession {
 public:
  static constexpr Duration kHoldLimit{2, 0};
  static constexpr std::string_view kRouteRefused = "route_refused";

  ScreenDataSession(std::shared_ptr<const SourceRouter> router, std::string account, std::string language,
                    SessionDocuments documents = {});

  // A load the kernel asks for by source name, tied to no instance; its
  // load number and outputs.
  std::pair<std::uint64_t, SessionOutputs> start_load(std::string source, json::JsonObject params, Instant now);
  // The answer to a fetch request the host brought back.
  SessionOutputs documents_arrived(std::uint64_t request_id, ScreenDataArrival arrival, Instant now);
  SessionOutputs timer_fired(std::uint64_t timer, Instant now);
  // Reloads the bindings of the named sources; the ledger's generation.
  std::pair<std::uint64_t, SessionOutputs> reload_sources(const std::vector<std::string>& names, Instant now);
  SessionOutputs reload_all(Instant now);

  // Mounts an instance; its parameters and lookups are evaluated against
  // `owner`.
  std::pair<std::uint64_t, SessionOutputs> mount_instance(ScreenDataMount mount,
                                                          const expression::EvaluationScope& owner, Instant now);
  SessionOutputs unmount_instance(std::uint64_t instance, Instant now);
  // Evaluates the instance's parameters and lookups again.
  SessionOutputs update_instance(std::uint64_t instance, const expression::EvaluationScope& owner, Instant now);
  // The reload action: a ticket that completes when a newer load ends; none
  // for an instance without screen data.
  std::pair<std::optional<std::uint64_t>, SessionOutputs> reload_instance(std::uint64_t instance, Instant now);
  // The kernel evaluated the instance's binding root again.
  SessionOutputs revisit_instance(std::uint64_t instance, Instant now);
  // Asks for the next page of the instance's main document.
  SessionOutputs next_page(std::uint64_t instance, Instant now);
  // Whether `next_page` would ask for a page now.
  [[nodiscard]] bool has_next_page(std::uint64_t instance) const;
  // A hold over the loads started by reloads; none when nothing reloads.
  std::pair<std::optional<std::uint64_t>, SessionOutputs> take_hold(Instant now);

  [[nodiscard]] std::optional<InstanceView> instance_view(std::uint64_t instance) const;

  // Takes the session apart for the next running program: every load in
  // flight is released at the ledger (their take-backs join `outputs`), and
  // the ledger and cache are handed on.
  [[nodiscard]] SessionDocuments take_documents(Instant now, SessionOutputs& outputs) &&;

  // Read-outs for the kernel and for checks.
  [[nodiscard]] const std::map<std::uint64_t, ScreenDataInstance>& instances() const { return instances_; }
  [[nodiscard]] const std::map<std::uint64_t, ScreenDataBinding>& bindings() const { return bindings_; }
  [[nodiscard]] std::size_t loads_in_flight() const { return loads_.size(); }
  [[nodiscard]] std::size_t holds() const { return holds_.size(); }
  [[nodiscard]] std::size_t timers() const { return timers_.size(); }
  [[nodiscard]] std::uint64_t refused_count() const { return refused_count_; }
  [[nodiscard]] const ScreenDataCache& cache() const { return documents_.cache; }
  void set_language(std::string language) { language_ = std::move(language); }

 private:
  enum class LoadKind : std::uint8_t { binding = 0, next_page = 1, by_name = 2 };
  struct Load {
    std::string source;
    json::JsonObject params;
    LoadKind kind = LoadKind::binding;
    // The document epoch a next-page load was asked at.
    std::uint32_t epoch = 0;
    // Load number, instance id or binding id, by kind.
    std::uint64_t owner = 0;
  };
  enum class TimerKind : std::uint8_t { binding_start = 0, skeleton = 1, hold_end = 2 };
  struct Hold {
    std::uint64_t id = 0;
    std::uint64_t timer = 0;
    std::set<std::pair<std::uint64_t, std::uint32_t>> waiting;
  };
  // An answer: a document, or none of the first (discarded) or second
  // (failed) kind.
  struct Answer {
    std::optional<json::JsonValue> document;
    bool discarded = false;
    std::string code;
    std::uint16_t status = 0;
    std::uint16_t detail = 0;
  };

  std::uint64_t take_id();
  std::optional<LoadRequest> request_for(std::string_view source, const json::JsonObject& params) const;
  std::uint64_t route_load(std::string_view source, const json::JsonObject& params, Instant now,
                           LedgerEffects& effects);
  void apply_ledger_events(LedgerEffects effects, Instant now, SessionOutputs& out);
  void cancel_load(std::uint64_t key, Instant now, SessionOutputs& out);
  void settle(Instant now, SessionOutputs& out);

  void refresh_binding(std::uint64_t id, RefreshCause cause, Instant now, SessionOutputs& out);
  void join(std::uint64_t id, Instant now, SessionOutputs& out);
  void start_fetch(std::uint64_t id, RequestState state, Instant now, SessionOutputs& out);
  void finish_load(std::uint64_t key, Answer answer, Instant now, SessionOutputs& out);
  void finish_step(std::uint64_t id, const RequestState& state, std::uint8_t outcome, Instant now,
                   SessionOutputs& out);
  void deliver_document(std::uint64_t id, std::optional<json::JsonValue> document, Instant now, SessionOutputs& out);
  void cancel_binding_load(std::uint64_t id, Instant now, SessionOutputs& out);
  void complete_tickets(ScreenDataBinding& binding, std::uint32_t below, std::uint8_t outcome, SessionOutputs& out);
  void publish(std::uint64_t id, SessionOutputs& out);
  void drop_binding(std::uint64_t id, Instant now, SessionOutputs& out);
  void prune_cache();

  std::uint64_t new_binding(std::uint64_t instance, std::optional<std::string> lookup,
                            const compile::DataDeclarationBody& body, json::JsonObject params, Instant now);
  void fill_lookups(std::uint64_t instance, const expression::EvaluationScope& owner, Instant now,
                    SessionOutputs& out);
  void check_skeleton(std::uint64_t instance, Instant now, SessionOutputs& out);
  [[nodiscard]] std::uint64_t revision_of(const ScreenDataInstance& instance) const;

  std::shared_ptr<const SourceRouter> router_;
  std::string account_;
  std::string language_;
  SessionDocuments documents_;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, ScreenDataInstance> instances_;
  std::map<std::uint64_t, ScreenDataBinding> bindings_;
  std::map<std::uint64_t, Load> loads_;
  std::set<std::uint64_t> dirty_;
  std::unordered_map<std::uint64_t, std::pair<TimerKind, std::uint64_t>> timers_;
  std::vector<Hold> holds_;
  std::vector<std::uint64_t> refused_;
  std::uint64_t refused_count_ = 0;
};

}  // namespace tavrin::interpreter::screen_data
