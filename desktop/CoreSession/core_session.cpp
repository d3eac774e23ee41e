#include "desktop/CoreSession/core_session.h"

#include <stdexcept>

#include "desktop/RenderWire/render_decoders.h"
#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::session {
namespace {

std::string joined_faults(const std::vector<MirrorFault>& faults) {
  std::string text;
  for (std::size_t i = 0; i < faults.size(); ++i) {
    if (i > 0) text += "; ";
    text += render_tree::to_string(faults[i]);
  }
  return text;
}

}  // namespace

std::string description(const CoreSessionFault& fault) {
  using std::to_string;
  namespace f = session_fault;
  return std::visit(
      Overloaded{
          [](const f::ChatFeedNotHeld& x) {
            return "a message of kind " + to_string(x.kind) + " names the chat feed " + to_string(x.feed) +
                   ", which the drawing part does not hold";
          },
          [](const f::ProtectedWindowNotTold& x) {
            return "a message of kind " + to_string(x.kind) + " names the protected window " +
                   to_string(x.number) + " out of its turn";
          },
          [](const f::ProtectedWindowsNotHandedIn& x) {
            return "a message of kind " + to_string(x.kind) +
                   " arrived, and the drawing part stands no protected windows";
          },
          [](const f::ProtectedPanelNotTold& x) {
            return "a message of kind " + to_string(x.kind) + " names the protected panel " + to_string(x.number) +
                   " out of its turn";
          },
          [](const f::ProtectedPanelsNotHandedIn& x) {
            return "a message of kind " + to_string(x.kind) +
                   " arrived, and the drawing part stands no protected panels";
          },
          [](const f::WebViewRunNotHeld& x) {
            return "a message of kind " + to_string(x.kind) + " names the web view run " + to_string(x.run) +
                   ", which the drawing part does not hold";
          },
          [](const f::AgentPagePicturesNotStood& x) {
            return "an answer about a page's picture names the pictures " + to_string(x.pictures) +
                   ", which the drawing part never stood";
          },
          [](const f::UpdaterNotReceived&) {
            return std::string(
                "a telling of the app's updater arrived, and the drawing part stands no receiver of them");
          },
          [](const f::ChatPhotoDragNotBegun& x) {
            return "a telling names the chat photo drag " + to_string(x.drag) + ", which no answer began";
          },
      },
      fault);
}

// ---------------------------------------------------------------------------
// Screen instance reports

void ScreenInstanceReports::dispatch(const dw::RenderEvent& event) {
  if (*ended_) return;
  dw::ScreenReports reports(session_.writer());
  session_.tell(reports.dispatch(target_, event));
}

void ScreenInstanceReports::set_region(double width, double height) {
  if (*ended_) return;
  dw::ScreenReports reports(session_.writer());
  session_.report<dw::RegionReport>(
      reports.set_region(target_, width, height),
      [&session = session_, target = target_](dw::RegionReport report) { session.region_reported(target, report); });
}

void ScreenInstanceReports::text_edited(dw::RenderNodeNumber node, std::string_view text, std::uint32_t caret,
                                        std::function<void(std::optional<std::uint32_t>)> assigned) {
  if (!assigned) throw std::invalid_argument("assigned");
  if (*ended_) return;
  dw::ScreenReports reports(session_.writer());
  session_.ask_then<std::optional<std::uint32_t>>(
      reports.text_edited(target_, node, text, caret),
      [ended = ended_, assigned = std::move(assigned)](std::optional<std::uint32_t> answer) {
        if (!*ended) assigned(answer);
      });
}

bool ScreenInstanceReports::link_pressed(dw::RenderNodeNumber node, std::string_view address, std::string_view text) {
  if (*ended_) return false;
  dw::ScreenReports reports(session_.writer());
  return session_.ask(reports.open_link(target_, node, address, text));
}

std::optional<dw::ClockText> ScreenInstanceReports::clock_text(const dw::ClockFormat& format) {
  if (*ended_) return std::nullopt;
  dw::ScreenReports reports(session_.writer());
  return session_.ask(reports.clock_text(target_, format));
}

void ScreenInstanceReports::picture_released(dw::PictureHold hold) {
  // Told also after the end: the core frees what the picture held.
  dw::ScreenReports reports(session_.writer());
  session_.tell(reports.picture_released(hold));
}

void StandingInstance::end() {
  if (reports) reports->end();
  ended = true;
  surface.reset();
}

std::optional<std::string> ask_running_version(boundary::ICoreStarter& questions) {
  dw::ToCoreWriter writer;
  const auto question = writer.running_version();
  std::optional<std::string> version;
  questions.ask(question.bytes, [&](boundary::BatchBytes batch) {
    auto answer = dw::DrawingWireDecoder::pure_answer(batch, question.answer);
    if (!answer) throw SessionWireFault(dw::to_string(answer.error()));
    version = std::move(*answer);
  });
  return version;
}

// ---------------------------------------------------------------------------
// Figures

void VeskCalls::on_changed(std::uint64_t figure, std::function<void()> changed) {
  changed_[figure] = std::move(changed);
}

void VeskCalls::changed(std::uint64_t figure) const {
  const auto found = changed_.find(figure);
  if (found != changed_.end() && found->second) found->second();
}

void VeskCalls::compositor_behind() const {
  if (behind_) behind_();
}

// ---------------------------------------------------------------------------
// The session

CoreSession::CoreSession(DrawingPart& drawing_part, Deferrer at_the_entrys_return)
    : drawing_part_(drawing_part), at_the_entrys_return_(std::move(at_the_entrys_return)) {}

CoreSession::~CoreSession() = default;

CoreSession::Start CoreSession::start(boundary::ICoreStarter& core, const Launch& launch, DrawingPart& drawing_part,
                                      const WakeEntry& wake_entry, Deferrer at_the_entrys_return,
                                      const Deferrer& at_every_entrys_return) {
  if (!wake_entry) throw std::invalid_argument("wakeEntry");
  if (!at_the_entrys_return) throw std::invalid_argument("whenTheSenderReturned");
  if (!at_every_entrys_return) throw std::invalid_argument("atEveryEntrysReturn");
  if (auto missing = core.missing_library()) return NoLibrary{*missing};

  std::unique_ptr<CoreSession> session(new CoreSession(drawing_part, std::move(at_the_entrys_return)));
  CoreSession* self = session.get();
  std::optional<dw::AnswerForm<dw::StartOutcome>> form;
  std::optional<dw::AskedBatch<dw::StartOutcome>> start_batch;

  auto writer = [&](const boundary::WakeAddress& address) {
    auto message = self->writer_.launch(address.window, address.message, launch.purpose, launch.activity,
                                        launch.capture, launch.engine_version, launch.typeface);
    form = message.answer;
    return copied(message.bytes);
  };
  auto reader = [&](boundary::BatchBytes bytes) {
    if (!form) throw std::logic_error("The batch of the launch was read before the launch was written.");
    auto decoded = dw::DrawingWireDecoder::asked(bytes, *form);
    if (!decoded) throw SessionWireFault(dw::to_string(decoded.error()));
    start_batch = std::move(*decoded);
    if (const auto* started = std::get_if<dw::Started>(&start_batch->answer)) {
      return boundary::StartedCore{true, started->handle};
    }
    return boundary::StartedCore{false, 0};
  };
  session->channel_ = core.start(writer, reader, wake_entry([self] { self->on_woken(); }));
  if (!start_batch) throw std::logic_error("The start returned without the batch of the launch.");
  // TODO: the changed readings of standing protected panels are sent here at
  // every entry's return once protected panels stand.
  (void)at_every_entrys_return;

  if (auto* started = std::get_if<dw::Started>(&start_batch->answer)) {
    session->receive({std::move(start_batch->messages), nullptr});
    return Started{std::move(session), started->window_content_size, started->duration};
  }
  // A refused launch applies none of its batch's messages.
  return Refused{std::move(session), std::get<dw::Refused>(start_batch->answer).refusal};
}

boundary::ICoreChannel& CoreSession::channel_behind_the_readings() {
  if (!channel_) throw std::logic_error("The session holds no channel: the start has not returned.");
  // TODO: the changed readings of standing protected panels go first.
  return *channel_;
}

void CoreSession::tell(std::span<const std::uint8_t> message) {
  if (disposed_) return;
  if (!applying_batch_) {
    send_told(message);
    return;
  }
  kept_.push_back([this, bytes = copied(message)] { send_told(bytes); });
}

void CoreSession::send_told(std::span<const std::uint8_t> bytes) {
  std::vector<dw::ToDrawing> messages;
  channel_behind_the_readings().send(bytes, [&](boundary::BatchBytes batch) {
    auto decoded = dw::DrawingWireDecoder::messages(batch);
    if (!decoded) throw SessionWireFault(dw::to_string(decoded.error()));
    messages = std::move(*decoded);
  });
  receive({std::move(messages), nullptr});
}

void CoreSession::on_woken() {
  if (disposed_) return;
  std::vector<dw::ToDrawing> messages;
  channel_behind_the_readings().take([&](boundary::BatchBytes batch) {
    auto decoded = dw::DrawingWireDecoder::messages(batch);
    if (!decoded) throw SessionWireFault(dw::to_string(decoded.error()));
    messages = std::move(*decoded);
  });
  receive({std::move(messages), nullptr});
}

void CoreSession::receive(Received item) {
  if (item.messages.empty() && !item.applied) return;
  received_.push_back(std::move(item));
  if (!applying_received_) at_the_entrys_return_([this] { apply_received(); });
}

void CoreSession::apply_received() {
  if (applying_received_) return;
  applying_received_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{applying_received_};
  while (!disposed_ && !received_.empty()) {
    Received item = std::move(received_.front());
    received_.pop_front();
    if (!item.messages.empty()) apply_batch(item.messages);
    if (!disposed_ && item.applied) item.applied();
  }
}

void CoreSession::apply_batch(std::vector<dw::ToDrawing>& messages) {
  {
    applying_batch_ = true;
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clear{applying_batch_};
    for (const dw::ToDrawing& message : messages) {
      if (disposed_) break;
      dispatch(message);
    }
  }
  while (!disposed_ && !kept_.empty()) {
    Work send = std::move(kept_.front());
    kept_.pop_front();
    send();
  }
  tell_batch_applied();
}

void CoreSession::dispatch(const dw::ToDrawing& message) {
  namespace td = dw::to_drawing;
  std::visit(Overloaded{
                 [this](const td::Render& m) { render(m); },
                 [this](const td::WindowChange& m) { window_changed(m); },
                 [this](const td::InstanceGone& m) { gone(m); },
                 [this](const td::AccountEnded&) { drawing_part_.account_ended(); },
                 [this](const td::AnswerLinkReceived&) { bring_app_forward(); },
                 [this](const td::VeskFigureChanged& m) { vesk_.changed(m.figure.raw_value); },
                 [this](const td::VeskCompositorBehind&) { vesk_.compositor_behind(); },
                 [](const td::CaptureWindowVisibility&) {},
                 [this, &message](const td::AlertConfirmation&) { drawing_part_.received(message); },
                 [this, &message](const td::AlertNotice&) { drawing_part_.received(message); },
                 [this, &message](const td::TextShare&) { drawing_part_.received(message); },
                 [this, &message](const td::AppLockCoverChanged&) { drawing_part_.received(message); },
                 [this, &message](const td::WindowAppearance&) { drawing_part_.received(message); },
                 [this, &message](const td::AppIcon&) { drawing_part_.received(message); },
                 [this, &message](const td::IssueMediaPick&) { drawing_part_.received(message); },
                 [this, &message](const td::CaptureMounted&) { drawing_part_.received(message); },
                 [this, &message](const td::ChatFile&) { drawing_part_.received(message); },
                 [this](const td::Chat&) { face_not_built("chat feeds and calls"); },
                 [this](const td::Protected&) { face_not_built("protected screens"); },
                 [this](const td::ProtectedPanel&) { face_not_built("protected panels"); },
                 [this](const td::ChatPhotoDragStaged&) { face_not_built("chat photo drags"); },
                 [this](const td::Artifact&) { face_not_built("artifacts and web views"); },
                 [this](const td::PreviewHolderStand&) { face_not_built("artifacts and web views"); },
                 [this](const td::LiveView&) { face_not_built("live views"); },
                 [this](const td::Camera&) { face_not_built("the camera"); },
                 [this](const td::AgentPagePictureAnswered&) { face_not_built("agent pages"); },
                 [this](const td::Updater&) { face_not_built("the update window"); },
             },
             message);
}

// TODO: the feature faces (chat calls, chat photo drags, protected screens and
// panels, artifacts and web views, live views, camera, agent pages, the
// update window) are not built yet; until they are, each of their messages is
// told back to the core as not applied.
void CoreSession::face_not_built(std::string_view family) {
  tell(writer_.drawing_fault("a message for " + std::string(family) +
                             " was not applied: this build of the desktop draws none yet"));
}

StandingInstance& CoreSession::standing(dw::WindowId window, dw::ScreenInstanceNumber instance) {
  const auto found = standing_.find(instance.raw_value);
  if (found != standing_.end()) return *found->second;
  auto made = std::make_unique<StandingInstance>();
  made->mirror = std::make_unique<RenderMirror>();
  made->reports = std::make_unique<ScreenInstanceReports>(*this, dw::ScreenTarget::standing(instance));
  made->surface = drawing_part_.stand(window, instance, *made->mirror, *made->reports);
  StandingInstance& kept = *made;
  standing_order_.push_back(made.get());
  standing_.emplace(instance.raw_value, std::move(made));
  return kept;
}

void CoreSession::render(const dw::to_drawing::Render& message) {
  StandingInstance& instance = standing(message.window, message.instance);
  if (instance.ended) return;
  const MirrorOutcome outcome = instance.mirror->apply(message.tree);
  if (!outcome.faults.empty()) {
    stands_after_fault(instance, message.instance,
                       "its mirror refused an update of its tree for window " +
                           std::to_string(message.window.raw_value) + ": " + joined_faults(outcome.faults));
    return;
  }
  if (instance.surface) instance.surface->apply(outcome);
}

void CoreSession::window_changed(const dw::to_drawing::WindowChange& message) {
  auto decoded = render_wire::RenderWireDecoder::decode(message.change);
  if (!decoded) {
    not_applied(message.window, render_wire::to_string(decoded.error()));
    return;
  }
  std::visit(Overloaded{
                 [&](const render_wire::message::WindowChange& change) {
                   drawing_part_.apply_window_change(message.window, *change.value);
                 },
                 [&](const render_wire::message::Transaction&) {
                   not_applied(message.window, "its bytes carry a transaction");
                 },
                 [&](const render_wire::message::WholeTree&) {
                   not_applied(message.window, "its bytes carry a whole tree");
                 },
             },
             *decoded);
}

void CoreSession::gone(const dw::to_drawing::InstanceGone& message) {
  const auto found = standing_.find(message.instance.raw_value);
  if (found == standing_.end()) return;
  std::unique_ptr<StandingInstance> instance = std::move(found->second);
  standing_.erase(found);
  std::erase(standing_order_, instance.get());
  instance->end();
}

void CoreSession::stands_after_fault(StandingInstance& instance, dw::ScreenInstanceNumber number,
                                     std::string_view text) {
  instance.end();
  tell(writer_.drawing_fault("screen instance " + std::to_string(number.raw_value) + " ended: " + std::string(text)));
}

void CoreSession::not_applied(dw::WindowId window, std::string_view reason) {
  tell(writer_.drawing_fault("a change of window " + std::to_string(window.raw_value) +
                             " was not applied: " + std::string(reason)));
}

std::string CoreSession::named(const dw::ScreenTarget& target) {
  switch (target.which) {
    case dw::ScreenTarget::Case::Standing: return "screen instance " + std::to_string(target.number);
    case dw::ScreenTarget::Case::Protected: return "protected surface " + std::to_string(target.number);
  }
  program_fault("CoreSession::named", "a report target of no known case");
}

void CoreSession::region_reported(const dw::ScreenTarget& target, const dw::RegionReport& report) {
  const auto* refused = std::get_if<dw::RegionRefused>(&report);
  if (refused == nullptr) return;
  const char* measure = refused->measure == dw::RegionMeasure::Width ? "Width" : "Height";
  tell(writer_.drawing_fault("the region of " + named(target) + " was refused: its " + measure + " is no length (" +
                             refused->reason + ")"));
}

void CoreSession::tell_batch_applied() {
  for (StandingInstance* instance : standing_order_) {
    if (disposed_) return;
    if (!instance->ended && instance->surface) instance->surface->batch_applied();
  }
  // TODO: the protected screens and panels hear the applied batch once they stand.
}

void CoreSession::bring_app_forward() {
  drawing_part_.bring_main_window_forward();
  // TODO: a standing protected screen's window comes forward too.
}

void CoreSession::dispose() {
  if (disposed_) return;
  // TODO: the protected screen and panels end here once they stand.
  for (StandingInstance* instance : standing_order_) instance->end();
  standing_order_.clear();
  standing_.clear();
  disposed_ = true;
  if (channel_) channel_->dispose();
  // TODO: the camera views end here once the camera face stands.
  received_.clear();
  kept_.clear();
}

}  // namespace tavrin::desktop::session
