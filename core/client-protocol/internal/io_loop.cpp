#include "core/client-protocol/internal/io_loop.h"

#include <optional>
#include <system_error>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "core/base/thread_name.h"

namespace tavrin::client_protocol::internal {

namespace asio = boost::asio;

// The context lives as long as its last user: the loop object or the thread
// that runs it, whichever ends later.
struct IoLoop::Shared {
  asio::io_context io{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{
      asio::make_work_guard(io)};
};

Expected<std::shared_ptr<IoLoop>> IoLoop::start(std::string thread_name) {
  auto shared = std::make_shared<Shared>();
  std::shared_ptr<IoLoop> loop(new IoLoop(shared));
  try {
    loop->thread_ = std::thread([shared, name = std::move(thread_name)] {
      base::set_current_thread_name(name);
      shared->io.run();
    });
  } catch (const std::system_error& e) {
    return fail("thread_start_failed", std::string("the I/O thread could not start: ") + e.what());
  }
  return loop;
}

IoLoop::~IoLoop() {
  shared_->work.reset();
  shared_->io.stop();
  if (!thread_.joinable()) return;
  if (std::this_thread::get_id() == thread_.get_id()) {
    // Dropped by a handler of the loop itself: the run ends right after it,
    // and the thread's own reference keeps the context until then.
    thread_.detach();
  } else {
    thread_.join();
  }
}

asio::io_context& IoLoop::io() const { return shared_->io; }

bool IoLoop::on_loop_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

}  // namespace tavrin::client_protocol::internal
