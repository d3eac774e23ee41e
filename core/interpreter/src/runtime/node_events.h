#pragma once

// Events addressed to one node of a mounted screen instance (a named trigger
// such as "tap", or the press of a link inside a node's text): whether the
// event may run (instance open, user gesture, node not disabled, confirmation
// satisfied), and running it through the action executor.
//
// Owner: the kernel's thread, under the kernel's lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "core/base/json_value.h"
#include "core/interpreter/src/action/executor/executor.h"
#include "core/interpreter/src/runtime/confirmation.h"
#include "core/interpreter/src/runtime/instance/mounted_tree.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

namespace tavrin::interpreter::runtime {

struct NodeEvent {
  // 0 a named event, anything else a link press.
  std::uint8_t kind = 0;
  // For a link press: the link inside the node's text runs.
  const instance::InlineTarget* link = nullptr;
  std::string name;
  std::optional<json::JsonValue> payload;
  std::uint64_t node = 0;
};

// The moment of the press a confirming press reports; absent when the
// desktop gives nanoseconds 4294967295.
using PressToken = std::optional<Instant>;
[[nodiscard]] PressToken press_token(std::uint64_t seconds, std::uint32_t nanoseconds);

// Why an event did not run.
namespace dispatch_status {
inline constexpr std::uint8_t confirmation_refused = 1;
inline constexpr std::uint8_t closed = 3;
inline constexpr std::uint8_t disabled = 4;
inline constexpr std::uint8_t nothing_to_run = 5;
inline constexpr std::uint8_t allowed = 255;
}  // namespace dispatch_status

// The confirmation check of a node inside a confirmation overlay: it answers
// the status after the check (the given one when no confirmation holds the
// node) and consumes a matching press.
using ConfirmationCheck = std::function<std::uint8_t(std::uint64_t node, const PressToken& token, std::uint8_t status)>;

// What the dispatch reads of the kernel's instance record.
struct EventTarget {
  const instance::MountedInstance* tree = nullptr;
  const vocabulary::VocabularyDocument* vocabulary = nullptr;
  bool closing = false;
  // Whether the instance's owner lets it open links.
  bool links_allowed = false;
  // Empty when the instance has no confirmations.
  ConfirmationCheck confirmation;
};

// The outputs of an event that ran: the executor's requests, or for a link
// press the checked link.
struct EventRun {
  action::ExecutorRequests requests;
  std::optional<action::LinkVerdict> link;
  std::optional<std::uint64_t> link_node;
};

// A link press and "surface_press" always count; otherwise the event must be
// a user gesture of the node's atom.
[[nodiscard]] bool is_user_gesture(const EventTarget& target, const NodeEvent& event);

// Runs the event when it may run; otherwise the status.
[[nodiscard]] std::variant<EventRun, std::uint8_t> dispatch_event(const EventTarget& target, const NodeEvent& event,
                                                                  const PressToken& token,
                                                                  action::InstanceActions& actions,
                                                                  action::ActionHost& host);
[[nodiscard]] std::variant<EventRun, std::uint8_t> run_event(const EventTarget& target, const NodeEvent& event,
                                                             action::InstanceActions& actions,
                                                             action::ActionHost& host);

}  // namespace tavrin::interpreter::runtime
