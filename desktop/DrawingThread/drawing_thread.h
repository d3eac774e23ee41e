#pragma once

// The desktop's handle to its UI thread: the thread that runs the GLib main
// context GTK draws on, and the only thread that calls the core.
//
// Work is posted to it at three priorities and after a delay; every callback
// GLib, GTK or the OS makes into the program runs inside a named entry. An
// entry counts its nesting on the calling thread; when the outermost entry
// returns, the thread's standing works and the works deferred to that return
// run; an exception that escapes an entry ends the process through
// `ProcessEnding` with the entry's name as the place.
//
// Owner: the UI thread. `post`, `post_ahead` and `post_when_idle` may be
// called from any thread; everything else runs on the thread it concerns.
// Entry state (depth, deferred works, standing works) belongs to each thread.

#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <string>
#include <string_view>

namespace tavrin::desktop {

class DrawingThread;

// A one-shot timer of the drawing thread. Ending is idempotent.
class DrawingTimer {
 public:
  DrawingTimer(const DrawingTimer&) = delete;
  DrawingTimer& operator=(const DrawingTimer&) = delete;
  ~DrawingTimer();

  void end();
  bool ended() const { return ended_; }

 private:
  friend class DrawingThread;
  DrawingTimer(DrawingThread& thread, std::function<void()> work) : thread_(thread), work_(std::move(work)) {}
  static gboolean ticked(gpointer self);

  DrawingThread& thread_;
  std::function<void()> work_;
  GSource* source_ = nullptr;
  bool ended_ = false;
};

class DrawingThread {
 public:
  using Work = std::function<void()>;

  // GLib source priorities of the three post lanes. Ahead runs before input
  // and redraw; idle work runs after GTK's resize (110) and redraw (120).
  static constexpr int kAheadPriority = -10;
  static constexpr int kPostPriority = G_PRIORITY_DEFAULT;
  static constexpr int kIdlePriority = G_PRIORITY_DEFAULT_IDLE;

  // The drawing thread of the calling thread, which runs `context` (the
  // thread's default context when none is given). Throws `std::logic_error`
  // when another thread owns the context.
  static std::unique_ptr<DrawingThread> of_calling_thread(GMainContext* context = nullptr);

  DrawingThread(const DrawingThread&) = delete;
  DrawingThread& operator=(const DrawingThread&) = delete;
  ~DrawingThread();

  // Whether the context took the work; false once the thread was shut.
  bool post(Work work);
  bool post_ahead(Work work);
  bool post_when_idle(Work work);

  // Runs the work once after the delay, unless the timer is ended first. A
  // negative delay is refused with `std::out_of_range` ("delay").
  std::shared_ptr<DrawingTimer> after(std::chrono::milliseconds delay, Work work);

  // Inside an entry: runs the work at the outermost entry's return, after the
  // standing works. Outside any entry: posts it ahead.
  void at_the_entrys_return(Work work);
  // Runs the work at every return of an outermost entry of the calling thread.
  static void at_every_entrys_return(Work work);

  static void run(std::string_view entry, const Work& work) { run(entry, {}, work); }
  static void run(std::string_view entry, std::string_view detail, const Work& work);
  template <class R>
  static R run_for(std::string_view entry, std::string_view detail, const std::function<R()>& work) {
    R result{};
    run(entry, detail, [&] { result = work(); });
    return result;
  }
  // A callback that runs the work inside an entry of that name each time.
  static std::function<void()> entry(std::string name, Work work);

  // A person's tap: the work runs inside the entry; the works it deferred to
  // the entry's return run only after `commit` answered (the window's frame
  // with the tap's visible answer was painted). `commit` is handed the work
  // to run when it answers.
  static void run_a_tap(std::string_view entry, const std::function<void(Work)>& commit, const Work& work);

  // Later posts answer false.
  void shut();

  GMainContext* context() const { return context_; }
  // The calling thread's entry depth.
  static std::int32_t depth();

 private:
  friend class DrawingTimer;
  explicit DrawingThread(GMainContext* context);
  bool post_at(int priority, const char* entry_name, Work work);

  GMainContext* context_;
  std::shared_ptr<std::atomic<bool>> open_;
  std::unordered_map<DrawingTimer*, std::shared_ptr<DrawingTimer>> live_timers_;
};

}  // namespace tavrin::desktop
