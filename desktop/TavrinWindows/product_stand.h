#pragma once

// The product's run once the GTK application launched: it starts the core
// session, opens the main window (or the window that says why the start was
// refused), receives what later launches hand over, and ends the product in
// order when no window is left or the OS asks the program to end: windows
// closed, the core stopped within 15 s, the application quit.
//
// Owner: the drawing thread.

#include <gtk/gtk.h>

#include <memory>

#include "desktop/Boundary/library_core.h"
#include "desktop/CoreSession/core_session.h"
#include "desktop/DrawingThread/drawing_thread.h"
#include "desktop/TavrinWindows/app_windows.h"
#include "desktop/TavrinWindows/main_instance.h"

namespace tavrin::desktop::windows {

class ProductStand {
 public:
  static constexpr int kMainWidth = 1200;
  static constexpr int kMainHeight = 800;
  static constexpr int kCoreStopBoundSeconds = 15;

  ProductStand(GtkApplication* application, DrawingThread& drawing_thread, boundary::ProcessStart start,
               const LaunchArguments& arguments);
  ProductStand(const ProductStand&) = delete;
  ProductStand& operator=(const ProductStand&) = delete;
  ~ProductStand();

  int exit_code() const { return exit_code_; }
  // A later launch handed its activation over.
  void picked_again(const ActivationCarried& carried);
  // Ends the product: windows closed, core stopped, application quit.
  void end();
  // Tells the core a line about something the desktop met and went on from.
  void tell_drawing_fault(const std::string& line);

 private:
  void stand(session::CoreSession::Started& started);
  void refuse(const std::string& text);
  void no_window_is_left();

  GtkApplication* application_;
  DrawingThread& drawing_thread_;
  boundary::LibraryCore core_;
  AppWindows windows_;
  std::unique_ptr<session::CoreSession> session_;
  int exit_code_ = 0;
  bool ended_ = false;
};

}  // namespace tavrin::desktop::windows
