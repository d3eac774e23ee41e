#include "desktop/TavrinWindows/product_stand.h"

#include <cstdio>

#include "desktop/CoreSession/start_refusal_text.h"
#include "desktop/DrawingThread/call_bound.h"
#include "desktop/TavrinWindows/launch_mode.h"
#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::windows {

ProductStand::ProductStand(GtkApplication* application, DrawingThread& drawing_thread, boundary::ProcessStart start,
                           const LaunchArguments& arguments)
    : application_(application),
      drawing_thread_(drawing_thread),
      core_(drawing_thread.context()),
      windows_(application, [this] { no_window_is_left(); }) {
  MainInstance::register_then_read(start, arguments, [this, &drawing_thread](ActivationCarried carried) {
    // Runs after the start below has decided: a refused core takes no links.
    drawing_thread.post([this, carried = std::move(carried)] {
      if (exit_code_ == kExitStood && !ended_) windows_.receive(carried);
    });
  });
  // TODO: the program's picture catalog is read first and a missing one
  // refuses the start with `StartRefusalText::of_no_pictures`.

  session::CoreSession::Launch launch;
  launch.purpose = session::dw::LaunchPurpose::PresentsScreen;
  launch.activity = session::dw::AppActivity::Inactive;
  auto outcome = session::CoreSession::start(
      core_, launch, windows_,
      [](DrawingThread::Work work) { return DrawingThread::entry("the wake of the core", std::move(work)); },
      [this](DrawingThread::Work work) { drawing_thread_.at_the_entrys_return(std::move(work)); },
      [](DrawingThread::Work work) { DrawingThread::at_every_entrys_return(std::move(work)); });
  std::visit(Overloaded{
                 [this](session::CoreSession::Started& started) { stand(started); },
                 [this](session::CoreSession::NoLibrary& missing) {
                   refuse(session::StartRefusalText::of_no_library(missing.path));
                 },
                 [this](session::CoreSession::Refused& refused) {
                   // The session is kept: the updater may still report through it.
                   session_ = std::move(refused.session);
                   windows_.use_session(session_.get());
                   refuse(session::StartRefusalText::of(refused.refusal));
                 },
             },
             outcome);
}

ProductStand::~ProductStand() = default;

void ProductStand::stand(session::CoreSession::Started& started) {
  session_ = std::move(started.session);
  windows_.use_session(session_.get());
  // TODO: the protected windows and panels, the update stand, the OS
  // refusal lines and the first uses of the OS's classes join here.
  windows_.open_main(kMainWidth, kMainHeight);
  exit_code_ = kExitStood;
}

void ProductStand::refuse(const std::string& text) {
  // Written first, so the reason outlives a window that cannot open.
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  windows_.show_refused_start(text);
  exit_code_ = kExitStartRefused;
}

void ProductStand::picked_again(const ActivationCarried& carried) {
  if (ended_) return;
  // A core that refused its launch takes no links or shares.
  if (exit_code_ == kExitStood) windows_.receive(carried);
  if (session_ && !session_->disposed()) session_->bring_app_forward();
}

void ProductStand::tell_drawing_fault(const std::string& line) {
  if (session_ && !session_->disposed()) session_->tell(session_->writer().drawing_fault(line));
}

void ProductStand::no_window_is_left() {
  // TODO: with a session, the update staged to install as the app quits is
  // asked for first, and an update window may hold the product.
  end();
}

void ProductStand::end() {
  if (ended_) return;
  ended_ = true;
  windows_.close_all();
  if (session_) {
    auto watch = CallBound::arm(std::chrono::seconds(kCoreStopBoundSeconds),
                                "the core's stop did not return within " + std::to_string(kCoreStopBoundSeconds) + " s");
    session_->dispose();
    watch->dispose();
  }
  g_application_release(G_APPLICATION(application_));
  g_application_quit(G_APPLICATION(application_));
}

}  // namespace tavrin::desktop::windows
