#include "platform/hosts/menu_flyout.h"

#include <cmath>

namespace tavrin::platform::hosts {

MenuFlyout::~MenuFlyout() { drop(); }

void MenuFlyout::drop() {
  connections_.clear();
  item_index_.clear();
  if (menu_.get()) {
    gtk_menu_popdown(GTK_MENU(menu_.get()));
    gtk_menu_detach(GTK_MENU(menu_.get()));
  }
  menu_.reset();
  open_ = false;
}

void MenuFlyout::show_at(GtkWindowHost& host, elements::Rect exclusion, FlyoutPlacement placement) {
  drop();
  GtkWidget* menu = gtk_menu_new();
  menu_ = GObjectHolder<GtkWidget>(GTK_WIDGET(g_object_ref_sink(menu)));
  gtk_menu_attach_to_widget(GTK_MENU(menu), host.drawing_area(), nullptr);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuFlyoutItem& it = items[i];
    GtkWidget* w;
    if (it.is_separator) {
      w = gtk_separator_menu_item_new();
    } else if (it.is_toggle) {
      w = gtk_check_menu_item_new_with_label(it.text.c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), it.is_checked);
    } else {
      w = gtk_menu_item_new_with_label(it.text.c_str());
    }
    gtk_widget_set_sensitive(w, it.is_enabled);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    if (!it.is_separator) {
      item_index_.emplace_back(w, i);
      connections_.emplace_back(w, g_signal_connect(w, "activate", G_CALLBACK(on_activate), this));
    }
  }
  connections_.emplace_back(menu, g_signal_connect(menu, "selection-done", G_CALLBACK(on_selection_done), this));
  gtk_widget_show_all(menu);
  GdkRectangle r{composition::saturating_int(std::floor(exclusion.x)), composition::saturating_int(std::floor(exclusion.y)),
                 std::max(1, composition::saturating_int(std::ceil(exclusion.width))),
                 std::max(1, composition::saturating_int(std::ceil(exclusion.height)))};
  GdkGravity anchor = GDK_GRAVITY_SOUTH_WEST, gravity = GDK_GRAVITY_NORTH_WEST;
  switch (placement) {
    case FlyoutPlacement::Bottom: break;
    case FlyoutPlacement::Top: anchor = GDK_GRAVITY_NORTH_WEST, gravity = GDK_GRAVITY_SOUTH_WEST; break;
    case FlyoutPlacement::Right: anchor = GDK_GRAVITY_NORTH_EAST, gravity = GDK_GRAVITY_NORTH_WEST; break;
    case FlyoutPlacement::Left: anchor = GDK_GRAVITY_NORTH_WEST, gravity = GDK_GRAVITY_NORTH_EAST; break;
  }
  gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(host.drawing_area()), &r, anchor, gravity, nullptr);
  open_ = true;
}

void MenuFlyout::hide() {
  if (open_ && menu_.get()) gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu_.get()));
}

void MenuFlyout::on_activate(GtkMenuItem* item, gpointer self) {
  auto* m = static_cast<MenuFlyout*>(self);
  for (const auto& [w, i] : m->item_index_) {
    if (w != GTK_WIDGET(item) || i >= m->items.size()) continue;
    MenuFlyoutItem& it = m->items[i];
    if (it.is_toggle) it.is_checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
    if (it.click) {
      try {
        it.click();
      } catch (...) {
        // A callback is an entry: nothing unwinds through GTK.
      }
    }
  }
}

void MenuFlyout::on_selection_done(GtkMenuShell*, gpointer self) {
  auto* m = static_cast<MenuFlyout*>(self);
  if (!m->open_) return;
  m->open_ = false;
  if (m->closed) {
    try {
      m->closed();
    } catch (...) {
    }
  }
}

}  // namespace tavrin::platform::hosts
