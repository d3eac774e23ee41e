#pragma once

// One Asio I/O context run by one named thread of its own. The HTTP
// transport drives libcurl on it, so the transport depends on no caller's
// runtime: tasks of any runtime hand work to the loop and receive their
// answers through the runtime kit's channels, and a runtime may end before or
// after the transport.
//
// The loop ends when its last holder drops it: the context stops, handlers
// still queued are dropped without running, and the thread is joined (or, when
// the last holder was a handler on the loop's own thread, left to end by
// itself right after that handler).
//
// Any thread.

#include <memory>
#include <string>
#include <thread>

#include "core/base/expected.h"

namespace boost::asio {
class io_context;
}

namespace tavrin::client_protocol::internal {

class IoLoop {
 public:
  // Starts the thread under `thread_name`; fails with "thread_start_failed".
  [[nodiscard]] static Expected<std::shared_ptr<IoLoop>> start(std::string thread_name);
  ~IoLoop();
  IoLoop(const IoLoop&) = delete;
  IoLoop& operator=(const IoLoop&) = delete;

  [[nodiscard]] boost::asio::io_context& io() const;
  // Whether the calling thread is the loop's own.
  [[nodiscard]] bool on_loop_thread() const;

  struct Shared;

 private:
  explicit IoLoop(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace tavrin::client_protocol::internal
