#include "core/app-binding/app_core/screen_data_bridge.h"

#include "core/client-protocol/deadline_stop.h"
#include "core/runtime/clock.h"
#include "core/runtime/race.h"

namespace tavrin::app_core {

namespace {

// One change waiter on its way to the UI thread. Whether its job runs or is
// dropped unrun (the core stopped first), the waiter leaves the table when
// the request goes, so a request nobody took closes its cell: "not taken".
class ChangeRequest {
 public:
  ChangeRequest(std::shared_ptr<app_binding::ScreenDataWaits<bool>> table, std::uint64_t number)
      : table_(std::move(table)), number_(number) {}
  ChangeRequest(const ChangeRequest&) = delete;
  ChangeRequest& operator=(const ChangeRequest&) = delete;
  ~ChangeRequest() { (void)table_->remove(number_); }

  [[nodiscard]] bool waiting() const { return table_->contains(number_); }
  void answer_committed() {
    if (auto sender = table_->remove(number_)) (void)std::move(*sender).send(true);
  }

 private:
  std::shared_ptr<app_binding::ScreenDataWaits<bool>> table_;
  std::uint64_t number_;
};

std::string joined_kinds(const std::vector<std::string>& kinds) {
  std::string text;
  for (const auto& kind : kinds) {
    if (!text.empty()) text += ',';
    text += kind;
  }
  return text;
}

}  // namespace

ScreenDataBridge::ScreenDataBridge(std::shared_ptr<app_binding::DrawingThreadPort> drawing_thread,
                                   std::shared_ptr<app_binding::KernelLink> link,
                                   std::shared_ptr<app_binding::ScreenDataWaits<bool>> changes,
                                   std::shared_ptr<runtime::Clock> clock, std::shared_ptr<CoreLogPort> log)
    : drawing_thread_(std::move(drawing_thread)),
      link_(std::move(link)),
      changes_(std::move(changes)),
      clock_(std::move(clock)),
      log_(std::move(log)) {}

runtime::Async<void> ScreenDataBridge::keys_changed_here(std::vector<std::string> keys) {
  const auto deadline = clock_->deadline_after(kScreenDataChangeLimit);
  const std::string kinds = joined_kinds(keys);
  auto waiter = changes_->add();
  auto request = std::make_unique<ChangeRequest>(changes_, waiter.number);
  drawing_thread_->post(app_binding::UiThreadJobSlot::filled(
      [request = std::move(request), link = link_, keys = std::move(keys)]() mutable {
        if (!request->waiting()) return;
        const auto kernel = link->open_kernel();
        // TODO: the running program answers the waiter itself once it has
        // committed the change, when its screen-data sources acknowledge
        // changes; until then a change it took is answered as committed here,
        // right after the program applied the input on this thread.
        if (kernel && kernel->screen_sources_changed(std::move(keys))) request->answer_committed();
      }));
  auto answer = co_await runtime::race_stop(std::make_shared<client_protocol::DeadlineStop>(clock_, deadline),
                                            waiter.receiver.recv());
  (void)changes_->remove(waiter.number);
  const char* end = !answer ? "limit_passed" : (*answer && **answer) ? "committed" : "not_taken";
  log_->write_line("screen_data change kinds=" + kinds + " end=" + end);
}

void ScreenDataBridge::keys_changed_by_push(std::vector<std::string> keys,
                                            client_protocol::client_runtime::StreamTicket ticket) {
  // The ticket (the stream's budget share) is held until the program has
  // been told.
  auto held = std::make_shared<client_protocol::client_runtime::StreamTicket>(std::move(ticket));
  drawing_thread_->post(
      app_binding::UiThreadJobSlot::filled([link = link_, keys = std::move(keys), held = std::move(held)]() mutable {
        if (const auto kernel = link->open_kernel()) (void)kernel->screen_sources_changed(std::move(keys));
      }));
}

void ScreenDataBridge::all_changed() {
  drawing_thread_->post(app_binding::UiThreadJobSlot::filled([link = link_] {
    if (const auto kernel = link->open_kernel()) (void)kernel->refresh_screen_data();
  }));
}

}  // namespace tavrin::app_core
