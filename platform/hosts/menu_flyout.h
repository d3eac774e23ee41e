#pragma once

// A pop-up menu of plain and toggle items shown next to a rectangle of a
// window's drawing area (a GtkMenu placed with gtk_menu_popup_at_rect).
// `closed` follows GTK's "selection-done": it comes once per showing,
// whether an item was chosen or the menu was dismissed.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/elements/element.h"
#include "platform/hosts/gtk_window_host.h"

namespace tavrin::platform::hosts {

struct MenuFlyoutItem {
  std::string text;
  bool is_toggle = false;
  bool is_checked = false;
  bool is_enabled = true;
  bool is_separator = false;
  std::function<void()> click;
};

enum class FlyoutPlacement { Bottom, Top, Right, Left };

class MenuFlyout {
 public:
  MenuFlyout() = default;
  ~MenuFlyout();
  MenuFlyout(const MenuFlyout&) = delete;
  MenuFlyout& operator=(const MenuFlyout&) = delete;

  std::vector<MenuFlyoutItem> items;
  std::function<void()> closed;

  // Shows the menu beside `exclusion` (layout units of the host's root)
  // on the side `placement` names.
  void show_at(GtkWindowHost& host, elements::Rect exclusion, FlyoutPlacement placement = FlyoutPlacement::Bottom);
  void hide();
  [[nodiscard]] bool is_open() const { return open_; }
  [[nodiscard]] GtkWidget* menu() const { return menu_.get(); }

 private:
  static void on_activate(GtkMenuItem* item, gpointer self);
  static void on_selection_done(GtkMenuShell*, gpointer self);
  void drop();
  GObjectHolder<GtkWidget> menu_;
  std::vector<SignalConnection> connections_;
  std::vector<std::pair<GtkWidget*, std::size_t>> item_index_;
  bool open_ = false;
};

}  // namespace tavrin::platform::hosts
