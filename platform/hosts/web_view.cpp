#include "platform/hosts/web_view.h"

#include <webkit2/webkit2.h>

namespace tavrin::platform::hosts {

WebView::WebView() : view_(GTK_WIDGET(g_object_ref_sink(webkit_web_view_new()))) {
  connections_.emplace_back(view_.get(),
                            g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this));
  connections_.emplace_back(view_.get(),
                            g_signal_connect(view_.get(), "load-failed", G_CALLBACK(on_load_failed), this));
}

WebView::~WebView() {
  connections_.clear();
  if (GtkWidget* parent = gtk_widget_get_parent(view_.get())) gtk_container_remove(GTK_CONTAINER(parent), view_.get());
}

void WebView::load_html(const std::string& html, const std::string& base_uri) {
  failed_ = false;
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view_.get()), html.c_str(), base_uri.c_str());
}

void WebView::load_uri(const std::string& uri) {
  failed_ = false;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_.get()), uri.c_str());
}

void WebView::on_load_changed(GtkWidget*, int event, gpointer self) {
  auto* w = static_cast<WebView*>(self);
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (w->load_finished) {
    try {
      w->load_finished(!w->failed_);
    } catch (...) {
    }
  }
}

gboolean WebView::on_load_failed(GtkWidget*, int, const char*, GError*, gpointer self) {
  static_cast<WebView*>(self)->failed_ = true;
  return FALSE;
}

}  // namespace tavrin::platform::hosts
