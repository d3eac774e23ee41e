#pragma once

// A web view to lend into a window: a WebKitGTK 4.1 view shown as a native
// widget of the host's overlay. Loads report their end on the drawing
// thread, from the GLib main context the window runs on: the view must be
// in a shown window and the context turning for a load to end.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/hosts/gtk_window_host.h"

namespace tavrin::platform::hosts {

class WebView {
 public:
  WebView();
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return view_.get(); }
  void load_html(const std::string& html, const std::string& base_uri = "about:blank");
  void load_uri(const std::string& uri);
  // Heard when a load finished (true) or failed (false).
  std::function<void(bool)> load_finished;

 private:
  static void on_load_changed(GtkWidget*, int event, gpointer self);
  static gboolean on_load_failed(GtkWidget*, int, const char*, GError*, gpointer self);
  GObjectHolder<GtkWidget> view_;
  std::vector<SignalConnection> connections_;
  bool failed_ = false;
};

}  // namespace tavrin::platform::hosts
