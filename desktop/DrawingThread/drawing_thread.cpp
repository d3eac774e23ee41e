#include "desktop/DrawingThread/drawing_thread.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "desktop/DrawingThread/process_ending.h"

namespace tavrin::desktop {
namespace {

struct EntryState {
  std::int32_t depth = 0;
  // Made on first use; taken away by a tap that waits for its commit.
  std::unique_ptr<std::deque<DrawingThread::Work>> deferred;
  std::vector<DrawingThread::Work> standing;
};

EntryState& entry_state() {
  thread_local EntryState state;
  return state;
}

std::string place_of(std::string_view entry, std::string_view detail) {
  std::string place(entry);
  if (!detail.empty()) {
    place += ", ";
    place += detail;
  }
  return place;
}

void run_standing(EntryState& state) {
  // Read the count again after each one: a standing work may register more.
  for (std::size_t i = 0; i < state.standing.size(); ++i) {
    DrawingThread::Work work = state.standing[i];
    work();
  }
}

void drain(EntryState& state) {
  for (;;) {
    run_standing(state);
    if (!state.deferred || state.deferred->empty()) return;
    while (state.deferred && !state.deferred->empty()) {
      DrawingThread::Work work = std::move(state.deferred->front());
      state.deferred->pop_front();
      work();
    }
  }
}

// Runs `body` as an entry: the depth is raised around it, a fault ends the
// process with the entry's place.
void enter(std::string_view entry, std::string_view detail, const std::function<void(EntryState&)>& body) {
  EntryState& state = entry_state();
  if (state.depth == std::numeric_limits<std::int32_t>::max()) {
    ProcessEnding::on_fault(place_of(entry, detail),
                            std::make_exception_ptr(std::overflow_error("the entry depth overflowed")));
  }
  ++state.depth;
  try {
    body(state);
  } catch (...) {
    --state.depth;
    ProcessEnding::on_fault(place_of(entry, detail), std::current_exception());
  }
  --state.depth;
}

struct Posted {
  const char* entry_name;
  DrawingThread::Work work;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<Posted*>(data);
  DrawingThread::run(posted->entry_name, posted->work);
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<Posted*>(data); }

}  // namespace

DrawingTimer::~DrawingTimer() {
  if (source_ != nullptr) {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
}

void DrawingTimer::end() {
  if (ended_) return;
  ended_ = true;
  if (source_ != nullptr) {
    g_source_destroy(source_);
    g_source_unref(source_);
    source_ = nullptr;
  }
  // May drop the last owner: touch nothing of this timer afterwards.
  thread_.live_timers_.erase(this);
}

gboolean DrawingTimer::ticked(gpointer self) {
  auto* timer = static_cast<DrawingTimer*>(self);
  DrawingThread::run("work a timer of the drawing thread ran", [timer] {
    auto found = timer->thread_.live_timers_.find(timer);
    if (found == timer->thread_.live_timers_.end()) return;
    const std::shared_ptr<DrawingTimer> keep = found->second;
    const DrawingThread::Work work = std::move(keep->work_);
    keep->end();
    work();
  });
  return G_SOURCE_REMOVE;
}

DrawingThread::DrawingThread(GMainContext* context)
    : context_(g_main_context_ref(context)), open_(std::make_shared<std::atomic<bool>>(true)) {}

DrawingThread::~DrawingThread() {
  shut();
  while (!live_timers_.empty()) live_timers_.begin()->second->end();
  g_main_context_unref(context_);
}

std::unique_ptr<DrawingThread> DrawingThread::of_calling_thread(GMainContext* context) {
  if (context == nullptr) context = g_main_context_default();
  if (!g_main_context_acquire(context)) {
    throw std::logic_error("The calling thread has no dispatcher queue: it runs no message loop of the UI framework.");
  }
  g_main_context_release(context);
  return std::unique_ptr<DrawingThread>(new DrawingThread(context));
}

bool DrawingThread::post_at(int priority, const char* entry_name, Work work) {
  if (!work) throw std::invalid_argument("work");
  if (!open_->load()) return false;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  g_source_set_callback(source, run_posted, new Posted{entry_name, std::move(work)}, free_posted);
  g_source_set_name(source, entry_name);
  g_source_attach(source, context_);
  g_source_unref(source);
  return true;
}

bool DrawingThread::post(Work work) {
  return post_at(kPostPriority, "work posted to the drawing thread", std::move(work));
}
bool DrawingThread::post_ahead(Work work) {
  return post_at(kAheadPriority, "work posted ahead on the drawing thread", std::move(work));
}
bool DrawingThread::post_when_idle(Work work) {
  return post_at(kIdlePriority, "idle work posted to the drawing thread", std::move(work));
}

std::shared_ptr<DrawingTimer> DrawingThread::after(std::chrono::milliseconds delay, Work work) {
  if (delay.count() < 0) throw std::out_of_range("delay");
  if (!work) throw std::invalid_argument("work");
  auto timer = std::shared_ptr<DrawingTimer>(new DrawingTimer(*this, std::move(work)));
  const auto interval = static_cast<guint>(std::min<std::chrono::milliseconds::rep>(
      delay.count(), std::numeric_limits<guint>::max()));
  timer->source_ = g_timeout_source_new(interval);
  g_source_set_priority(timer->source_, kPostPriority);
  g_source_set_callback(timer->source_, &DrawingTimer::ticked, timer.get(), nullptr);
  live_timers_.emplace(timer.get(), timer);
  g_source_attach(timer->source_, context_);
  return timer;
}

void DrawingThread::at_the_entrys_return(Work work) {
  if (!work) throw std::invalid_argument("work");
  EntryState& state = entry_state();
  if (state.depth == 0) {
    post_ahead(std::move(work));
    return;
  }
  if (!state.deferred) state.deferred = std::make_unique<std::deque<Work>>();
  state.deferred->push_back(std::move(work));
}

void DrawingThread::at_every_entrys_return(Work work) {
  if (!work) throw std::invalid_argument("work");
  entry_state().standing.push_back(std::move(work));
}

void DrawingThread::run(std::string_view entry, std::string_view detail, const Work& work) {
  if (!work) throw std::invalid_argument("work");
  enter(entry, detail, [&](EntryState& state) {
    work();
    if (state.depth == 1) drain(state);
  });
}

std::function<void()> DrawingThread::entry(std::string name, Work work) {
  if (!work) throw std::invalid_argument("work");
  return [name = std::move(name), work = std::move(work)] { run(name, work); };
}

void DrawingThread::run_a_tap(std::string_view entry, const std::function<void(Work)>& commit, const Work& work) {
  if (!commit) throw std::invalid_argument("compositor");
  if (!work) throw std::invalid_argument("work");
  enter(entry, {}, [&](EntryState& state) {
    work();
    if (state.depth == 1) run_standing(state);
    if (state.depth == 1 && state.deferred && !state.deferred->empty()) {
      std::shared_ptr<std::deque<Work>> detached(state.deferred.release());
      commit([detached] {
        run("the compositor answered the commit a person's tap asked for", [detached] {
          while (!detached->empty()) {
            Work next = std::move(detached->front());
            detached->pop_front();
            next();
          }
        });
      });
    }
    if (state.depth == 1) drain(state);
  });
}

void DrawingThread::shut() { open_->store(false); }

std::int32_t DrawingThread::depth() { return entry_state().depth; }

}  // namespace tavrin::desktop
