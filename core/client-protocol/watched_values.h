#pragma once

// Update rules of small watched values: one-byte flags (every set wakes the
// watchers, also when the value did not change), the running-task count of a
// task set (saturating at both ends, every change wakes), and an optional
// shared snapshot slot (clearing an empty slot wakes nobody).
//
// Each update takes the channel's write lock for the change only; watchers
// are woken after it is released. Any thread.

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "core/runtime/watch.h"

namespace tavrin::client_protocol {

// Stores the byte and gives back the old one; a new version every time.
inline std::uint8_t set_flag(runtime::WatchSender<std::uint8_t>& channel, std::uint8_t value) {
  return channel.send_replace(value);
}

// One more running task, staying at 2^32-1.
inline void running_tasks_raise(runtime::WatchSender<std::uint32_t>& channel) {
  channel.send_if_modified([](std::uint32_t& count) {
    if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
    return true;
  });
}

// One running task fewer, staying at 0.
inline void running_tasks_lower(runtime::WatchSender<std::uint32_t>& channel) {
  channel.send_if_modified([](std::uint32_t& count) {
    if (count > 0) --count;
    return true;
  });
}

// Replaces the slot's snapshot (the previous one is released).
template <class Snapshot>
void transcript_slot_set(runtime::WatchSender<std::shared_ptr<const Snapshot>>& channel,
                         std::shared_ptr<const Snapshot> snapshot) {
  channel.send(std::move(snapshot));
}

// Empties the slot; true (and watchers woken) only when it held a snapshot.
template <class Snapshot>
bool transcript_slot_clear(runtime::WatchSender<std::shared_ptr<const Snapshot>>& channel) {
  std::shared_ptr<const Snapshot> released;
  const bool held = channel.send_if_modified([&released](std::shared_ptr<const Snapshot>& slot) {
    if (!slot) return false;
    released = std::move(slot);
    slot.reset();
    return true;
  });
  return held;
}

}  // namespace tavrin::client_protocol
