#include "core/client-protocol/host_model.h"

#include <algorithm>

namespace tavrin::client_protocol::client_runtime {

namespace {

namespace fx = host_effect;

class Stepper {
 public:
  explicit Stepper(HostState& state) : s_(state) {}

  std::vector<HostEffect> run(const HostFact& fact) {
    std::visit([this](const auto& f) { on(f); }, fact);
    return std::move(out_);
  }

 private:
  void on(const host_fact::Screen& fact) {
    const ScreenFacts before = s_.screen;
    s_.screen = fact.facts;
    if (before.displays_asleep != 2 && before.session_locked && !fact.facts.session_locked) start_grace();
    away_rule();
    foreground_rule();
  }
  void on(const host_fact::NetworkPath& fact) {
    const bool changed = fact.path != s_.network_path || fact.reachability != s_.reachability;
    s_.network_path = fact.path;
    s_.reachability = fact.reachability;
    if (changed) out_.emplace_back(fx::Reachability{fact.reachability});
  }
  void on(const host_fact::Sleep&) {
    s_.suspended = true;
    away_rule();
    if (s_.foreground == 1) {
      out_.emplace_back(fx::Background{});
    } else if (s_.foreground == 2) {
      out_.emplace_back(fx::CancelTimer{kBackgroundTimer});
      out_.emplace_back(fx::Background{});
    }
    s_.foreground = 0;
  }
  void on(const host_fact::Wake&) {
    s_.suspended = false;
    out_.emplace_back(fx::Reachability{s_.reachability == 2 ? std::uint8_t{1} : s_.reachability});
    away_rule();
    foreground_rule();
  }
  void on(const host_fact::Hold& fact) {
    const bool was = s_.hold;
    s_.hold = fact.on;
    if (was && !fact.on) start_grace();
    away_rule();
    foreground_rule();
  }
  void on(const host_fact::IdleAnswer& answer) {
    if (s_.away == 0) return;
    const double left =
        answer.known && !s_.grace ? kAwayAllowance - answer.idle_seconds : kAwayAllowance;
    if (left > 0) {
      s_.away = 1;
      out_.emplace_back(fx::StartTimer{kAwayTimer, std::max(left, kShortestAwayCheck)});
    } else {
      s_.away = 2;
      out_.emplace_back(fx::StartTimer{kAwayTimer, kShortestAwayCheck});
    }
    foreground_rule();
  }
  void on(const host_fact::TimerFired& fired) {
    switch (fired.id) {
      case kBackgroundTimer:
        if (s_.foreground == 2) {
          s_.foreground = 0;
          out_.emplace_back(fx::Background{});
        }
        break;
      case kAwayTimer:
        if (s_.away != 0) out_.emplace_back(fx::AskIdle{});
        break;
      case kGraceTimer: {
        const bool was = s_.grace;
        s_.grace = false;
        if (was && s_.away != 0) out_.emplace_back(fx::AskIdle{});
        break;
      }
      default: break;
    }
  }

  void start_grace() {
    s_.grace = true;
    out_.emplace_back(fx::StartTimer{kGraceTimer, kGracePeriod});
  }

  void away_rule() {
    if (s_.screen_usable() && !s_.hold) {
      if (s_.away != 0) return;
      if (s_.grace) {
        s_.away = 1;
        out_.emplace_back(fx::StartTimer{kAwayTimer, kAwayAllowance});
      } else {
        s_.away = 2;
        out_.emplace_back(fx::AskIdle{});
      }
      return;
    }
    if (s_.away != 0) {
      s_.away = 0;
      out_.emplace_back(fx::CancelTimer{kAwayTimer});
    }
  }

  void foreground_rule() {
    const bool condition = (s_.screen_usable() && (s_.hold || s_.away == 1)) || (s_.hold && !s_.suspended);
    if (condition) {
      if (s_.foreground == 0) {
        s_.foreground = 1;
        out_.emplace_back(fx::Foreground{});
      } else if (s_.foreground == 2) {
        s_.foreground = 1;
        out_.emplace_back(fx::CancelTimer{kBackgroundTimer});
      }
    } else if (s_.foreground == 1) {
      s_.foreground = 2;
      out_.emplace_back(fx::StartTimer{kBackgroundTimer, kBackgroundDebounce});
    }
  }

  HostState& s_;
  std::vector<HostEffect> out_;
};

}  // namespace

std::vector<HostEffect> HostState::step(const HostFact& fact) { return Stepper(*this).run(fact); }

bool HostState::screen_usable() const {
  const bool asleep_known = screen.displays_asleep != 2;
  return asleep_known && screen.visible_windows > 0 && !screen.session_locked &&
         screen.displays_asleep == (screen.session_locked ? 1 : 0) && !suspended;
}

bool HostState::app_active() const { return screen.displays_asleep != 2 && screen.app_active; }

bool HostState::present() const {
  return screen.displays_asleep != 2 && !screen.session_locked && (hold || away == 1);
}

bool HostState::at_rest(bool occupied) const {
  return screen.displays_asleep != 2 && screen.open_windows == 0 && foreground == 0 && reachability != 0 &&
         !occupied;
}

}  // namespace tavrin::client_protocol::client_runtime
