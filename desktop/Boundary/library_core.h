#pragma once

// The two small faces the core session is written against, and their form
// over the real library. `LibraryCore` starts the core through
// `CoreBoundary`, registers the two works that run when the process ends on
// a fault (hand the fault record to the core, then wait for its log) and
// hands back the channel. Pure questions need no session.
//
// Owner: the drawing thread, except `ask`, which any thread may call.

#include <glib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/Boundary/core_boundary.h"

namespace tavrin::desktop::boundary {

class ICoreChannel {
 public:
  virtual ~ICoreChannel() = default;
  virtual void send(BatchBytes message, const CoreBoundary::BatchDecoder& reader) = 0;
  virtual void take(const CoreBoundary::BatchDecoder& reader) = 0;
  // Stops the core; every later send or take is refused.
  virtual void dispose() = 0;
};

class ICoreStarter {
 public:
  virtual ~ICoreStarter() = default;
  // The library file's full path when it is missing (the start then refuses
  // with a text, not a fault).
  virtual std::optional<std::string> missing_library() = 0;
  virtual std::unique_ptr<ICoreChannel> start(const CoreBoundary::LaunchWriter& launch,
                                              const CoreBoundary::StartDecoder& started,
                                              std::function<void()> woken) = 0;
  // A pure question: answered at once, with or without a running session.
  virtual void ask(BatchBytes question, const CoreBoundary::BatchDecoder& reader) = 0;
};

class LibraryCore final : public ICoreStarter {
 public:
  // Wakes are watched on `context`, the drawing thread's.
  explicit LibraryCore(GMainContext* context) : context_(context) {}
  std::optional<std::string> missing_library() override;
  std::unique_ptr<ICoreChannel> start(const CoreBoundary::LaunchWriter& launch,
                                      const CoreBoundary::StartDecoder& started,
                                      std::function<void()> woken) override;
  void ask(BatchBytes question, const CoreBoundary::BatchDecoder& reader) override;

 private:
  GMainContext* context_;
};

// `tavrin_send` with a null handle, from any thread. A question asked inside
// another of the same thread (from its decoder) is refused with
// `InsideACall` named "Ask".
struct PureQuestion {
  static void ask(BatchBytes question, const CoreBoundary::BatchDecoder& decoder);
};

}  // namespace tavrin::desktop::boundary
