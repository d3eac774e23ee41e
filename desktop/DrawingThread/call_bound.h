#pragma once

// A watchdog over one call: when the call has not returned within its bound,
// the process ends through `ProcessEnding` with the bound's record text, from
// the watch's own thread. A watch disposed in time never ends anything.
//
// Owner: the thread that makes the call; the watch thread only waits.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tavrin::desktop {

class CallBound {
 public:
  class Watch {
   public:
    Watch(std::chrono::milliseconds bound, std::string record);
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() { dispose(); }

    // The call returned: the bound no longer ends the process. When the bound
    // passed first, the process is ending and the caller never continues.
    void dispose();

   private:
    enum State : int { kArmed = 0, kPassed = 1, kDisposed = 2 };
    std::string record_;
    std::atomic<int> state_{kArmed};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    std::thread timer_;
  };

  static std::unique_ptr<Watch> arm(std::chrono::milliseconds bound, std::string record) {
    return std::make_unique<Watch>(bound, std::move(record));
  }
};

}  // namespace tavrin::desktop
