#include "native/host/sdk_inbox.h"

#include <mutex>
#include <utility>

namespace tavrin::native_host::sdk_inbox {
namespace {

struct Slot {
  std::mutex mutex;
  std::vector<InboxItem> items;  // guarded by mutex
};

Slot& slot() {
  static Slot* the_slot = new Slot;  // lives to the process's end
  return *the_slot;
}

}  // namespace

void leave(InboxItem item) {
  std::lock_guard lock(slot().mutex);
  slot().items.push_back(std::move(item));
}

std::vector<InboxItem> take() {
  std::lock_guard lock(slot().mutex);
  std::vector<InboxItem> taken;
  taken.swap(slot().items);
  return taken;
}

bool hand_over(Worker& worker, Receiver receiver) {
  auto items = std::make_shared<std::vector<InboxItem>>(take());
  if (items->empty()) return false;
  const bool posted = worker.post([items, receiver = std::move(receiver)] { receiver(std::move(*items)); });
  if (!posted) {
    // The fallback: the items wait in the slot again.
    for (auto& item : *items) leave(std::move(item));
    return false;
  }
  return true;
}

}  // namespace tavrin::native_host::sdk_inbox
