#include "platform/hosts/gtk_window_host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include <gdk/gdkx.h>

#include "core/base/diagnostic_log.h"
#include "platform/hosts/accessibility.h"

namespace tavrin::platform::hosts {

namespace {

std::uint32_t modifiers_of(guint state) {
  std::uint32_t m = 0;
  if (state & GDK_SHIFT_MASK) m |= elements::modifier::Shift;
  if (state & GDK_CONTROL_MASK) m |= elements::modifier::Control;
  if (state & GDK_MOD1_MASK) m |= elements::modifier::Menu;
  if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) m |= elements::modifier::Windows;
  return m;
}

// A GLib callback is an entry: nothing thrown may unwind through C frames.
template <class F>
auto guarded(const char* what, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    diagnostic_log::log("platform", std::string("window host: ") + what + " failed: " + e.what());
  } catch (...) {
    diagnostic_log::log("platform", std::string("window host: ") + what + " failed");
  }
  return decltype(f()){};
}

constexpr double kTouchpadUnit = 10;  // layout units per smooth-scroll unit

const char* cursor_name(elements::CursorKind c) {
  switch (c) {
    case elements::CursorKind::Hand: return "pointer";
    case elements::CursorKind::IBeam: return "text";
    case elements::CursorKind::SizeWestEast: return "ew-resize";
    default: return "default";
  }
}

// A drawing area whose accessible lists our peers as its children.
struct PlatformDrawingArea {
  GtkDrawingArea parent;
};
struct PlatformDrawingAreaClass {
  GtkDrawingAreaClass parent_class;
};
G_DEFINE_TYPE(PlatformDrawingArea, platform_drawing_area, GTK_TYPE_DRAWING_AREA)
void platform_drawing_area_class_init(PlatformDrawingAreaClass* k) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(k), drawing_area_accessible_type());
}
void platform_drawing_area_init(PlatformDrawingArea*) {}

}  // namespace

GtkWindowHost::GtkWindowHost(GtkWindowOptions options) : options_(std::move(options)), root_(compositor_) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
  overlay_ = gtk_overlay_new();
  area_ = GTK_WIDGET(g_object_new(platform_drawing_area_get_type(), nullptr));
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                   GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK |
                                   GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  gtk_container_add(GTK_CONTAINER(overlay_), area_);
  // The upper area lies above every native and passes input through
  // outside its plates.
  upper_ = gtk_drawing_area_new();
  gtk_widget_add_events(upper_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                    GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), upper_);
  gtk_container_add(GTK_CONTAINER(window_), overlay_);
  auto connect = [&](gpointer instance, const char* signal, GCallback cb) {
    connections_.emplace_back(instance, g_signal_connect(instance, signal, cb, this));
  };
  connect(area_, "draw", G_CALLBACK(on_draw));
  connect(upper_, "draw", G_CALLBACK(on_draw_upper));
  connect(upper_, "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
            auto* h = static_cast<GtkWindowHost*>(self);
            h->plates_set_ = false;
            h->update_plates();
          }));
  connect(upper_, "button-press-event", G_CALLBACK(on_button));
  connect(upper_, "button-release-event", G_CALLBACK(on_button));
  connect(upper_, "motion-notify-event", G_CALLBACK(on_motion));
  connect(upper_, "scroll-event", G_CALLBACK(on_scroll));
  connect(area_, "realize", G_CALLBACK(on_realize));
  connect(area_, "size-allocate", G_CALLBACK(on_size_allocate));
  connect(area_, "button-press-event", G_CALLBACK(on_button));
  connect(area_, "button-release-event", G_CALLBACK(on_button));
  connect(area_, "motion-notify-event", G_CALLBACK(on_motion));
  connect(area_, "scroll-event", G_CALLBACK(on_scroll));
  connect(area_, "leave-notify-event", G_CALLBACK(on_leave));
  connect(area_, "grab-broken-event", G_CALLBACK(on_grab_broken));
  connect(area_, "key-press-event", G_CALLBACK(on_key));
  connect(area_, "key-release-event", G_CALLBACK(on_key));
  connect(area_, "focus-out-event", G_CALLBACK(on_focus_out));
  connect(area_, "popup-menu", G_CALLBACK(on_popup_menu));
  gtk_widget_set_has_tooltip(area_, TRUE);
  connect(area_, "query-tooltip", G_CALLBACK(on_query_tooltip));
  connect(overlay_, "get-child-position", G_CALLBACK(on_child_position));
  connect(window_, "window-state-event", G_CALLBACK(on_window_state));
  connect(window_, "configure-event", G_CALLBACK(on_configure));
  connect(window_, "notify::is-active", G_CALLBACK(on_active));
  connect(gtk_settings_get_default(), "notify::gtk-enable-animations", G_CALLBACK(on_animations_setting));
  connect(gtk_settings_get_default(), "notify::gtk-xft-dpi", G_CALLBACK(on_scale_setting));
  connect(window_, "notify::scale-factor", G_CALLBACK(on_scale_setting));
  connect(window_, "style-updated", G_CALLBACK(+[](GtkWidget*, gpointer self) {
            auto* h = static_cast<GtkWindowHost*>(self);
            guarded("a style change", [&]() -> gboolean {
              if (h->ui_colors_changed) h->ui_colors_changed();
              return FALSE;
            });
          }));
  connect(gtk_widget_get_screen(window_), "monitors-changed", G_CALLBACK(+[](GdkScreen*, gpointer self) {
            auto* h = static_cast<GtkWindowHost*>(self);
            guarded("a monitors change", [&]() -> gboolean {
              if (h->displays_changed) h->displays_changed();
              return FALSE;
            });
          }));
  root_.set_size({double(options_.width), double(options_.height)});
  root_.cursor_changed = [this](elements::CursorKind c) {
    GdkWindow* w = gtk_widget_get_window(area_);
    if (!w) return;
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(w), cursor_name(c));
    gdk_window_set_cursor(w, cursor);
    if (cursor) g_object_unref(cursor);
  };
}

GtkWindowHost::~GtkWindowHost() {
  if (move_size_timer_) g_source_remove(move_size_timer_);
  clock_connections_.clear();
  connections_.clear();
  for (auto& n : natives_) {
    if (GtkWidget* parent = gtk_widget_get_parent(n.widget.get())) gtk_container_remove(GTK_CONTAINER(parent), n.widget.get());
    if (gtk_widget_get_parent(n.holder.get())) gtk_container_remove(GTK_CONTAINER(overlay_), n.holder.get());
  }
  natives_.clear();
  root_.set_content(nullptr);
  gtk_widget_destroy(window_);
}

void GtkWindowHost::show() {
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(area_);
}

unsigned long GtkWindowHost::x11_window_id(GtkWidget* widget) {
  GdkWindow* w = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!w || !GDK_IS_X11_WINDOW(w)) return 0;
  return gdk_x11_window_get_xid(w);
}

AtkObject* GtkWindowHost::accessible() const { return gtk_widget_get_accessible(area_); }

std::vector<DisplayArea> GtkWindowHost::displays() const {
  std::vector<DisplayArea> out;
  GdkDisplay* display = gtk_widget_get_display(window_);
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    const int k = gdk_monitor_get_scale_factor(m);
    GdkRectangle g, w;
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &w);
    out.push_back({{double(g.x) * k, double(g.y) * k, double(g.width) * k, double(g.height) * k},
                   {double(w.x) * k, double(w.y) * k, double(w.width) * k, double(w.height) * k},
                   gdk_monitor_is_primary(m) != FALSE || n == 1});
  }
  return out;
}

std::pair<int, int> GtkWindowHost::refresh_rate() const {
  GdkWindow* w = gtk_widget_get_window(window_);
  GdkMonitor* m = w ? gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), w) : nullptr;
  return {m ? std::max(0, gdk_monitor_get_refresh_rate(m)) : 0, 1000};
}

bool GtkWindowHost::animations_enabled() const {
  gboolean on = TRUE;
  g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &on, nullptr);
  return on != FALSE;
}

void GtkWindowHost::on_animations_setting(GObject*, GParamSpec*, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  guarded("a settings change", [&]() -> gboolean {
    if (h->animations_enabled_changed) h->animations_enabled_changed(h->animations_enabled());
    return FALSE;
  });
}

void GtkWindowHost::on_scale_setting(GObject*, GParamSpec*, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  guarded("a scale change", [&]() -> gboolean {
    if (h->scale_changed) h->scale_changed(h->window_scale());
    return FALSE;
  });
}

composition::Color GtkWindowHost::ui_element_color(UIElementColor which) const {
  const char* name = "theme_selected_bg_color";
  switch (which) {
    case UIElementColor::Highlight: name = "theme_selected_bg_color"; break;
    case UIElementColor::HighlightText: name = "theme_selected_fg_color"; break;
    case UIElementColor::ButtonFace: name = "theme_bg_color"; break;
    case UIElementColor::ButtonText: name = "theme_fg_color"; break;
  }
  GdkRGBA c{};
  if (!gtk_style_context_lookup_color(gtk_widget_get_style_context(window_), name, &c)) {
    return default_ui_element_color(which);
  }
  auto byte = [](double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 255));
  };
  return {byte(c.alpha), byte(c.red), byte(c.green), byte(c.blue)};
}

bool GtkWindowHost::auto_hide_scroll_bars() const {
  if (GSettingsSchemaSource* source = g_settings_schema_source_get_default()) {
    if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)) {
      const bool has = g_settings_schema_has_key(schema, "overlay-scrolling") != FALSE;
      g_settings_schema_unref(schema);
      if (has) {
        GSettings* settings = g_settings_new("org.gnome.desktop.interface");
        const bool on = g_settings_get_boolean(settings, "overlay-scrolling") != FALSE;
        g_object_unref(settings);
        return on;
      }
    }
  }
  const char* env = std::getenv("GTK_OVERLAY_SCROLLING");
  return !(env && std::string_view(env) == "0");
}

void GtkWindowHost::set_icons(const std::vector<IconSquare>& icons) {
  GList* list = nullptr;
  for (const auto& icon : icons) {
    if (GdkPixbuf* p = icon_pixbuf(icon)) list = g_list_append(list, p);
  }
  gtk_window_set_icon_list(GTK_WINDOW(window_), list);
  g_list_free_full(list, g_object_unref);
}

gboolean GtkWindowHost::on_move_size_quiet(gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  h->move_size_timer_ = 0;
  guarded("the end of a move", [&]() -> gboolean {
    if (h->move_size_ended) h->move_size_ended();
    return FALSE;
  });
  return G_SOURCE_REMOVE;
}

double GtkWindowHost::window_scale() const {
  if (const char* s = std::getenv("TAVRIN_WINDOW_SCALE"); s && *s) {
    const double v = std::strtod(s, nullptr);
    if (std::isfinite(v) && v > 0) return v;
  }
  return gtk_widget_get_scale_factor(area_) * layout_factor();
}

double GtkWindowHost::layout_factor() const {
  gint dpi = -1;
  g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &dpi, nullptr);
  if (dpi <= 0) return 1.0;
  return dpi / 1024.0 / 96.0;
}

composition::FrameTime GtkWindowHost::frame_time() const {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(area_);
  const gint64 us = clock ? gdk_frame_clock_get_frame_time(clock) : g_get_monotonic_time();
  return std::chrono::microseconds(us);
}

void GtkWindowHost::on_realize(GtkWidget* w, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(w);
  if (!clock) return;
  h->clock_connections_.clear();
  h->clock_connections_.emplace_back(clock, g_signal_connect(clock, "before-paint", G_CALLBACK(on_before_paint), self));
  h->clock_connections_.emplace_back(clock, g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), self));
  gdk_frame_clock_begin_updating(clock);
}

void GtkWindowHost::on_size_allocate(GtkWidget*, GdkRectangle* a, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  const double k = h->layout_factor();
  h->root_.set_size({a->width / k, a->height / k});
}

void GtkWindowHost::on_before_paint(GdkFrameClock*, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  guarded("a frame", [&]() -> gboolean {
    h->root_.compose(h->frame_time());
    h->update_plates();
    gtk_widget_queue_draw(h->area_);
    gtk_widget_queue_draw(h->upper_);
    gtk_widget_queue_allocate(h->overlay_);
    return 0;
  });
}

void GtkWindowHost::on_after_paint(GdkFrameClock*, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  guarded("after a frame", [&]() -> gboolean {
    h->root_.finish_frame(h->frame_time());
    return 0;
  });
}

gboolean GtkWindowHost::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  return guarded("painting", [&]() -> gboolean {
    if (h->holding_) return TRUE;  // the window keeps what it shows
    const double k = h->layout_factor();
    if (k != 1.0) cairo_scale(cr, k, k);
    // A failed context is logged by the root; GTK hands a fresh one for the
    // next frame.
    h->root_.paint(cr, h->options_.background);
    ++h->frames_painted_;
    return TRUE;
  });
}

elements::Rect GtkWindowHost::outer_bounds() const {
  GdkWindow* w = gtk_widget_get_window(window_);
  if (!w) return {};
  GdkRectangle r;
  gdk_window_get_frame_extents(w, &r);
  const int k = gtk_widget_get_scale_factor(window_);
  return {double(r.x) * k, double(r.y) * k, double(r.width) * k, double(r.height) * k};
}

elements::Size GtkWindowHost::client_size() const {
  const int k = gtk_widget_get_scale_factor(window_);
  return {double(gtk_widget_get_allocated_width(window_)) * k, double(gtk_widget_get_allocated_height(window_)) * k};
}

void GtkWindowHost::move_and_resize(elements::Rect client) {
  const int k = std::max(1, gtk_widget_get_scale_factor(window_));
  gtk_window_move(GTK_WINDOW(window_), composition::saturating_int(client.x / k), composition::saturating_int(client.y / k));
  gtk_window_resize(GTK_WINDOW(window_), std::max(1, composition::saturating_int(client.width / k)),
                    std::max(1, composition::saturating_int(client.height / k)));
}

void GtkWindowHost::maximize() { gtk_window_maximize(GTK_WINDOW(window_)); }
void GtkWindowHost::minimize() { gtk_window_iconify(GTK_WINDOW(window_)); }
void GtkWindowHost::restore() {
  gtk_window_unmaximize(GTK_WINDOW(window_));
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_window_unfullscreen(GTK_WINDOW(window_));
}

void GtkWindowHost::set_minimum_size(elements::Size size) {
  const int k = std::max(1, gtk_widget_get_scale_factor(window_));
  GdkGeometry g{};
  g.min_width = std::max(1, composition::saturating_int(size.width / k));
  g.min_height = std::max(1, composition::saturating_int(size.height / k));
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &g, GDK_HINT_MIN_SIZE);
}

void GtkWindowHost::apply_restored_place(elements::Rect place, bool maximized) {
  move_and_resize(place);
  if (maximized) maximize();
}

void GtkWindowHost::set_owner(GtkWindowHost* owner) {
  gtk_window_set_transient_for(GTK_WINDOW(window_), owner ? GTK_WINDOW(owner->window_) : nullptr);
}

void GtkWindowHost::set_enabled(bool enabled) {
  enabled_ = enabled;
  gtk_widget_set_sensitive(overlay_, enabled);
  if (!enabled) {
    root_.release_all_keys();
    root_.pointer_canceled({});
  }
}

void GtkWindowHost::hide() { gtk_widget_hide(window_); }

bool GtkWindowHost::is_active() const { return gtk_window_is_active(GTK_WINDOW(window_)) != FALSE; }

void GtkWindowHost::hold_presenting(bool hold) {
  holding_ = hold;
  if (!hold) gtk_widget_queue_draw(area_);
}

GtkWindowHost::PointerMetrics GtkWindowHost::pointer_metrics() const {
  gint time = 400, distance = 5, threshold = 8;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &time, "gtk-double-click-distance", &distance,
               "gtk-dnd-drag-threshold", &threshold, nullptr);
  const double scale = window_scale();
  return {time, distance / scale, threshold / scale};
}

gboolean GtkWindowHost::on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  return guarded("a window state", [&]() -> gboolean {
    const GdkWindowState s = e->new_window_state;
    const PresenterState next = s & GDK_WINDOW_STATE_ICONIFIED    ? PresenterState::Minimized
                                : s & GDK_WINDOW_STATE_FULLSCREEN ? PresenterState::FullScreen
                                : s & GDK_WINDOW_STATE_MAXIMIZED  ? PresenterState::Maximized
                                                                  : PresenterState::Restored;
    if (next != h->state_) {
      h->state_ = next;
      if (h->presenter_state_changed) h->presenter_state_changed(next);
    }
    return FALSE;
  });
}

gboolean GtkWindowHost::on_configure(GtkWidget*, GdkEventConfigure* e, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  return guarded("a configure", [&]() -> gboolean {
    GdkWindow* w = gtk_widget_get_window(h->window_);
    const GdkWindowState s = w ? gdk_window_get_state(w) : GdkWindowState(0);
    // Only a restored window's geometry is its place to come back to.
    if (!(s & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_FULLSCREEN))) {
      const int k = gtk_widget_get_scale_factor(h->window_);
      gint x = e->x, y = e->y;
      if (w) gdk_window_get_root_origin(w, &x, &y);  // the frame's origin, as a move takes it
      h->restored_place_ = elements::Rect{double(x) * k, double(y) * k, double(e->width) * k, double(e->height) * k};
    }
    // A change of place or size after the first one starts (or restarts)
    // the wait for the move's end.
    const GdkRectangle now{e->x, e->y, e->width, e->height};
    const bool changed = h->last_configure_ && (h->last_configure_->x != now.x || h->last_configure_->y != now.y ||
                                                h->last_configure_->width != now.width ||
                                                h->last_configure_->height != now.height);
    h->last_configure_ = now;
    if (changed) {
      if (h->move_size_timer_) g_source_remove(h->move_size_timer_);
      h->move_size_timer_ = g_timeout_add(kMoveSizeQuietMs, on_move_size_quiet, h);
    }
    return FALSE;
  });
}

void GtkWindowHost::on_active(GObject*, GParamSpec*, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  guarded("an activation", [&]() -> gboolean {
    if (h->active_changed) h->active_changed(h->is_active());
    return FALSE;
  });
}

gboolean GtkWindowHost::on_draw_upper(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  return guarded("painting the upper layer", [&]() -> gboolean {
    const double k = h->layout_factor();
    if (k != 1.0) cairo_scale(cr, k, k);
    h->root_.paint_upper(cr);
    return TRUE;
  });
}

void GtkWindowHost::update_plates() {
  GdkWindow* w = gtk_widget_get_window(upper_);
  if (!w) return;
  std::vector<elements::Rect> plates = root_.plates();
  if (plates_set_ && plates == plates_) return;
  plates_ = std::move(plates);
  plates_set_ = true;
  const double k = layout_factor();
  cairo_region_t* region = cairo_region_create();
  for (const elements::Rect& p : plates_) {
    const int x1 = composition::saturating_int(std::floor(p.x * k));
    const int y1 = composition::saturating_int(std::floor(p.y * k));
    const int x2 = composition::saturating_int(std::ceil((p.x + p.width) * k));
    const int y2 = composition::saturating_int(std::ceil((p.y + p.height) * k));
    const cairo_rectangle_int_t r{x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1)};
    cairo_region_union_rectangle(region, &r);
  }
  // Both the area's window and the window the overlay made to hold it are
  // shaped: input outside the plates finds the natives and the base area.
  gdk_window_input_shape_combine_region(w, region, 0, 0);
  if (GdkWindow* holder = gtk_widget_get_parent_window(upper_); holder && holder != gtk_widget_get_window(overlay_)) {
    gdk_window_input_shape_combine_region(holder, region, 0, 0);
  }
  cairo_region_destroy(region);
}

gboolean GtkWindowHost::on_button(GtkWidget*, GdkEventButton* e, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  return guarded("a button", [&]() -> gboolean {
    if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;  // double-click extras
    if (e->type == GDK_BUTTON_PRESS) gtk_widget_grab_focus(h->area_);
    elements::PointerRoutedEventArgs a;
    const double k = h->layout_factor();
    a.position = {e->x / k, e->y / k};
    a.button = static_cast<int>(e->button);
    a.frame_id = static_cast<std::uint32_t>(e->time);
    a.modifiers = modifiers_of(e->state);
    if (e->type == GDK_BUTTON_PRESS) h->root_.pointer_pressed(a);
    else h->root_.pointer_released(a);
    return TRUE;
  });
}

gboolean GtkWindowHost::on_motion(GtkWidget*, GdkEventMotion* e, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  return guarded("a motion", [&]() -> gboolean {
    elements::PointerRoutedEventArgs a;
    const double k = h->layout_factor();
    a.position = {e->x / k, e->y / k};
    a.frame_id = static_cast<std::uint32_t>(e->time);
    a.modifiers = modifiers_of(e->state);
    h->root_.pointer_moved(a);
    return TRUE;
  });
}

gboolean GtkWindowHost::on_scroll(GtkWidget*, GdkEventScroll* e, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  return guarded("a scroll", [&]() -> gboolean {
    elements::PointerRoutedEventArgs a;
    const double k = h->layout_factor();
    a.position = {e->x / k, e->y / k};
    a.frame_id = static_cast<std::uint32_t>(e->time);
    a.modifiers = modifiers_of(e->state);
    switch (e->direction) {
      case GDK_SCROLL_UP: a.wheel_delta = 120; break;
      case GDK_SCROLL_DOWN: a.wheel_delta = -120; break;
      // Horizontal turns are positive to the right.
      case GDK_SCROLL_LEFT: a.wheel_delta = -120, a.horizontal_wheel = true; break;
      case GDK_SCROLL_RIGHT: a.wheel_delta = 120, a.horizontal_wheel = true; break;
      case GDK_SCROLL_SMOOTH:
        if (e->delta_x != 0) {
          a.horizontal_wheel = true;
          a.wheel_delta = e->delta_x * 120;
        } else {
          a.wheel_delta = -e->delta_y * 120;
        }
        break;
    }
    // A touchpad's smooth scroll may move an interaction tracker; its
    // deltas count 10 layout units per unit (a wheel notch's worth).
    GdkDevice* device = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(e));
    if (e->direction == GDK_SCROLL_SMOOTH && device && gdk_device_get_source(device) == GDK_SOURCE_TOUCHPAD) {
      if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(e))) {
        h->root_.touchpad_scroll_stop();
      } else {
        h->root_.touchpad_scroll(a, {e->delta_x * kTouchpadUnit, e->delta_y * kTouchpadUnit});
      }
      return TRUE;
    }
    h->root_.pointer_wheel(a);
    return TRUE;
  });
}

gboolean GtkWindowHost::on_leave(GtkWidget*, GdkEventCrossing* e, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  return guarded("a leave", [&]() -> gboolean {
    elements::PointerRoutedEventArgs a;
    const double k = h->layout_factor();
    a.position = {e->x / k, e->y / k};
    h->root_.pointer_exited(a);
    return FALSE;
  });
}

gboolean GtkWindowHost::on_grab_broken(GtkWidget*, GdkEventGrabBroken*, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  return guarded("a broken grab", [&]() -> gboolean {
    h->root_.pointer_canceled({});
    return FALSE;
  });
}

gboolean GtkWindowHost::on_key(GtkWidget*, GdkEventKey* e, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  return guarded("a key", [&]() -> gboolean {
    const int vk = elements::virtual_key_of_keyval(e->keyval);
    if (vk == 0) return FALSE;
    const int sided = elements::sided_virtual_key_of_keyval(e->keyval);
    if (e->type == GDK_KEY_PRESS) h->root_.key_pressed(vk, modifiers_of(e->state), sided);
    else h->root_.key_released(vk, modifiers_of(e->state), sided);
    return TRUE;
  });
}

gboolean GtkWindowHost::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self) {
  static_cast<GtkWindowHost*>(self)->root_.release_all_keys();
  return FALSE;
}

gboolean GtkWindowHost::on_popup_menu(GtkWidget*, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  return guarded("a context request", [&]() -> gboolean {
    h->root_.context_request(std::nullopt);
    return TRUE;
  });
}

gboolean GtkWindowHost::on_query_tooltip(GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                                         gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  return guarded("a tool tip", [&]() -> gboolean {
    const double k = h->layout_factor();
    const auto tip = h->root_.tool_tip_at(keyboard ? std::nullopt : std::optional<elements::Vector2>({x / k, y / k}));
    if (!tip) return FALSE;
    gtk_tooltip_set_text(tooltip, tip->text.c_str());
    // The tip stays while the pointer stays on the element.
    const int x1 = composition::saturating_int(std::floor(tip->area.x * k));
    const int y1 = composition::saturating_int(std::floor(tip->area.y * k));
    const int x2 = composition::saturating_int(std::ceil((tip->area.x + tip->area.width) * k));
    const int y2 = composition::saturating_int(std::ceil((tip->area.y + tip->area.height) * k));
    const GdkRectangle area{x1, y1, std::max(1, x2 - x1), std::max(1, y2 - y1)};
    gtk_tooltip_set_tip_area(tooltip, &area);
    return TRUE;
  });
}

GtkWindowHost::Native* GtkWindowHost::find_native(GtkWidget* widget) {
  for (Native& n : natives_) {
    if (n.widget.get() == widget) return &n;
  }
  return nullptr;
}

const GtkWindowHost::Native* GtkWindowHost::find_holder(GtkWidget* holder) const {
  for (const Native& n : natives_) {
    if (n.holder.get() == holder) return &n;
  }
  return nullptr;
}

GtkWidget* GtkWindowHost::native_holder(GtkWidget* widget) const {
  for (const Native& n : natives_) {
    if (n.widget.get() == widget) return n.holder.get();
  }
  return nullptr;
}

std::pair<GdkRectangle, GdkRectangle> GtkWindowHost::native_rects(const Native& n) const {
  const double k = layout_factor();
  // Both follow the root visual's translation.
  const composition::Vector3 o = root_.root_visual().offset();
  auto pixels = [&](const elements::Rect& r) {
    const int x1 = composition::saturating_int(std::round((r.x + o.x) * k));
    const int y1 = composition::saturating_int(std::round((r.y + o.y) * k));
    const int x2 = composition::saturating_int(std::round((r.x + r.width + o.x) * k));
    const int y2 = composition::saturating_int(std::round((r.y + r.height + o.y) * k));
    return GdkRectangle{x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1)};
  };
  GdkRectangle frame = pixels(n.frame);
  frame.width = std::max(1, frame.width);
  frame.height = std::max(1, frame.height);
  GdkRectangle window = frame;
  if (n.clip) {
    const GdkRectangle clip = pixels(*n.clip);
    if (!gdk_rectangle_intersect(&frame, &clip, &window)) window = {frame.x, frame.y, 0, 0};
  }
  return {frame, window};
}

void GtkWindowHost::update_native_visibility(Native& n) {
  const auto [frame, window] = native_rects(n);
  gtk_widget_set_visible(n.holder.get(), !n.captured && window.width > 0 && window.height > 0);
}

gboolean GtkWindowHost::on_child_position(GtkOverlay*, GtkWidget* widget, GdkRectangle* out, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  const Native* n = h->find_holder(widget);
  if (!n) return FALSE;
  const auto [frame, window] = h->native_rects(*n);
  *out = window;
  out->width = std::max(1, out->width);
  out->height = std::max(1, out->height);
  return TRUE;
}

void GtkWindowHost::on_holder_allocate(GtkWidget* holder, GdkRectangle*, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  guarded("placing a native", [&]() -> gboolean {
    const Native* n = h->find_holder(holder);
    if (!n) return FALSE;
    const auto [frame, window] = h->native_rects(*n);
    // The layout gave the native its preferred size; it takes its frame,
    // placed relative to the clip window, which cuts what lies outside.
    GtkAllocation a{frame.x - window.x, frame.y - window.y, frame.width, frame.height};
    gtk_layout_move(GTK_LAYOUT(holder), n->widget.get(), a.x, a.y);
    gtk_layout_set_size(GTK_LAYOUT(holder), std::max(1, a.x + a.width), std::max(1, a.y + a.height));
    gtk_widget_size_allocate(n->widget.get(), &a);
    return FALSE;
  });
}

GtkWindowHost::Native::Native(GtkWidget* w, elements::Rect f)
    : widget(GTK_WIDGET(g_object_ref_sink(w))),
      holder(GTK_WIDGET(g_object_ref_sink(gtk_layout_new(nullptr, nullptr)))),
      frame(f) {}

void GtkWindowHost::add_native(GtkWidget* widget, elements::Rect frame) {
  Native& n = natives_.emplace_back(widget, frame);
  GtkWidget* holder = n.holder.get();
  // The host decides when the clip window shows; showing the window must
  // not show a hidden or captured native.
  gtk_widget_set_no_show_all(holder, TRUE);
  gtk_layout_put(GTK_LAYOUT(holder), widget, 0, 0);
  n.placed = SignalConnection(holder, g_signal_connect_after(holder, "size-allocate", G_CALLBACK(on_holder_allocate), this));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), holder);
  gtk_overlay_reorder_overlay(GTK_OVERLAY(overlay_), upper_, -1);
  gtk_widget_show(widget);
  update_native_visibility(n);
}

void GtkWindowHost::set_native_frame(GtkWidget* widget, elements::Rect frame) {
  if (Native* n = find_native(widget)) {
    n->frame = frame;
    update_native_visibility(*n);
  }
  gtk_widget_queue_resize(overlay_);
}

void GtkWindowHost::set_native_clip(GtkWidget* widget, std::optional<elements::Rect> clip) {
  if (Native* n = find_native(widget)) {
    n->clip = clip;
    update_native_visibility(*n);
  }
  gtk_widget_queue_resize(overlay_);
}

void GtkWindowHost::set_native_opacity(GtkWidget* widget, double opacity) {
  gtk_widget_set_opacity(widget, std::clamp(composition::finite_or_zero(opacity), 0.0, 1.0));
}

void GtkWindowHost::remove_native(GtkWidget* widget) {
  for (auto it = natives_.begin(); it != natives_.end(); ++it) {
    if (it->widget.get() != widget) continue;
    if (gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(it->holder.get()), widget);
    if (gtk_widget_get_parent(it->holder.get())) gtk_container_remove(GTK_CONTAINER(overlay_), it->holder.get());
    natives_.erase(it);
    return;
  }
}

composition::CairoSurfaceHolder GtkWindowHost::capture_native(GtkWidget* widget) {
  Native* n = find_native(widget);
  if (!n || !gtk_widget_get_realized(widget)) return {};
  const double scale = window_scale();
  composition::CairoSurfaceHolder picture = composition::make_image(n->frame.width, n->frame.height, scale);
  {
    composition::CairoHolder cr(cairo_create(picture.get()));
    // The widget draws in its own pixels; the picture is in layout units.
    const double k = 1.0 / layout_factor();
    cairo_scale(cr.get(), k, k);
    gtk_widget_draw(widget, cr.get());
  }
  cairo_surface_flush(picture.get());
  n->captured = true;
  update_native_visibility(*n);
  return picture;
}

void GtkWindowHost::release_native_capture(GtkWidget* widget) {
  if (Native* n = find_native(widget)) {
    n->captured = false;
    update_native_visibility(*n);
    gtk_widget_queue_resize(overlay_);
  }
}

}  // namespace tavrin::platform::hosts
