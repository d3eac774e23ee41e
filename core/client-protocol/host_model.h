#pragma once

// The client runtime's model of the host: what the desktop shows (windows,
// activity, session lock, displays), whether the machine sleeps, which
// network path it has and whether something holds the user present. From it
// come the derived values the runtime tells others (screen usable, app
// active, present, hold, at rest) and, per fact, a list of effects: the
// foreground and background changes, reachability changes, idle-time
// queries and the three host timers (0 background debounce 5 s, 1 away check,
// 2 grace 300 s).
//
// Pure: `step` changes the state and returns effects; the runtime carries
// them out under its host lock.

#include <cstdint>
#include <variant>
#include <vector>

namespace tavrin::client_protocol::client_runtime {

// What the app core tells about the screen; one fact carries the whole
// record.
struct ScreenFacts {
  std::uint32_t open_windows = 0;
  std::uint32_t visible_windows = 0;
  bool app_active = false;
  bool session_locked = false;
  // 0 awake, 1 asleep, 2 not known.
  std::uint8_t displays_asleep = 2;
  // Carried along, not read here.
  std::uint8_t extra = 0;
  friend bool operator==(const ScreenFacts&, const ScreenFacts&) = default;
};

namespace host_fact {
struct Screen {
  ScreenFacts facts;
};
struct NetworkPath {
  std::int64_t path = 0;
  // 0 not reachable; 1 and 2 reachable (2 is told as 1 on wake).
  std::uint8_t reachability = 0;
};
struct Sleep {};
struct Wake {};
struct Hold {
  bool on = false;
};
struct IdleAnswer {
  bool known = false;
  double idle_seconds = 0;
};
struct TimerFired {
  std::uint8_t id = 0;
};
}  // namespace host_fact
using HostFact = std::variant<host_fact::Screen, host_fact::NetworkPath, host_fact::Sleep, host_fact::Wake,
                              host_fact::Hold, host_fact::IdleAnswer, host_fact::TimerFired>;

namespace host_effect {
struct Foreground {
  friend bool operator==(const Foreground&, const Foreground&) = default;
};
struct Background {
  friend bool operator==(const Background&, const Background&) = default;
};
struct Reachability {
  std::uint8_t byte = 0;
  friend bool operator==(const Reachability&, const Reachability&) = default;
};
struct AskIdle {
  friend bool operator==(const AskIdle&, const AskIdle&) = default;
};
struct StartTimer {
  std::uint8_t id = 0;
  double seconds = 0;
  friend bool operator==(const StartTimer&, const StartTimer&) = default;
};
struct CancelTimer {
  std::uint8_t id = 0;
  friend bool operator==(const CancelTimer&, const CancelTimer&) = default;
};
}  // namespace host_effect
using HostEffect = std::variant<host_effect::Foreground, host_effect::Background, host_effect::Reachability,
                                host_effect::AskIdle, host_effect::StartTimer, host_effect::CancelTimer>;

inline constexpr std::uint8_t kBackgroundTimer = 0;
inline constexpr std::uint8_t kAwayTimer = 1;
inline constexpr std::uint8_t kGraceTimer = 2;
inline constexpr double kBackgroundDebounce = 5;
inline constexpr double kAwayAllowance = 300;
inline constexpr double kGracePeriod = 300;
inline constexpr double kShortestAwayCheck = 2;

struct HostState {
  std::int64_t network_path = 0;
  std::uint8_t reachability = 0;
  ScreenFacts screen;
  // 0 background, 1 foreground, 2 leaving (background pending).
  std::uint8_t foreground = 0;
  // 0 not watched, 1 present (the away timer runs), 2 idle long enough.
  std::uint8_t away = 0;
  bool suspended = false;
  bool hold = false;
  // Set after an unlock or when the hold ends: the idle time is not trusted.
  bool grace = false;

  // One step of the model.
  [[nodiscard]] std::vector<HostEffect> step(const HostFact& fact);

  // Derived values.
  [[nodiscard]] bool screen_usable() const;
  [[nodiscard]] bool app_active() const;
  [[nodiscard]] bool present() const;
  // At rest, given whether something occupies the runtime.
  [[nodiscard]] bool at_rest(bool occupied) const;
};

}  // namespace tavrin::client_protocol::client_runtime
