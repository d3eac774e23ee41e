#include "core/app-binding/app_core/root_owner.h"

#include "core/app-binding/client_runtime.h"

#include <algorithm>

namespace tavrin::app_core {

using app_binding::AccountEntry;
using app_binding::AccountEntryNone;
using app_binding::AccountEntrySession;
using app_binding::AccountStateRecord;
using app_binding::AgentTurnRecord;
namespace {

std::string_view first_reply_name(std::uint8_t status) {
  switch (status) {
    case 1:
      return "awaited";
    case 2:
      return "turn_failed";
    default:
      return "not_awaited";
  }
}

std::uint8_t entry_of(const AccountStateRecord& state) {
  if (std::holds_alternative<AccountEntryNone>(state.entry)) {
    return state.entry_kind == 0 ? entry::kNoEntry : entry::kReadFailed;
  }
  if (std::holds_alternative<AccountEntrySession>(state.entry)) return entry::kSession;
  const auto step = step_of_name(std::get<std::string>(state.entry));
  return step ? static_cast<std::uint8_t>(*step) : entry::kUnknownStep;
}

}  // namespace

std::uint8_t merge_mode(std::uint8_t mode, const DriveAnswer& answer) {
  if (answer.kind != DriveAnswer::Kind::mode) return mode;
  const std::uint8_t r = answer.mode;
  if (mode == 2) return r;
  if (r == 2) return mode;
  return mode == 1 ? 1 : r;
}

RootOwner::RootOwner(std::shared_ptr<CoreLogPort> log, std::weak_ptr<ClientRuntime> runtime,
                     std::optional<std::string> device_region, std::uint8_t launch_mark)
    : log_(std::move(log)),
      runtime_(std::move(runtime)),
      device_region_(std::move(device_region)),
      launch_mark_(launch_mark) {}

std::string RootOwner::default_market_locked() const {
  return market_of_region(chosen_region_ ? chosen_region_ : device_region_);
}

FlowFacts RootOwner::gather_facts() const {
  FlowFacts facts;
  auto runtime = runtime_.lock();
  if (!runtime) return facts;
  switch (*runtime->login().borrow()) {
    case LoginState::not_known:
      facts.login_state = 0;
      break;
    case LoginState::signed_out:
      facts.login_state = 1;
      break;
    case LoginState::signed_in:
      facts.login_state = 2;
      break;
  }
  std::shared_ptr<AccountRuntime> account = *runtime->root_state().borrow();
  if (!account) return facts;
  facts.account_key = account->scope_number();
  {
    auto turn = account->agent_turn().borrow();
    if (!turn->has_value()) {
      facts.reply_facts = 2;
    } else {
      facts.reply_facts = (*turn)->first && (*turn)->second ? 1 : 0;
      facts.reply_mark = (*turn)->counter;
    }
  }
  AccountStateRecord state = *account->account_state().borrow();
  if (state.entry_kind > 1) return facts;
  facts.entry = entry_of(state);
  facts.listed_steps = parse_steps(state.listed_entries);
  facts.market = state.market;
  facts.desktop_not_allowed = state.desktop_not_allowed ? 1 : 0;
  // TODO: the particles, character appearance and account documents go to
  // the screen-data sources here once they are built.
  return facts;
}

std::vector<OnboardingStep> RootOwner::steps_of(Kernel& kernel, const std::string& market) const {
  auto names = kernel.flow_steps(market);
  if (!names) return {};
  return parse_steps(*names);
}

std::pair<FlowState, std::vector<OnboardingStep>> RootOwner::flow_copy(Kernel& kernel) const {
  FlowState copy;
  std::string market;
  {
    std::lock_guard lock(mutex_);
    copy = state_;
    market = flow_market(state_, default_market_locked());
  }
  return {std::move(copy), steps_of(kernel, market)};
}

void RootOwner::update_flow(Kernel& kernel, std::string_view event, bool fresh, const Change& change) {
  const FlowFacts facts = gather_facts();
  std::string market;
  {
    std::lock_guard lock(mutex_);
    state_ = reconcile(state_, facts);
    market = flow_market(state_, default_market_locked());
  }
  const std::vector<OnboardingStep> steps = steps_of(kernel, market);
  std::optional<OnboardingStep> before, after;
  {
    std::lock_guard lock(mutex_);
    before = flow_step(state_);
    state_ = reconcile(change(state_, steps), facts);
    after = flow_step(state_);
  }
  std::string line = "flow " + std::string(event) + " step=" + std::string(step_word(before));
  if (before != after) line += "->" + std::string(step_word(after));
  log_->write_line(line);
  publish(kernel, fresh);
}

void RootOwner::rederive(Kernel& kernel) {
  const FlowFacts facts = gather_facts();
  bool fresh = false;
  {
    std::lock_guard lock(mutex_);
    const bool old_fresh = std::holds_alternative<AccountState>(state_) || std::holds_alternative<UndecidedState>(state_);
    state_ = reconcile(state_, facts);
    fresh = old_fresh || std::holds_alternative<UndecidedState>(state_) ||
            std::holds_alternative<SignedOutState>(state_);
  }
  publish(kernel, fresh);
}

void RootOwner::publish(Kernel& kernel, bool fresh) {
  // TODO: the phone-region document of the owner's region goes to the
  // screen-data sources first, once they are built.
  // The listed-step check.
  RootScreen listed;
  {
    std::lock_guard lock(mutex_);
    listed = root_screen_from_flow(state_, default_market_locked());
  }
  if (listed.kind == RootScreen::Kind::onboarding) {
    if (auto names = kernel.flow_steps(listed.market)) {
      const auto steps = parse_steps(*names);
      if (std::find(steps.begin(), steps.end(), listed.step) == steps.end()) {
        std::lock_guard lock(mutex_);
        state_ = skip_to_listed_step(state_, steps);
      }
    }
  }
  // The first reply.
  FirstReply reply;
  std::optional<OnboardingStep> reply_step;
  {
    std::lock_guard lock(mutex_);
    const auto* account = std::get_if<AccountState>(&state_);
    reply_step = flow_step(state_);
    if (account != nullptr && account->position.at_step() &&
        account->position.value == static_cast<std::uint8_t>(OnboardingStep::loading)) {
      const bool failed_facts = account->facts.reply_facts == 1;
      switch (account->phase) {
        case 0:
          reply.status = failed_facts && account->facts.reply_mark > account->phase_mark ? 2 : 1;
          break;
        case 1:
        case 3:
          reply.status = failed_facts ? 2 : 1;
          break;
        default:
          reply.status = 0;
          break;
      }
      reply.key = account->facts.account_key;
    }
    // The first-reply watch changes when the status differs, or when it is
    // not "not_awaited" and the key differs; a repeated "not_awaited" only
    // stores the key.
    const bool changed = reply.status != first_reply_.status ||
                         (reply.status != 0 && reply.key != first_reply_.key);
    first_reply_ = reply;
    if (!changed) reply_step.reset(), reply.status = 255;
  }
  if (reply.status != 255) {
    log_->write_line("flow first_reply " + std::string(first_reply_name(reply.status)) +
                     " step=" + std::string(step_word(reply_step)));
  }
  // The root screen.
  const UpdateRequirement requirement = update_requirement();
  std::optional<std::uint8_t> shown_mode;
  {
    std::lock_guard lock(mutex_);
    const std::string market = default_market_locked();
    RootScreen next = cold_start_finished_ && launch_mark_ != 1 && launch_mark_ != 2
                          ? decide_root_screen(state_, requirement, account_tier_failed_, market)
                          : RootScreen::of(RootScreen::Kind::undecided);
    const bool now_signed_in = signed_in(state_);
    const bool was_onboarding = screen_.kind == RootScreen::Kind::onboarding;
    const bool is_onboarding = next.kind == RootScreen::Kind::onboarding;
    const bool new_scene = fresh && ((screen_signed_in_ && !now_signed_in) || was_onboarding != is_onboarding ||
                                     (was_onboarding && is_onboarding && screen_.step != next.step));
    const bool same = screen_.same_as(next);
    // TODO: leaving "character_voice" ends the voice preview's turn, once the
    // voice preview is built.
    screen_ = next;
    screen_signed_in_ = now_signed_in;
    std::uint8_t mode = 0;
    if (same) {
      mode = new_scene && is_onboarding ? 1 : 2;
    } else {
      mode = new_scene ? 1 : 0;
    }
    if (slot_state_ == SlotState::empty) {
      if (pending_ == 2 || pending_ == 255) {
        pending_ = mode;
      } else if (mode != 2 && pending_ != 1) {
        pending_ = mode;
      }
    } else if (slot_state_ == SlotState::holding) {
      shown_mode = mode;
    }
  }
  if (shown_mode) drive_and_publish(kernel, *shown_mode);
}

void RootOwner::publish_root(Kernel& kernel, std::uint8_t mode) {
  // TODO: the login-session controller's sign-in request state and the
  // onboarding document for the screen-data sources, once both are built.
  RootScreen screen = current_root_screen();
  if (mode != 2) log_->write_line(screen.log_line(mode == 1));
  for (std::uint64_t window : kernel.window_ids()) present_root(kernel, window, screen, mode == 1);
}

void RootOwner::present_root(Kernel& kernel, std::uint64_t window, const RootScreen& screen, bool fresh) {
  bool stands = false;
  switch (screen.kind) {
    case RootScreen::Kind::undecided:
      return;
    case RootScreen::Kind::shell: {
      ShellStart start;
      {
        std::lock_guard lock(mutex_);
        if (!screen.landing) {
          start.kind = ShellStartKind::character_room;
        } else if (auto it = held_shells_.find(window); it != held_shells_.end()) {
          start.kind = ShellStartKind::held_shell;
          start.held_shell = it->second;
        }
      }
      stands = kernel.start_shell(window, start);
      break;
    }
    case RootScreen::Kind::onboarding:
      stands = kernel.start_flow(window, screen.market, step_name(screen.step), fresh);
      break;
    default:
      stands = kernel.show_root_screen(window, screen.failure_screen_name());
      break;
  }
  // TODO: tell the artifact mounts whether the shell window is hidden.
  bool current = false;
  {
    std::lock_guard lock(mutex_);
    if (stands) {
      held_shells_.erase(window);
      stood_windows_.insert(window);
    }
    current = screen_.same_as(screen);
  }
  if (!current) return;
  log_->write_line("root window=" + std::to_string(window) + " stands=" + (stands ? "true" : "false"));
  if (screen.kind != RootScreen::Kind::shell || !stands) return;
  std::vector<std::shared_ptr<ShellListener>> listeners;
  {
    std::lock_guard lock(listeners_mutex_);
    listeners = listeners_;
  }
  auto account = current_account();
  for (const auto& listener : listeners) listener->shell_started(kernel, window, account);
}

std::optional<RootScopeRecord> RootOwner::take_root_scope_step(Kernel&, std::uint8_t) {
  std::lock_guard lock(mutex_);
  if (slot_state_ != SlotState::holding) return std::nullopt;
  // TODO: the root scope machine's step rule decides here from the standing,
  // the hold flag, the account key and the mode; until it is built no step
  // is due and the record stays in the slot.
  return std::nullopt;
}

std::variant<std::uint8_t, RootScopeRecord> RootOwner::put_root_scope(RootScopeRecord record) {
  std::lock_guard lock(mutex_);
  if (slot_state_ != SlotState::empty) return record;
  slot_state_ = SlotState::holding;
  slot_record_ = std::move(record);
  return std::exchange(pending_, 255);
}

DriveAnswer RootOwner::drive_root_scope(Kernel& kernel, std::uint8_t mode) {
  std::uint8_t merged = 255;
  for (;;) {
    auto record = take_root_scope_step(kernel, mode);
    if (!record) {
      if (merged == 255) return DriveAnswer{DriveAnswer::Kind::nothing, 0};
      return DriveAnswer{DriveAnswer::Kind::mode, merged};
    }
    auto put = put_root_scope(*std::move(record));
    if (std::holds_alternative<RootScopeRecord>(put)) return DriveAnswer{DriveAnswer::Kind::handed_back, 0};
    const std::uint8_t b = std::get<std::uint8_t>(put);
    if (b == 255) continue;
    if (merged == 2 || merged == 255) {
      merged = b;
    } else if (b != 2) {
      merged = merged == 1 ? 1 : b;
    }
  }
}

void RootOwner::drive_and_publish(Kernel& kernel, std::uint8_t mode) {
  std::uint8_t m = mode;
  for (;;) {
    const DriveAnswer r = drive_root_scope(kernel, 0);
    if (r.kind == DriveAnswer::Kind::handed_back) return;
    publish_root(kernel, merge_mode(m, r));
    const DriveAnswer next = drive_root_scope(kernel, 1);
    if (next.kind != DriveAnswer::Kind::mode) return;
    m = next.mode;
  }
}

void RootOwner::release_root_scope() {
  std::optional<RootScopeRecord> record;
  {
    std::lock_guard lock(mutex_);
    record = std::exchange(slot_record_, std::nullopt);
    slot_state_ = SlotState::released;
  }
  if (record) log_->write_line("root scope released");
}

bool RootOwner::note_window_opened() {
  std::lock_guard lock(mutex_);
  if (launch_mark_ == 1) launch_mark_ = 2;
  return !std::exchange(first_window_opened_, true);
}

bool RootOwner::root_scope_running(std::uint64_t) {
  std::lock_guard lock(mutex_);
  if (slot_state_ == SlotState::empty && !slot_record_) {
    window_waits_ = true;
    return false;
  }
  return slot_state_ == SlotState::holding;
}

bool RootOwner::window_waits_for_root() const {
  std::lock_guard lock(mutex_);
  return window_waits_;
}

void RootOwner::forget_held_shell(std::uint64_t window) {
  std::lock_guard lock(mutex_);
  held_shells_.erase(window);
}

void RootOwner::hold_shell(std::uint64_t window, std::vector<std::uint8_t> shell) {
  std::lock_guard lock(mutex_);
  if (stood_windows_.contains(window)) return;
  held_shells_[window] = std::move(shell);
}

RootScreen RootOwner::snapshot() const {
  const UpdateRequirement requirement = update_requirement();
  std::lock_guard lock(mutex_);
  return decide_root_screen(state_, requirement, account_tier_failed_, default_market_locked());
}

RootScreen RootOwner::current_root_screen() const {
  std::lock_guard lock(mutex_);
  return screen_;
}

FlowState RootOwner::flow_state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

UpdateRequirement RootOwner::update_requirement() const {
  auto runtime = runtime_.lock();
  if (!runtime) return 0;
  if (*runtime->session().borrow() != 0) return 2;
  return *runtime->one_flag().borrow() == 0 ? 1 : 0;
}

std::shared_ptr<AccountRuntime> RootOwner::account_scope() const {
  auto runtime = runtime_.lock();
  if (!runtime) return nullptr;
  return *runtime->root_state().borrow();
}

std::shared_ptr<AccountRuntime> RootOwner::current_account() const {
  std::optional<std::uint64_t> key;
  {
    std::lock_guard lock(mutex_);
    key = flow_account_key(state_);
  }
  if (!key) return nullptr;
  auto scope = account_scope();
  if (scope && scope->scope_number() == *key) return scope;
  return nullptr;
}

FirstReply RootOwner::first_reply() const {
  std::lock_guard lock(mutex_);
  return first_reply_;
}

void RootOwner::add_shell_listener(std::shared_ptr<ShellListener> listener) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.push_back(std::move(listener));
}

void RootOwner::set_chosen_region(std::optional<std::string> region) {
  std::lock_guard lock(mutex_);
  chosen_region_ = std::move(region);
}

void RootOwner::set_republish(std::function<void()> republish) {
  std::lock_guard lock(mutex_);
  republish_ = std::move(republish);
}

void RootOwner::schedule_republish() {
  std::function<void()> republish;
  {
    std::lock_guard lock(mutex_);
    republish = republish_;
  }
  if (republish) republish();
}

void RootOwner::initial_load_failed(std::string_view error) {
  log_->write_line("definitions initial_load_failed: " + std::string(error));
}

void RootOwner::cold_start_check_finished() {
  {
    std::lock_guard lock(mutex_);
    cold_start_finished_ = true;
  }
  log_->write_line("definitions cold_start_check_finished");
  schedule_republish();
}

void RootOwner::screen_launch_marked() {
  {
    std::lock_guard lock(mutex_);
    launch_mark_ = 3;
  }
  log_->write_line("definitions screen_launch_marked");
  schedule_republish();
}

void RootOwner::account_tier_failed(bool failed) {
  {
    std::lock_guard lock(mutex_);
    account_tier_failed_ = failed;
  }
  log_->write_line(std::string("definitions account_tier_failed=") + (failed ? "true" : "false"));
  schedule_republish();
}

}  // namespace tavrin::app_core
