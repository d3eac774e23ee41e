#include "core/client-protocol/internal/proxy_ask.h"

#include <mutex>
#include <utility>

#include "core/runtime/oneshot.h"

namespace tavrin::client_protocol::internal {
namespace {

using Entries = std::vector<ProxyEntry>;

// The sending end of one ask, shared with the port's answer callback. The
// first answer takes the sender under the lock; a second answer, or one from
// another thread at the same time, finds it gone.
struct AnswerSlot {
  std::mutex mutex;
  std::optional<runtime::OneshotSender<Entries>> sender;

  void answer(Entries entries) {
    std::optional<runtime::OneshotSender<Entries>> taken;
    {
      std::lock_guard lock(mutex);
      taken = std::exchange(sender, std::nullopt);
    }
    // A receiver that went away (the ask timed out) drops the value.
    if (taken) (void)std::move(*taken).send(std::move(entries));
  }
};

runtime::Async<Entries> receive_answer(runtime::OneshotReceiver<Entries> receiver) {
  auto answered = co_await receiver.recv();
  co_return answered ? std::move(*answered) : Entries{};
}

}  // namespace

runtime::Async<std::optional<Entries>> ask_proxy_port(std::shared_ptr<ProxyPort> port, std::string url,
                                                      std::shared_ptr<runtime::StopCondition> bound) {
  auto [sender, receiver] = runtime::oneshot<Entries>();
  auto slot = std::make_shared<AnswerSlot>();
  slot->sender.emplace(std::move(sender));
  // The port may answer inside this call, on this thread.
  port->proxy_for(std::move(url), [slot](Entries entries) { slot->answer(std::move(entries)); });
  auto work = receive_answer(std::move(receiver));
  co_return co_await runtime::race_stop(std::move(bound), std::move(work));
}

}  // namespace tavrin::client_protocol::internal
