#pragma once

// The registry of the app's windows: the main window (window 1), the window
// that tells why a start was refused, and what the core asks of them. A
// window closed by the OS leaves the registry; when none is left the
// product is told.
//
// Owner: the drawing thread. Every GTK callback runs inside an entry.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "desktop/CoreSession/core_session.h"
#include "desktop/DrawingThread/drawing_thread.h"
#include "desktop/TavrinWindows/main_instance.h"

namespace tavrin::desktop::windows {

class AppWindows final : public session::DrawingPart {
 public:
  static constexpr std::uint64_t kMainWindow = 1;
  static constexpr const char* kMainWindowTitle = "Tavrin";

  AppWindows(GtkApplication* application, std::function<void()> no_window_is_left);
  AppWindows(const AppWindows&) = delete;
  AppWindows& operator=(const AppWindows&) = delete;
  ~AppWindows() override;

  void use_session(session::CoreSession* session) { session_ = session; }

  // Opens the main window at its first size.
  void open_main(int width, int height);
  // The window that shows why the start was refused.
  void show_refused_start(const std::string& text);
  // What a launch carried, handed to the core.
  void receive(const ActivationCarried& carried);
  // Closes every window (they leave the registry; no "none left" follows).
  void close_all();
  bool any_open() const { return !windows_.empty(); }

  // The core session's side.
  std::unique_ptr<session::IInstanceSurface> stand(session::dw::WindowId window,
                                                   session::dw::ScreenInstanceNumber instance,
                                                   session::RenderMirror& mirror,
                                                   session::ScreenInstanceReports& reports) override;
  void apply_window_change(session::dw::WindowId window, const render_wire::WindowChange& change) override;
  void bring_main_window_forward() override;
  void account_ended() override;
  void received(const session::dw::ToDrawing& message) override;

 private:
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_active_changed(GObject* window, GParamSpec* property, gpointer self);
  void closed_by_the_os(GtkWidget* window);
  void tell_activity();
  GtkWidget* add_window(std::uint64_t id, const char* title, int width, int height);

  GtkApplication* application_;
  std::function<void()> no_window_is_left_;
  session::CoreSession* session_ = nullptr;
  std::map<std::uint64_t, GtkWidget*> windows_;
  std::uint64_t next_id_ = kMainWindow + 1;
  std::optional<bool> told_active_;
  bool closing_all_ = false;
};

}  // namespace tavrin::desktop::windows
