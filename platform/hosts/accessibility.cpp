#include "platform/hosts/accessibility.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cmath>

namespace tavrin::platform::hosts {

namespace {

// ---- the peer object

struct PeerAccessible {
  AtkObject parent;
  AccessiblePeer* peer;
  AccessibilityTree* tree;
  AtkObject* parent_object;
};
struct PeerAccessibleClass {
  AtkObjectClass parent_class;
};

void peer_component_init(AtkComponentIface* iface);
void peer_action_init(AtkActionIface* iface);
void peer_value_init(AtkValueIface* iface);

G_DEFINE_TYPE_WITH_CODE(PeerAccessible, peer_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, peer_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, peer_action_init)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, peer_value_init))

PeerAccessible* as_peer(gpointer o) { return reinterpret_cast<PeerAccessible*>(o); }

AtkRole role_of(PeerRole r) {
  switch (r) {
    case PeerRole::Button: return ATK_ROLE_PUSH_BUTTON;
    case PeerRole::MenuButton: return ATK_ROLE_PUSH_BUTTON_MENU;
    case PeerRole::Switch: return ATK_ROLE_TOGGLE_BUTTON;
    case PeerRole::Slider: return ATK_ROLE_SLIDER;
    case PeerRole::Text: return ATK_ROLE_STATIC;
    case PeerRole::Image: return ATK_ROLE_IMAGE;
    case PeerRole::Group: return ATK_ROLE_GROUPING;
    case PeerRole::HostElements: return ATK_ROLE_EMBEDDED;
    case PeerRole::OsControl: return ATK_ROLE_PANEL;
    case PeerRole::Dialog: return ATK_ROLE_DIALOG;
  }
  return ATK_ROLE_UNKNOWN;
}

const gchar* peer_get_name(AtkObject* o) {
  auto* p = as_peer(o);
  return p->peer ? p->peer->name.c_str() : "";
}

const gchar* peer_get_description(AtkObject* o) {
  auto* p = as_peer(o);
  return p->peer ? p->peer->description.c_str() : "";
}

AtkRole peer_get_role(AtkObject* o) {
  auto* p = as_peer(o);
  return p->peer ? role_of(p->peer->role) : ATK_ROLE_INVALID;
}

gint peer_get_n_children(AtkObject* o) {
  auto* p = as_peer(o);
  return p->peer ? static_cast<gint>(p->peer->children.size()) : 0;
}

AtkObject* peer_ref_child(AtkObject* o, gint i) {
  auto* p = as_peer(o);
  if (!p->peer || !p->tree || i < 0 || i >= static_cast<gint>(p->peer->children.size())) return nullptr;
  const auto& child = p->peer->children[static_cast<std::size_t>(i)];
  if (child->role == PeerRole::OsControl && child->native) return ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(child->native)));
  AtkObject* c = p->tree->atk_of(child);
  as_peer(c)->parent_object = o;
  return ATK_OBJECT(g_object_ref(c));
}

AtkObject* peer_get_parent(AtkObject* o) { return as_peer(o)->parent_object; }

AtkStateSet* peer_ref_state_set(AtkObject* o) {
  AtkStateSet* s = ATK_OBJECT_CLASS(peer_accessible_parent_class)->ref_state_set(o);
  auto* p = as_peer(o);
  if (!p->peer) {
    atk_state_set_add_state(s, ATK_STATE_DEFUNCT);
    return s;
  }
  atk_state_set_add_state(s, ATK_STATE_VISIBLE);
  atk_state_set_add_state(s, ATK_STATE_SHOWING);
  atk_state_set_add_state(s, ATK_STATE_ENABLED);
  atk_state_set_add_state(s, ATK_STATE_SENSITIVE);
  if (p->peer->role == PeerRole::Switch) {
    atk_state_set_add_state(s, ATK_STATE_CHECKABLE);
    if (p->peer->checked) atk_state_set_add_state(s, ATK_STATE_CHECKED);
  }
  if (p->peer->element && p->peer->element->is_tab_stop) atk_state_set_add_state(s, ATK_STATE_FOCUSABLE);
  return s;
}

void peer_accessible_class_init(PeerAccessibleClass* k) {
  AtkObjectClass* c = ATK_OBJECT_CLASS(k);
  c->get_name = peer_get_name;
  c->get_description = peer_get_description;
  c->get_role = peer_get_role;
  c->get_n_children = peer_get_n_children;
  c->ref_child = peer_ref_child;
  c->get_parent = peer_get_parent;
  c->ref_state_set = peer_ref_state_set;
}

void peer_accessible_init(PeerAccessible* p) {
  p->peer = nullptr;
  p->tree = nullptr;
  p->parent_object = nullptr;
}

void peer_get_extents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h, AtkCoordType type) {
  auto* p = as_peer(c);
  *x = *y = *w = *h = 0;
  if (!p->peer || !p->peer->element || !p->tree) return;
  const elements::UIElement& e = *p->peer->element;
  const auto m = e.transform_to_root();
  const auto a = m.apply({0, 0});
  const auto b = m.apply({e.render_size().width, e.render_size().height});
  GtkWidget* area = p->tree->host().drawing_area();
  gint ox = 0, oy = 0;
  if (type == ATK_XY_SCREEN) {
    if (GdkWindow* win = gtk_widget_get_window(area)) gdk_window_get_origin(win, &ox, &oy);
  } else {
    gtk_widget_translate_coordinates(area, gtk_widget_get_toplevel(area), 0, 0, &ox, &oy);
  }
  *x = ox + composition::saturating_int(std::floor(std::min(a.x, b.x)));
  *y = oy + composition::saturating_int(std::floor(std::min(a.y, b.y)));
  *w = composition::saturating_int(std::ceil(std::fabs(b.x - a.x)));
  *h = composition::saturating_int(std::ceil(std::fabs(b.y - a.y)));
}

void peer_component_init(AtkComponentIface* iface) { iface->get_extents = peer_get_extents; }

gint peer_get_n_actions(AtkAction* a) {
  auto* p = as_peer(a);
  return p->peer && p->peer->invoke ? 1 : 0;
}
const gchar* peer_action_name(AtkAction* a, gint i) { return i == 0 && peer_get_n_actions(a) ? "click" : nullptr; }
gboolean peer_do_action(AtkAction* a, gint i) {
  auto* p = as_peer(a);
  if (i != 0 || !p->peer || !p->peer->invoke) return FALSE;
  p->peer->invoke();
  return TRUE;
}
void peer_action_init(AtkActionIface* iface) {
  iface->get_n_actions = peer_get_n_actions;
  iface->get_name = peer_action_name;
  iface->do_action = peer_do_action;
}

void peer_get_value_and_text(AtkValue* v, gdouble* value, gchar** text) {
  auto* p = as_peer(v);
  *value = p->peer ? p->peer->value : 0;
  if (text) *text = nullptr;
}
AtkRange* peer_get_range(AtkValue* v) {
  auto* p = as_peer(v);
  return p->peer ? atk_range_new(p->peer->minimum, p->peer->maximum, nullptr) : nullptr;
}
void peer_set_value(AtkValue* v, gdouble value) {
  auto* p = as_peer(v);
  if (!p->peer || p->peer->role != PeerRole::Slider) return;
  value = std::clamp(composition::finite_or_zero(value), p->peer->minimum, p->peer->maximum);
  p->peer->value = value;
  if (p->peer->set_value) p->peer->set_value(value);
}
void peer_value_init(AtkValueIface* iface) {
  iface->get_value_and_text = peer_get_value_and_text;
  iface->get_range = peer_get_range;
  iface->set_value = peer_set_value;
}

// ---- the drawing area's accessible: a widget accessible whose children
// are the tree's peers.

struct AreaAccessible {
  GtkWidgetAccessible parent;
  AccessibilityTree* tree;
};
struct AreaAccessibleClass {
  GtkWidgetAccessibleClass parent_class;
};
G_DEFINE_TYPE(AreaAccessible, area_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)

AreaAccessible* as_area(gpointer o) { return reinterpret_cast<AreaAccessible*>(o); }

gint area_get_n_children(AtkObject* o) {
  auto* a = as_area(o);
  return a->tree ? static_cast<gint>(a->tree->peers().size()) : 0;
}

AtkObject* area_ref_child(AtkObject* o, gint i) {
  auto* a = as_area(o);
  if (!a->tree || i < 0 || i >= static_cast<gint>(a->tree->peers().size())) return nullptr;
  const auto& peer = a->tree->peers()[static_cast<std::size_t>(i)];
  if (peer->role == PeerRole::OsControl && peer->native) return ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(peer->native)));
  AtkObject* c = a->tree->atk_of(peer);
  as_peer(c)->parent_object = o;
  return ATK_OBJECT(g_object_ref(c));
}

void area_accessible_class_init(AreaAccessibleClass* k) {
  ATK_OBJECT_CLASS(k)->get_n_children = area_get_n_children;
  ATK_OBJECT_CLASS(k)->ref_child = area_ref_child;
}
void area_accessible_init(AreaAccessible* a) { a->tree = nullptr; }

}  // namespace

GType drawing_area_accessible_type() { return area_accessible_get_type(); }

AccessibilityTree::AccessibilityTree(GtkWindowHost& host) : host_(host) {
  AtkObject* area = host_.accessible();
  if (area && G_TYPE_CHECK_INSTANCE_TYPE(area, area_accessible_get_type())) as_area(area)->tree = this;
}

AccessibilityTree::~AccessibilityTree() {
  if (AtkObject* area = drawing_area_accessible()) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(area, area_accessible_get_type())) as_area(area)->tree = nullptr;
  }
  for (auto& [peer, o] : objects_) {
    as_peer(o)->peer = nullptr;
    as_peer(o)->tree = nullptr;
    g_object_unref(o);
  }
}

AtkObject* AccessibilityTree::drawing_area_accessible() const { return host_.accessible(); }

void AccessibilityTree::set_peers(std::vector<std::shared_ptr<AccessiblePeer>> peers) {
  for (auto& [peer, o] : objects_) {
    as_peer(o)->peer = nullptr;
    as_peer(o)->tree = nullptr;
    g_object_unref(o);
  }
  objects_.clear();
  peers_ = std::move(peers);
  if (AtkObject* area = drawing_area_accessible()) g_signal_emit_by_name(area, "visible-data-changed");
}

AtkObject* AccessibilityTree::atk_of(const std::shared_ptr<AccessiblePeer>& peer) {
  for (auto& [p, o] : objects_) {
    if (p == peer.get()) return o;
  }
  AtkObject* o = ATK_OBJECT(g_object_new(peer_accessible_get_type(), nullptr));
  as_peer(o)->peer = peer.get();
  as_peer(o)->tree = this;
  objects_.emplace_back(peer.get(), o);
  return o;
}

}  // namespace tavrin::platform::hosts
