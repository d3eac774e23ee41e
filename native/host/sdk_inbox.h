#pragma once

// The SDK inbox: what the push service received for the process before its
// core stood waits in one process-wide slot; the native host start hands it
// over once, as one job on the worker "tavrin-sdk-inbox", to the inbox's
// receiver.
//
// Any thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "native/host/native_threads.h"

namespace tavrin::native_host::sdk_inbox {

// A payload the push service left for the process (its text form).
struct InboxItem {
  std::string payload;
};

// Leaves an item in the process-wide slot (the push service does, before
// the core starts).
void leave(InboxItem item);

// Takes the slot's content out, leaving it empty.
[[nodiscard]] std::vector<InboxItem> take();

using Receiver = std::function<void(std::vector<InboxItem>)>;

// The hand-over at the host start: with content in the slot, one job on the
// worker hands it to `receiver` and answers true; an empty slot drops the
// receiver and answers false. An ended worker hands the content back to the
// slot.
bool hand_over(Worker& worker, Receiver receiver);

}  // namespace tavrin::native_host::sdk_inbox
