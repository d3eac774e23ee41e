#pragma once

// A GTK 3 window showing an element tree: a GtkDrawingArea paints the tree
// on the GdkFrameClock (before-paint composes the frame with the clock's
// frame time; the draw signal paints; after-paint raises Rendered). Native
// widgets (text fields, web views, video) sit above it in a GtkOverlay at
// frames our layout computes; they follow translation, a rectangular clip
// (each sits in a clip window of its own), visibility and opacity only. A
// native may be captured into a picture and hidden while the picture is
// shown in its place (a fade of one picture), then shown again. Pointer, wheel, key and focus events of the drawing area go
// to the element root.
//
// Drawing thread only (the thread running the GTK main context).

#include <gtk/gtk.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/composition/composition.h"
#include "platform/elements/element_root.h"
#include "platform/hosts/headless_host.h"
#include "platform/hosts/window_icons.h"

namespace tavrin::platform::hosts {

// Owns one GObject reference.
template <class T>
class GObjectHolder {
 public:
  GObjectHolder() = default;
  explicit GObjectHolder(T* p) : p_(p) {}
  GObjectHolder(GObjectHolder&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  GObjectHolder& operator=(GObjectHolder&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  GObjectHolder(const GObjectHolder&) = delete;
  GObjectHolder& operator=(const GObjectHolder&) = delete;
  ~GObjectHolder() { reset(); }
  void reset() {
    if (p_) g_object_unref(p_);
    p_ = nullptr;
  }
  [[nodiscard]] T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// A signal connection that is disconnected when the holder goes.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {}
  SignalConnection(SignalConnection&& o) noexcept : instance_(o.instance_), id_(o.id_) { o.id_ = 0; }
  SignalConnection& operator=(SignalConnection&& o) noexcept {
    if (this != &o) {
      disconnect();
      instance_ = o.instance_;
      id_ = o.id_;
      o.id_ = 0;
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }
  void disconnect() {
    if (id_ && instance_ && g_signal_handler_is_connected(instance_, id_)) g_signal_handler_disconnect(instance_, id_);
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

struct GtkWindowOptions {
  int width = 320, height = 240;  // layout units
  std::string title = "window";
  composition::Color background{255, 255, 255, 255};
};

class GtkWindowHost {
 public:
  explicit GtkWindowHost(GtkWindowOptions options);
  ~GtkWindowHost();
  GtkWindowHost(const GtkWindowHost&) = delete;
  GtkWindowHost& operator=(const GtkWindowHost&) = delete;

  [[nodiscard]] composition::Compositor& compositor() { return compositor_; }
  [[nodiscard]] elements::ElementRoot& root() { return root_; }
  [[nodiscard]] GtkWindow* window() const { return GTK_WINDOW(window_); }
  [[nodiscard]] GtkWidget* drawing_area() const { return area_; }
  // The upper drawing area above the natives: it paints the root's upper
  // layer and takes input only on its plates.
  [[nodiscard]] GtkWidget* upper_area() const { return upper_; }
  [[nodiscard]] GtkOverlay* overlay() const { return GTK_OVERLAY(overlay_); }

  void show();
  // The X11 window id of a realized widget's GDK window (0 when none), for
  // screenshots and input tools.
  [[nodiscard]] static unsigned long x11_window_id(GtkWidget* widget);
  // Device pixels per layout unit: the GDK scale factor × gtk-xft-dpi / 96
  // (1 when unset), or TAVRIN_WINDOW_SCALE when set.
  [[nodiscard]] double window_scale() const;
  [[nodiscard]] std::uint64_t frames_painted() const { return frames_painted_; }

  // The display's monitors: outer bounds and work area in device pixels.
  [[nodiscard]] std::vector<DisplayArea> displays() const;
  // The refresh rate of the window's monitor as (millihertz, 1000); zero
  // millihertz means none is known (Xvfb reports none).
  [[nodiscard]] std::pair<int, int> refresh_rate() const;
  // gtk-enable-animations, and a callback when it changes.
  [[nodiscard]] bool animations_enabled() const;
  std::function<void(bool)> animations_enabled_changed;
  // A colour of the desktop's theme (its selected background and text,
  // window background and text), or the default where the theme names none.
  [[nodiscard]] composition::Color ui_element_color(UIElementColor which) const;
  // The theme's style changed: colours may differ.
  std::function<void()> ui_colors_changed;
  // Whether scroll bars hide while unused: GNOME's overlay-scrolling where
  // its settings schema is installed; off when GTK_OVERLAY_SCROLLING is 0;
  // else on, as GTK itself does.
  [[nodiscard]] bool auto_hide_scroll_bars() const;
  // The window's scale changed (its scale factor or the font resolution).
  std::function<void(double scale)> scale_changed;
  // The monitors changed (added, removed, moved or resized).
  std::function<void()> displays_changed;
  // The end of a move or resize: no further change of the window's place
  // or size for `kMoveSizeQuiet`. X11 shows no move loop of its own, so no
  // move or resize is ever in progress as far as callers can ask.
  static constexpr int kMoveSizeQuietMs = 250;
  std::function<void()> move_size_ended;
  [[nodiscard]] static bool is_moved_or_sized() { return false; }
  // Gives the window its icons (_NET_WM_ICON), one square per side.
  void set_icons(const std::vector<IconSquare>& icons);

  // ---- the window itself (device pixels of the screen)
  enum class PresenterState { Restored, Minimized, Maximized, FullScreen };
  // The frame's outer rectangle (decorations included) and the client size.
  [[nodiscard]] elements::Rect outer_bounds() const;
  [[nodiscard]] elements::Size client_size() const;
  // Moves the window's frame to (x, y) and sizes its client area.
  void move_and_resize(elements::Rect place);
  [[nodiscard]] PresenterState presenter_state() const { return state_; }
  std::function<void(PresenterState)> presenter_state_changed;
  void maximize();
  void minimize();
  void restore();
  // The smallest client size the window manager lets the user give it.
  void set_minimum_size(elements::Size size);
  // The last place (the frame's origin, the client size) seen while restored.
  [[nodiscard]] std::optional<elements::Rect> restored_place() const { return restored_place_; }
  // Gives back a restored place: move and resize, then maximize when asked.
  void apply_restored_place(elements::Rect place, bool maximized);
  // An owned window stays above its owner (none: free again).
  void set_owner(GtkWindowHost* owner);
  // A disabled window drops its input and shows as insensitive.
  void set_enabled(bool enabled);
  [[nodiscard]] bool is_enabled() const { return enabled_; }
  void hide();
  [[nodiscard]] bool is_active() const;
  std::function<void(bool)> active_changed;
  // While held, frames are composed but the window keeps its last picture
  // (the background first); released, painting resumes.
  void hold_presenting(bool hold);
  struct PointerMetrics {
    int double_click_time_ms = 400;
    double double_click_distance = 5;  // layout units
    double drag_threshold = 8;          // layout units
  };
  [[nodiscard]] PointerMetrics pointer_metrics() const;

  // The drawing area's accessible object (of the type that lists the
  // accessibility tree's peers as its children).
  [[nodiscard]] AtkObject* accessible() const;

  // A native widget above the drawing area at `frame` (layout units of the
  // root). The host holds a reference until it is removed.
  void add_native(GtkWidget* widget, elements::Rect frame);
  void set_native_frame(GtkWidget* widget, elements::Rect frame);
  void set_native_opacity(GtkWidget* widget, double opacity);
  // Clips the native to `clip` (layout units of the root); none shows all
  // of its frame. A clip that misses the frame hides the native.
  void set_native_clip(GtkWidget* widget, std::optional<elements::Rect> clip);
  void remove_native(GtkWidget* widget);
  // Draws the native as it looks now into a premultiplied ARGB32 picture of
  // its frame at device pixels, and hides it until `release_native_capture`.
  // Nothing when the widget is not a realized native of this host.
  [[nodiscard]] composition::CairoSurfaceHolder capture_native(GtkWidget* widget);
  void release_native_capture(GtkWidget* widget);
  // The clip window holding a native (tests read its allocation).
  [[nodiscard]] GtkWidget* native_holder(GtkWidget* widget) const;

 private:
  struct Native {
    Native(GtkWidget* w, elements::Rect f);
    GObjectHolder<GtkWidget> widget;
    GObjectHolder<GtkWidget> holder;  // the clip window, a child of the overlay
    SignalConnection placed;
    elements::Rect frame;
    std::optional<elements::Rect> clip;
    bool captured = false;
  };
  [[nodiscard]] Native* find_native(GtkWidget* widget);
  [[nodiscard]] const Native* find_holder(GtkWidget* holder) const;
  // The frame and the clip window's rectangle in widget pixels of the
  // overlay; the window is empty when the clip misses the frame.
  [[nodiscard]] std::pair<GdkRectangle, GdkRectangle> native_rects(const Native& n) const;
  void update_native_visibility(Native& n);
  static void on_holder_allocate(GtkWidget*, GdkRectangle*, gpointer self);
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static void on_active(GObject*, GParamSpec*, gpointer self);
  static gboolean on_draw_upper(GtkWidget*, cairo_t* cr, gpointer self);
  void update_plates();
  static void on_before_paint(GdkFrameClock*, gpointer self);
  static void on_after_paint(GdkFrameClock*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion*, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll*, gpointer self);
  static gboolean on_leave(GtkWidget*, GdkEventCrossing*, gpointer self);
  static gboolean on_grab_broken(GtkWidget*, GdkEventGrabBroken*, gpointer self);
  static gboolean on_key(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_popup_menu(GtkWidget*, gpointer self);
  static gboolean on_query_tooltip(GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip*, gpointer self);
  static void on_animations_setting(GObject*, GParamSpec*, gpointer self);
  static void on_scale_setting(GObject*, GParamSpec*, gpointer self);
  static gboolean on_move_size_quiet(gpointer self);
  static gboolean on_child_position(GtkOverlay*, GtkWidget*, GdkRectangle*, gpointer self);
  composition::FrameTime frame_time() const;
  double layout_factor() const;  // layout units per widget pixel is 1 / this

  GtkWindowOptions options_;
  composition::Compositor compositor_;
  elements::ElementRoot root_;
  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list; destroyed in our destructor
  GtkWidget* overlay_ = nullptr;
  GtkWidget* area_ = nullptr;
  GtkWidget* upper_ = nullptr;
  std::vector<elements::Rect> plates_;
  PresenterState state_ = PresenterState::Restored;
  std::optional<elements::Rect> restored_place_;
  bool enabled_ = true;
  bool holding_ = false;
  bool plates_set_ = false;
  std::vector<SignalConnection> connections_;
  std::vector<SignalConnection> clock_connections_;
  std::list<Native> natives_;
  std::uint64_t frames_painted_ = 0;
  std::optional<GdkRectangle> last_configure_;
  guint move_size_timer_ = 0;
};

}  // namespace tavrin::platform::hosts
