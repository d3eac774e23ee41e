#pragma once

// The desktop's one session with the running core. It launches the core,
// sends every message the program writes (told, asked, reported), takes the
// core's batches when the core wakes the drawing thread, and applies each
// batch's messages in a fixed order when the outermost entry returns:
// messages told while a batch is dispatched are kept and sent after it, and
// the batches they bring join the end of the queue.
//
// It reaches the core only through `ICoreStarter` and `ICoreChannel`; the
// windows side is the `DrawingPart`. Render messages stand screen instances,
// each with its render mirror and its reports.
//
// Owner: the drawing thread; single-threaded, no locks. Re-entrancy is
// handled by two flags: applying received items, and dispatching a batch.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/Boundary/library_core.h"
#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/screen_reports.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/RenderTree/render_mirror.h"
#include "desktop/RenderWire/window_change.h"
#include "desktop/WireBytes/desktop_fault.h"

namespace tavrin::desktop::session {

namespace dw = drawing_wire;
using render_tree::MirrorFault;
using render_tree::MirrorOutcome;
using render_tree::RenderMirror;

class CoreSession;
class ScreenInstanceReports;

// Bytes the core sent that the desktop's readers refused: they end the
// process through the entry that met them.
class SessionWireFault : public DesktopFault {
 public:
  explicit SessionWireFault(const std::string& what) : DesktopFault(what) {}
};

// What draws one standing screen instance. Disposed by destruction.
class IInstanceSurface {
 public:
  virtual ~IInstanceSurface() = default;
  virtual void apply(const MirrorOutcome& outcome) = 0;
  virtual void batch_applied() {}
};

// The windows side of the session: the app windows.
class DrawingPart {
 public:
  virtual ~DrawingPart() = default;
  // The surface that draws the instance, or none when its window is not open
  // (the instance then stands with its mirror updated and nothing drawing it).
  virtual std::unique_ptr<IInstanceSurface> stand(dw::WindowId window, dw::ScreenInstanceNumber instance,
                                                  RenderMirror& mirror, ScreenInstanceReports& reports) = 0;
  virtual void apply_window_change(dw::WindowId window, const render_wire::WindowChange& change) = 0;
  virtual void bring_main_window_forward() = 0;
  virtual void account_ended() = 0;
  // The messages the app windows answer: alerts, appearance, icon, text
  // shares, app-lock covers, issue media picks, capture mounts, chat files.
  virtual void received(const dw::ToDrawing& message) = 0;
};

// The faults the session's faces raise for messages that name what the
// drawing part does not hold.
namespace session_fault {
struct ChatFeedNotHeld { std::uint64_t kind = 0, feed = 0; };
struct ProtectedWindowNotTold { std::uint64_t kind = 0, number = 0; };
struct ProtectedWindowsNotHandedIn { std::uint64_t kind = 0; };
struct ProtectedPanelNotTold { std::uint64_t kind = 0, number = 0; };
struct ProtectedPanelsNotHandedIn { std::uint64_t kind = 0; };
struct WebViewRunNotHeld { std::uint64_t kind = 0, run = 0; };
struct AgentPagePicturesNotStood { std::uint64_t pictures = 0; };
struct UpdaterNotReceived {};
struct ChatPhotoDragNotBegun { std::uint64_t drag = 0; };
}  // namespace session_fault
using CoreSessionFault =
    std::variant<session_fault::ChatFeedNotHeld, session_fault::ProtectedWindowNotTold,
                 session_fault::ProtectedWindowsNotHandedIn, session_fault::ProtectedPanelNotTold,
                 session_fault::ProtectedPanelsNotHandedIn, session_fault::WebViewRunNotHeld,
                 session_fault::AgentPagePicturesNotStood, session_fault::UpdaterNotReceived,
                 session_fault::ChatPhotoDragNotBegun>;
std::string description(const CoreSessionFault& fault);

class CoreSessionException : public DesktopFault {
 public:
  explicit CoreSessionException(const CoreSessionFault& fault) : DesktopFault(description(fault)) {}
};

// The face through which the views of one drawn surface speak with the core.
// Silent once its surface ended, except for released pictures.
class ScreenInstanceReports {
 public:
  ScreenInstanceReports(CoreSession& session, dw::ScreenTarget target) : session_(session), target_(target) {}

  const dw::ScreenTarget& target() const { return target_; }
  bool ended() const { return *ended_; }
  void end() { *ended_ = true; }

  void dispatch(const dw::RenderEvent& event);
  void set_region(double width, double height);
  void text_edited(dw::RenderNodeNumber node, std::string_view text, std::uint32_t caret,
                   std::function<void(std::optional<std::uint32_t>)> assigned);
  bool link_pressed(dw::RenderNodeNumber node, std::string_view address, std::string_view text);
  std::optional<dw::ClockText> clock_text(const dw::ClockFormat& format);
  void picture_released(dw::PictureHold hold);
  // TODO: gestures, steps, scroll measures, pictures asked, agent page
  // presses and pictures, and the artifact, widget and live view openings
  // come with the faces that draw them.

 private:
  CoreSession& session_;
  dw::ScreenTarget target_;
  // Shared with the works that run after an answer: the instance may be gone
  // by then.
  std::shared_ptr<bool> ended_ = std::make_shared<bool>(false);
};

struct StandingInstance {
  std::unique_ptr<ScreenInstanceReports> reports;
  std::unique_ptr<RenderMirror> mirror;
  // None when the window is not open; none too once ended.
  std::unique_ptr<IInstanceSurface> surface;
  bool ended = false;
  void end();
};

// The figure face: the change callbacks of standing figures.
class VeskCalls {
 public:
  void on_changed(std::uint64_t figure, std::function<void()> changed);
  void forget(std::uint64_t figure) { changed_.erase(figure); }
  void on_compositor_behind(std::function<void()> behind) { behind_ = std::move(behind); }
  void changed(std::uint64_t figure) const;
  void compositor_behind() const;

 private:
  std::unordered_map<std::uint64_t, std::function<void()>> changed_;
  std::function<void()> behind_;
};

// The running version of the core: a pure question, asked again each time.
std::optional<std::string> ask_running_version(boundary::ICoreStarter& questions);

class CoreSession {
 public:
  using Work = std::function<void()>;
  // Turns a work into the callback run for each wake of the core.
  using WakeEntry = std::function<std::function<void()>(Work)>;
  using Deferrer = std::function<void(Work)>;

  struct Started {
    std::unique_ptr<CoreSession> session;
    std::optional<std::pair<double, double>> content_size;
    dw::Ticks duration{};
  };
  struct NoLibrary {
    std::string path;
  };
  struct Refused {
    std::unique_ptr<CoreSession> session;
    dw::StartRefusal refusal;
  };
  using Start = std::variant<Started, NoLibrary, Refused>;

  struct Launch {
    dw::LaunchPurpose purpose = dw::LaunchPurpose::PresentsScreen;
    dw::AppActivity activity = dw::AppActivity::Inactive;
    std::optional<dw::CaptureRequest> capture;
    std::optional<std::string> engine_version;
    std::optional<dw::TextTypeface> typeface;
  };

  static Start start(boundary::ICoreStarter& core, const Launch& launch, DrawingPart& drawing_part,
                     const WakeEntry& wake_entry, Deferrer at_the_entrys_return,
                     const Deferrer& at_every_entrys_return);

  CoreSession(const CoreSession&) = delete;
  CoreSession& operator=(const CoreSession&) = delete;
  ~CoreSession();

  dw::ToCoreWriter& writer() { return writer_; }

  void tell(std::span<const std::uint8_t> message);
  void tell(const dw::ToldMessage& message) { tell(message.bytes); }

  template <class T>
  T ask(const dw::AskedMessage<T>& message) {
    auto [answer, messages] = send_asked(message.bytes, message.answer);
    receive({std::move(messages), nullptr});
    return std::move(answer);
  }
  template <class T>
  void ask_then(const dw::AskedMessage<T>& message, std::function<void(T)> then) {
    if (!then) throw std::invalid_argument("then");
    auto [got, messages] = send_asked(message.bytes, message.answer);
    receive({std::move(messages), [then = std::move(then), answer = std::move(got)]() mutable {
               then(std::move(answer));
             }});
  }
  template <class T>
  void report(const dw::AskedMessage<T>& message, std::function<void(T)> then) {
    if (!then) throw std::invalid_argument("then");
    if (!applying_batch_) {
      then(ask(message));
      return;
    }
    kept_.push_back([this, bytes = copied(message.bytes), form = message.answer, then = std::move(then)] {
      auto [answer, messages] = send_asked(bytes, form);
      receive({std::move(messages), nullptr});
      then(std::move(answer));
    });
  }

  void bring_app_forward();
  VeskCalls& vesk() { return vesk_; }

  // Drawing faults told to the core.
  void not_applied(dw::WindowId window, std::string_view reason);
  void region_reported(const dw::ScreenTarget& target, const dw::RegionReport& report);
  static std::string named(const dw::ScreenTarget& target);

  bool disposed() const { return disposed_; }
  void dispose();

 private:
  struct Received {
    std::vector<dw::ToDrawing> messages;
    Work applied;
  };

  CoreSession(DrawingPart& drawing_part, Deferrer at_the_entrys_return);
  static std::vector<std::uint8_t> copied(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
  }
  boundary::ICoreChannel& channel_behind_the_readings();

  template <class T>
  std::pair<T, std::vector<dw::ToDrawing>> send_asked(std::span<const std::uint8_t> bytes,
                                                      const dw::AnswerForm<T>& form) {
    if (form.read == nullptr) throw std::logic_error("a message no writer wrote has no answer");
    std::optional<dw::AskedBatch<T>> got;
    channel_behind_the_readings().send(bytes, [&](boundary::BatchBytes batch) {
      auto decoded = dw::DrawingWireDecoder::asked(batch, form);
      if (!decoded) throw SessionWireFault(dw::to_string(decoded.error()));
      got = std::move(*decoded);
    });
    return {std::move(got->answer), std::move(got->messages)};
  }

  void send_told(std::span<const std::uint8_t> bytes);
  void on_woken();
  void receive(Received item);
  void apply_received();
  void apply_batch(std::vector<dw::ToDrawing>& messages);
  void dispatch(const dw::ToDrawing& message);
  void render(const dw::to_drawing::Render& message);
  void window_changed(const dw::to_drawing::WindowChange& message);
  void gone(const dw::to_drawing::InstanceGone& message);
  StandingInstance& standing(dw::WindowId window, dw::ScreenInstanceNumber instance);
  void stands_after_fault(StandingInstance& instance, dw::ScreenInstanceNumber number, std::string_view text);
  void face_not_built(std::string_view family);
  void tell_batch_applied();

  dw::ToCoreWriter writer_;
  DrawingPart& drawing_part_;
  Deferrer at_the_entrys_return_;
  std::deque<Received> received_;
  std::deque<Work> kept_;
  std::unordered_map<std::uint64_t, std::unique_ptr<StandingInstance>> standing_;
  std::vector<StandingInstance*> standing_order_;
  std::unique_ptr<boundary::ICoreChannel> channel_;
  VeskCalls vesk_;
  bool applying_received_ = false;
  bool applying_batch_ = false;
  bool disposed_ = false;
};

}  // namespace tavrin::desktop::session
