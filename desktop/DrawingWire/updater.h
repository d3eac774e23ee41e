#pragma once

// What the core tells the desktop about updates of the program: the updater's
// state with the whole content of the update window (kind 66), the window's
// end, requirement and opening (67, 68, 84), and the answer to the ask to
// install. The update window draws the content it is given and holds no
// texts of its own. Each record is an immutable value.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/DrawingWire/drawing_wire_reader.h"

namespace tavrin::desktop::drawing_wire {

struct UpdateOffer {
  std::string build, version;  // on the wire the version comes first (key 0)
  std::vector<std::string> texts;
  bool operator==(const UpdateOffer&) const = default;
};

namespace update_state {
struct Idle {
  bool operator==(const Idle&) const = default;
};
struct Checking {
  bool operator==(const Checking&) const = default;
};
struct UpToDate {
  bool operator==(const UpToDate&) const = default;
};
struct Offered {
  UpdateOffer offer;
  bool operator==(const Offered&) const = default;
};
struct Fetching {
  UpdateOffer offer;
  std::uint64_t received = 0, total = 0;
  bool operator==(const Fetching&) const = default;
};
struct Staged {
  UpdateOffer offer;
  bool flag = false;
  bool operator==(const Staged&) const = default;
};
struct Installing {
  UpdateOffer offer;
  bool operator==(const Installing&) const = default;
};
struct Failed {
  std::string cause;  // as the core words it
  bool operator==(const Failed&) const = default;
};
}  // namespace update_state
// In wire case order 0..7.
using UpdateState = std::variant<update_state::Idle, update_state::Checking, update_state::UpToDate,
                                 update_state::Offered, update_state::Fetching, update_state::Staged,
                                 update_state::Installing, update_state::Failed>;

namespace update_progress {
struct None {
  bool operator==(const None&) const = default;
};
struct Running {
  bool operator==(const Running&) const = default;
};
struct Received {
  std::uint64_t received = 0, total = 0;
  std::string label;
  // The bar's maximum: a total of 0 counts as 1.
  std::uint64_t maximum() const { return total == 0 ? 1 : total; }
  bool operator==(const Received&) const = default;
};
}  // namespace update_progress
using UpdateWindowProgress = std::variant<update_progress::None, update_progress::Running, update_progress::Received>;

enum class UpdateWindowCommand : std::uint8_t { Check, Install, Later, Close };
struct UpdateWindowButton {
  UpdateWindowCommand command{};
  std::string caption;
  bool operator==(const UpdateWindowButton&) const = default;
};

struct UpdateWindowContent {
  std::string headline;
  std::optional<std::string> first_text, second_text, third_text;
  std::vector<std::string> lines;
  UpdateWindowProgress progress;
  std::vector<UpdateWindowButton> plain_buttons, required_buttons;
  std::optional<std::string> text;
  std::string command_title;
  bool operator==(const UpdateWindowContent&) const = default;
};

namespace updater {
struct StateChanged {
  UpdateState state;
  UpdateWindowContent content;
  bool operator==(const StateChanged&) const = default;
};
struct End {
  bool operator==(const End&) const = default;
};
struct Required {
  bool operator==(const Required&) const = default;
};
struct Opened {
  bool operator==(const Opened&) const = default;
};
}  // namespace updater
using UpdaterToDrawing = std::variant<updater::StateChanged, updater::End, updater::Required, updater::Opened>;

// The answer to the ask to install.
enum class UpdateInstallStart : std::uint8_t { Began, NothingStaged, Installing, Unconfirmed };

namespace decode {
// Kinds 66, 67, 68 and 84; another kind is refused as unknown.
UpdaterToDrawing updater_message(std::uint64_t kind, DrawingWirePlaces& places, DrawingWireReader& reader);
UpdateState update_state(DrawingWireReader& reader);
UpdateWindowContent update_window_content(DrawingWireReader& reader);
UpdateInstallStart install_start(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
