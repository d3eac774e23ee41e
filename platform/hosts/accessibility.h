#pragma once

// Accessibility peers of a window's drawn elements: ATK objects under the
// drawing area's accessible. A peer names its role, its name and state, the
// element whose drawn bounds are its extents, and its children; buttons
// offer one action ("click"), sliders an AtkValue, switches the CHECKED
// state. An OsControl peer stands for a lent native widget and answers with
// that widget's own accessible.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/elements/element.h"
#include "platform/hosts/gtk_window_host.h"

namespace tavrin::platform::hosts {

enum class PeerRole { Button, MenuButton, Switch, Slider, Text, Image, Group, HostElements, OsControl, Dialog };

struct AccessiblePeer {
  PeerRole role = PeerRole::Group;
  std::string name;
  std::string description;
  bool checked = false;
  double value = 0, minimum = 0, maximum = 100;
  elements::UIElement* element = nullptr;  // extents come from its drawn bounds
  GtkWidget* native = nullptr;             // OsControl: the lent widget
  std::vector<std::shared_ptr<AccessiblePeer>> children;
  std::function<void()> invoke;                 // buttons
  std::function<void(double)> set_value;        // sliders
};

// The accessible type of the host's drawing area.
[[nodiscard]] GType drawing_area_accessible_type();

class AccessibilityTree {
 public:
  explicit AccessibilityTree(GtkWindowHost& host);
  ~AccessibilityTree();
  AccessibilityTree(const AccessibilityTree&) = delete;
  AccessibilityTree& operator=(const AccessibilityTree&) = delete;

  // Replaces the peers under the drawing area's accessible.
  void set_peers(std::vector<std::shared_ptr<AccessiblePeer>> peers);
  [[nodiscard]] AtkObject* drawing_area_accessible() const;
  // The peer's ATK object (made on first use; the tree owns it).
  [[nodiscard]] AtkObject* atk_of(const std::shared_ptr<AccessiblePeer>& peer);
  [[nodiscard]] const std::vector<std::shared_ptr<AccessiblePeer>>& peers() const { return peers_; }
  [[nodiscard]] GtkWindowHost& host() const { return host_; }

 private:
  GtkWindowHost& host_;
  std::vector<std::shared_ptr<AccessiblePeer>> peers_;
  std::vector<std::pair<AccessiblePeer*, AtkObject*>> objects_;
};

}  // namespace tavrin::platform::hosts
