#include "desktop/RenderTree/render_mirror.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "desktop/WireBytes/desktop_fault.h"
#include "desktop/WireBytes/overloaded.h"
#include "desktop/WireBytes/wire_bytes.h"

namespace tavrin::desktop::render_tree {
namespace {

using NodePtr = std::shared_ptr<MirrorNode>;
using PlacePtr = std::shared_ptr<MirrorPlace>;
using IdSet = std::unordered_set<RenderNodeId, RenderNodeIdHash>;

// What a prop value carries: a child (a node value) or a destination's node.
struct Carried {
  RenderChild child;
  bool destination = false;
};

std::vector<Carried> roots_carried_by(const RenderValue* value) {
  std::vector<Carried> out;
  if (!value) return out;
  if (const auto* node = std::get_if<value::Node>(value)) {
    out.push_back({node->value, false});
  } else if (const auto* path = std::get_if<value::Destinations>(value)) {
    for (const auto& entry : path->value.entries) out.push_back({RenderChild(entry.node), true});
  }
  return out;
}

// UTF-8 to UTF-16 code units, for the ordinal order of prop names.
std::u16string utf16(std::string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t cp;
    std::size_t n;
    if (b < 0x80) { cp = b; n = 1; }
    else if (b < 0xE0) { cp = b & 0x1F; n = 2; }
    else if (b < 0xF0) { cp = b & 0x0F; n = 3; }
    else { cp = b & 0x07; n = 4; }
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

bool is_ended(const MirrorMember& m) {
  const auto* place = std::get_if<PlacePtr>(&m);
  return place && (*place)->ended;
}
bool is_ended(const NodePtr&) { return false; }

// The list index for change index k: the counted members (all but ended
// places) before it. Beyond the count: the end, with the count to report.
template <class List>
std::pair<std::size_t, std::optional<std::int32_t>> position_in(const List& list, std::uint32_t k) {
  std::uint32_t counted = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (is_ended(list[i])) continue;
    if (counted == k) return {i, std::nullopt};
    ++counted;
  }
  if (k == counted) return {list.size(), std::nullopt};
  return {list.size(), static_cast<std::int32_t>(counted)};
}

template <class T>
void set_name(NameMap<T>& map, const std::string& name, std::optional<T> value) {
  auto it = std::find_if(map.begin(), map.end(), [&](const auto& e) { return e.first == name; });
  if (it != map.end()) {
    if (value) {
      it->second = std::move(*value);
    } else {
      map.erase(it);
    }
    return;
  }
  if (!value) return;
  auto at = std::find_if(map.begin(), map.end(), [&](const auto& e) { return wire_bytes::key_precedes(name, e.first); });
  map.insert(at, {name, std::move(*value)});
}

// Moves the members standing under a node (children, then prop roots) out.
void take_under(MirrorNode& node, std::vector<MirrorMember>& out) {
  for (auto& c : node.children) out.push_back(std::move(c));
  node.children.clear();
  for (auto& [id, m] : node.prop_nodes) out.push_back(std::move(m));
  node.prop_nodes.clear();
}

std::string print_site(const MirrorFaultSite& s) { return to_string(s); }

}  // namespace

RenderNodeId id_of(const MirrorMember& member) {
  return std::visit([](const auto& p) { return p->id; }, member);
}

bool same(const MirrorMember& a, const MirrorMember& b) {
  return a.index() == b.index() && std::visit([](const auto& p) { return static_cast<const void*>(p.get()); }, a) ==
                                       std::visit([](const auto& p) { return static_cast<const void*>(p.get()); }, b);
}

bool curve_moves(const RenderCurve& curve) {
  return std::visit(Overloaded{
                        [](const TimingCurve& c) { return c.duration > 0; },
                        [](const EaseCurve& c) { return c.duration > 0; },
                        [](const SpringCurve&) { return true; },
                        [](const InterpolatingSpringCurve&) { return true; },
                    },
                    curve.kind);
}

// Releases a deep tree without deep recursion: members are moved out of each
// node that is about to die before it dies.
MirrorNode::~MirrorNode() {
  std::vector<MirrorMember> pending;
  take_under(*this, pending);
  while (!pending.empty()) {
    MirrorMember m = std::move(pending.back());
    pending.pop_back();
    if (auto* node = std::get_if<NodePtr>(&m)) {
      if (node->use_count() == 1) take_under(**node, pending);
    } else if (auto& place = std::get<PlacePtr>(m); place.use_count() == 1) {
      if (place->held) pending.emplace_back(std::move(place->held));
      if (place->leaving_node) pending.emplace_back(std::move(place->leaving_node));
    }
  }
}

void MirrorNode::set_values(NameMap<RenderValue> new_values) {
  values = std::move(new_values);
  props = read_atom_props(atom, values);
}

std::vector<MirrorMember> MirrorNode::prop_nodes_in_id_order() const {
  std::vector<MirrorMember> out;
  for (const auto& [id, m] : prop_nodes) out.push_back(m);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return id_of(a) < id_of(b); });
  return out;
}

std::vector<MirrorMember> MirrorNode::prop_roots(std::string_view prop) const {
  std::vector<MirrorMember> out;
  for (const auto& [id, m] : prop_nodes) {
    const auto& at = std::visit([](const auto& p) -> const MirrorAttachment& { return p->attachment; }, m);
    if (const auto* of = std::get_if<attachment::PropOf>(&at); of && of->prop == prop) out.push_back(m);
  }
  return out;
}

void MirrorNode::mark_leaving() {
  std::vector<MirrorMember> stack{shared_from_this()};
  while (!stack.empty()) {
    MirrorMember m = std::move(stack.back());
    stack.pop_back();
    if (auto* place = std::get_if<PlacePtr>(&m)) {
      if ((*place)->held) stack.emplace_back((*place)->held);
      continue;
    }
    auto& node = std::get<NodePtr>(m);
    node->leaving = true;
    for (const auto& c : node->children) stack.push_back(c);
    for (const auto& [id, p] : node->prop_nodes) stack.push_back(p);
  }
}

void MirrorPlace::hold(std::shared_ptr<MirrorNode> node) {
  held = std::move(node);
  leaving_node.reset();
  leaving_play.reset();
}

void MirrorPlace::start_leaving(RenderTransitionPlay play) {
  leaving_node = std::move(held);
  leaving_play = std::move(play);
  held.reset();
}

std::string to_string(const MirrorFaultSite& s) {
  return std::visit(Overloaded{
                        [](const site::RegionRoot& x) { return "RegionRoot { Index = " + std::to_string(x.index) + " }"; },
                        [](const site::OverlayRoot& x) { return "OverlayRoot { Index = " + std::to_string(x.index) + " }"; },
                        [](const site::Change& x) { return "Change { Index = " + std::to_string(x.index) + " }"; },
                        [](const site::Scope& x) { return "Scope { Index = " + std::to_string(x.index) + " }"; },
                        [](const site::Scroll&) { return std::string("Scroll { }"); },
                    },
                    s);
}

std::string to_string(const MirrorFault& f) {
  auto with_node = [](const char* name, const MirrorFaultSite& s, const char* member, RenderNodeId id) {
    return std::string(name) + " { Site = " + print_site(s) + ", " + member + " = " + id.to_string() + " }";
  };
  return std::visit(
      Overloaded{
          [](const fault::Undecodable& x) { return "Undecodable { Fault = " + render_wire::to_string(x.fault) + " }"; },
          [](const fault::NotARenderUpdate&) { return std::string("NotARenderUpdate { }"); },
          [](const fault::TransactionBeforeWholeTree&) { return std::string("TransactionBeforeWholeTree { }"); },
          [&](const fault::UnknownNode& x) { return with_node("UnknownNode", x.site, "Node", x.node); },
          [&](const fault::DuplicateNode& x) { return with_node("DuplicateNode", x.site, "Node", x.node); },
          [](const fault::IndexBeyondChildren& x) {
            return "IndexBeyondChildren { Site = " + print_site(x.site) + ", Parent = " + render_wire::to_string(x.parent) +
                   ", Index = " + std::to_string(x.index) + ", Count = " + std::to_string(x.count) + " }";
          },
          [&](const fault::MoveOutOfList& x) { return with_node("MoveOutOfList", x.site, "Node", x.node); },
          [&](const fault::PlaceTakesOneNode& x) { return with_node("PlaceTakesOneNode", x.site, "Place", x.place); },
          [&](const fault::PlaceOutsideItsLists& x) { return with_node("PlaceOutsideItsLists", x.site, "Place", x.place); },
          [](const fault::UnreadableProps& x) {
            return "UnreadableProps { Site = " + print_site(x.site) + ", Node = " + x.node.to_string() +
                   ", Fault = " + render_tree::to_string(x.fault) + " }";
          },
          [&](const fault::StyleOutsideDeclared& x) { return with_node("StyleOutsideDeclared", x.site, "Node", x.node); },
          [&](const fault::ScopeOnNodeThatOpensNone& x) {
            return with_node("ScopeOnNodeThatOpensNone", x.site, "Node", x.node);
          },
      },
      f);
}

struct RenderMirror::Notes {
  std::vector<MirrorStep> steps;
  std::vector<MirrorFault> faults;
  MirrorFaultSite site = site::Scroll{};
};

RenderMirror::~RenderMirror() {
  // Drop the lookup first so the roots release their trees iteratively.
  members_.clear();
}

std::vector<std::string> RenderMirror::names_in_order(const NameMap<RenderValue>& values) {
  std::vector<std::string> names;
  for (const auto& [name, v] : values) names.push_back(name);
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return utf16(a) < utf16(b); });
  return names;
}

std::shared_ptr<MirrorNode> RenderMirror::node_named(RenderNodeId id) const {
  auto it = members_.find(id);
  if (it == members_.end()) return nullptr;
  const auto* node = std::get_if<NodePtr>(&it->second);
  return node ? *node : nullptr;
}

MirrorOutcome RenderMirror::apply(std::span<const std::uint8_t> bytes) {
  auto refused = [](MirrorFault f) {
    MirrorOutcome out{applied::Nothing{}, {}, {std::move(f)}, std::nullopt, false};
    return out;
  };
  auto decoded = RenderWireDecoder::decode(bytes);
  if (!decoded) return refused(fault::Undecodable{decoded.error()});
  if (std::holds_alternative<message::WindowChange>(*decoded)) return refused(fault::NotARenderUpdate{});
  Notes notes;
  const auto before = visibility_;
  MirrorOutcome out;
  if (const auto* tree = std::get_if<message::WholeTree>(&*decoded)) {
    apply_whole_tree(tree->value, notes);
    out.applied = applied::WholeTree{tree->value.animation};
    out.scroll = held_scroll(tree->value.scroll, notes);
  } else {
    const auto& transaction = std::get<message::Transaction>(*decoded).value;
    if (!has_whole_tree_) return refused(fault::TransactionBeforeWholeTree{});
    apply_transaction(transaction, notes);
    out.applied = applied::Transaction{transaction.animation};
    out.scroll = held_scroll(transaction.scroll, notes);
  }
  out.steps = std::move(notes.steps);
  out.faults = std::move(notes.faults);
  out.visibility_changed = before != visibility_;
  return out;
}

std::optional<RenderScroll> RenderMirror::held_scroll(const std::optional<RenderScroll>& scroll, Notes& notes) const {
  if (!scroll) return std::nullopt;
  const RenderNodeId id = std::visit([](const auto& s) { return s.node; }, *scroll);
  if (node_named(id)) return scroll;
  notes.faults.push_back(fault::UnknownNode{site::Scroll{}, id});
  return std::nullopt;
}

void RenderMirror::apply_whole_tree(const RenderWholeTree& tree, Notes& notes) {
  if (turn_ == INT32_MAX) program_fault("RenderMirror::apply", "the turn passed the largest signed 32-bit number");
  ++turn_;
  for (const auto& m : region_roots_) notes.steps.push_back(step::Gone{m});
  for (const auto& n : overlay_roots_) notes.steps.push_back(step::Gone{n});
  members_.clear();
  region_roots_.clear();
  overlay_roots_.clear();
  has_whole_tree_ = true;
  for (std::size_t i = 0; i < tree.region_roots.size(); ++i) {
    notes.site = site::RegionRoot{static_cast<std::int32_t>(i)};
    const auto& item = tree.region_roots[i];
    if (auto dup = first_held_id({item})) {
      notes.faults.push_back(fault::DuplicateNode{notes.site, *dup});
      continue;
    }
    MirrorMember m = stand(item, attachment::RegionRoot{}, notes);
    region_roots_.push_back(m);
    notes.steps.push_back(step::Stood{m, static_cast<std::int32_t>(region_roots_.size() - 1)});
  }
  for (std::size_t i = 0; i < tree.overlay_roots.size(); ++i) {
    notes.site = site::OverlayRoot{static_cast<std::int32_t>(i)};
    const auto& item = tree.overlay_roots[i];
    if (const auto* gate = std::get_if<RenderGate>(&item)) {
      notes.faults.push_back(fault::PlaceOutsideItsLists{notes.site, gate->id});
      continue;
    }
    if (auto dup = first_held_id({item})) {
      notes.faults.push_back(fault::DuplicateNode{notes.site, *dup});
      continue;
    }
    MirrorMember m = stand(item, attachment::OverlayRoot{}, notes);
    overlay_roots_.push_back(std::get<NodePtr>(m));
    notes.steps.push_back(step::Stood{m, static_cast<std::int32_t>(overlay_roots_.size() - 1)});
  }
  visibility_ = tree.content_visibility;
}

void RenderMirror::apply_transaction(const RenderTransaction& transaction, Notes& notes) {
  if (turn_ == INT32_MAX) program_fault("RenderMirror::apply", "the turn passed the largest signed 32-bit number");
  ++turn_;
  for (std::size_t i = 0; i < transaction.changes.size(); ++i) {
    notes.site = site::Change{static_cast<std::int32_t>(i)};
    std::visit(Overloaded{
                   [&](const ChangeInsert& c) { insert(c, notes); },
                   [&](const ChangeRemove& c) { remove(c, notes); },
                   [&](const ChangeMove& c) { move(c, notes); },
                   [&](const ChangeUpdate& c) { update(c, notes); },
               },
               transaction.changes[i]);
  }
  if (const auto* scoped = std::get_if<AnimationScoped>(&transaction.animation)) {
    for (std::size_t i = 0; i < scoped->scopes.size(); ++i) {
      notes.site = site::Scope{static_cast<std::int32_t>(i)};
      const auto& scope = scoped->scopes[i];
      auto node = node_named(scope.node);
      if (!node) {
        notes.faults.push_back(fault::UnknownNode{notes.site, scope.node});
      } else if (!node->opens_scopes) {
        notes.faults.push_back(fault::ScopeOnNodeThatOpensNone{notes.site, scope.node});
      } else {
        node->scope = MirrorScope{scope.curve, turn_};
      }
    }
  }
  if (transaction.content_visibility) visibility_ = transaction.content_visibility;
}

// Pre-order over what would stand, with one set of the ids seen.
std::optional<RenderNodeId> RenderMirror::first_held_id(const std::vector<RenderChild>& items) const {
  IdSet seen;
  std::vector<const RenderChild*> stack;
  std::vector<RenderChild> holders;  // node pointers wrapped as children
  holders.reserve(0);
  std::vector<std::shared_ptr<const RenderNode>> node_stack;
  // Two kinds of work: a child (node or gate) or a bare node.
  struct Work {
    const RenderGate* gate;
    const RenderNode* node;
  };
  std::vector<Work> work;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (const auto* gate = std::get_if<RenderGate>(&*it)) {
      work.push_back({gate, nullptr});
    } else {
      work.push_back({nullptr, std::get<std::shared_ptr<const RenderNode>>(*it).get()});
    }
  }
  auto push_child = [&](std::vector<Work>& into, const RenderChild& c) {
    if (const auto* gate = std::get_if<RenderGate>(&c)) {
      into.push_back({gate, nullptr});
    } else {
      into.push_back({nullptr, std::get<std::shared_ptr<const RenderNode>>(c).get()});
    }
  };
  while (!work.empty()) {
    const Work w = work.back();
    work.pop_back();
    const RenderNodeId id = w.gate ? w.gate->id : w.node->id;
    if (members_.count(id) || !seen.insert(id).second) return id;
    if (w.gate) {
      if (w.gate->node) work.push_back({nullptr, w.gate->node.get()});
      continue;
    }
    std::vector<Work> next;
    for (const auto& c : w.node->children) push_child(next, c);
    for (const auto& name : names_in_order(w.node->props)) {
      for (const auto& carried : roots_carried_by(find_name(w.node->props, name))) push_child(next, carried.child);
    }
    for (auto it = next.rbegin(); it != next.rend(); ++it) work.push_back(*it);
  }
  return std::nullopt;
}

MirrorMember RenderMirror::stand(const RenderChild& top, MirrorAttachment top_attachment, Notes& notes) {
  struct Work {
    const RenderGate* gate = nullptr;
    std::shared_ptr<const RenderNode> node;
    MirrorAttachment attachment;
    NodePtr finish;  // report the node's unreadable props, after all under it stood
  };
  auto attach = [](const MirrorAttachment& at, const MirrorMember& m) {
    std::visit(Overloaded{
                   [](const attachment::RegionRoot&) {},
                   [](const attachment::OverlayRoot&) {},
                   [&](const attachment::ChildOf& c) { c.parent.lock()->children.push_back(m); },
                   [&](const attachment::PropOf& p) { p.owner.lock()->prop_nodes.emplace(id_of(m), m); },
                   [&](const attachment::HeldBy& h) { h.place.lock()->hold(std::get<NodePtr>(m)); },
               },
               at);
  };
  auto join = [&](const MirrorMember& m) {
    if (!members_.emplace(id_of(m), m).second) {
      program_fault("RenderMirror::stand", "a second member for " + id_of(m).to_string());
    }
  };
  std::optional<MirrorMember> result;
  std::vector<Work> work;
  auto push_child = [](std::vector<Work>& into, const RenderChild& c, MirrorAttachment at) {
    if (const auto* gate = std::get_if<RenderGate>(&c)) {
      into.push_back({gate, nullptr, std::move(at), nullptr});
    } else {
      into.push_back({nullptr, std::get<std::shared_ptr<const RenderNode>>(c), std::move(at), nullptr});
    }
  };
  push_child(work, top, std::move(top_attachment));
  while (!work.empty()) {
    Work w = std::move(work.back());
    work.pop_back();
    if (w.finish) {
      if (!w.finish->props) notes.faults.push_back(fault::UnreadableProps{notes.site, w.finish->id, w.finish->props.error()});
      continue;
    }
    const bool is_top = !result.has_value();
    if (w.gate) {
      auto place = std::make_shared<MirrorPlace>();
      place->id = w.gate->id;
      place->layout = w.gate->layout;
      place->attachment = w.attachment;
      MirrorMember m = place;
      join(m);
      if (is_top) {
        result = m;
      } else {
        attach(w.attachment, m);
      }
      if (w.gate->node) work.push_back({nullptr, w.gate->node, attachment::HeldBy{place}, nullptr});
      continue;
    }
    const RenderNode& r = *w.node;
    auto node = std::make_shared<MirrorNode>();
    node->id = r.id;
    node->attachment = w.attachment;
    node->atom = r.atom;
    node->style = r.style;
    node->style_members = r.style_members;
    node->names = r.names;
    node->motion = r.motion;
    node->gesture = r.gesture;
    node->loading = r.loading;
    node->fixed_uses = r.fixed_uses;
    node->entrance = r.entrance;
    node->element = r.element;
    node->opens_scopes = r.opens_scopes;
    node->node_mark = r.node_mark;
    node->born_turn = turn_;
    node->changed_turn = turn_;
    node->set_values(r.props);
    MirrorMember m = node;
    join(m);
    if (is_top) {
      result = m;
    } else {
      attach(w.attachment, m);
    }
    // Children in order, then prop roots by ordinal name, then the report.
    work.push_back({nullptr, nullptr, attachment::RegionRoot{}, node});
    std::vector<Work> next;
    for (const auto& c : r.children) push_child(next, c, attachment::ChildOf{node});
    for (const auto& name : names_in_order(r.props)) {
      for (const auto& carried : roots_carried_by(find_name(r.props, name))) {
        push_child(next, carried.child, attachment::PropOf{node, name});
      }
    }
    for (auto it = next.rbegin(); it != next.rend(); ++it) work.push_back(std::move(*it));
  }
  return *result;
}

void RenderMirror::forget(const MirrorMember& top) {
  std::vector<MirrorMember> stack{top};
  while (!stack.empty()) {
    MirrorMember m = std::move(stack.back());
    stack.pop_back();
    auto it = members_.find(id_of(m));
    if (it != members_.end() && same(it->second, m)) members_.erase(it);
    if (auto* place = std::get_if<PlacePtr>(&m)) {
      if ((*place)->held) stack.emplace_back((*place)->held);
      continue;
    }
    const auto& node = std::get<NodePtr>(m);
    for (const auto& c : node->children) stack.push_back(c);
    for (const auto& [id, p] : node->prop_nodes) stack.push_back(p);
  }
}

void RenderMirror::detach(const MirrorMember& member) {
  const auto& at = std::visit([](const auto& p) -> const MirrorAttachment& { return p->attachment; }, member);
  auto erase_from = [&](std::vector<MirrorMember>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& m) { return same(m, member); }), list.end());
  };
  std::visit(Overloaded{
                 [&](const attachment::RegionRoot&) { erase_from(region_roots_); },
                 [&](const attachment::OverlayRoot&) {
                   const auto* node = std::get_if<NodePtr>(&member);
                   if (node) overlay_roots_.erase(std::remove(overlay_roots_.begin(), overlay_roots_.end(), *node),
                                                  overlay_roots_.end());
                 },
                 [&](const attachment::ChildOf& c) {
                   if (auto parent = c.parent.lock()) erase_from(parent->children);
                 },
                 [&](const attachment::PropOf& p) { without_prop_root(p, member); },
                 [&](const attachment::HeldBy& h) {
                   if (auto place = h.place.lock(); place && place->held == std::get<NodePtr>(member)) place->held.reset();
                 },
             },
             at);
}

void RenderMirror::without_prop_root(const attachment::PropOf& prop, const MirrorMember& member) {
  auto owner = prop.owner.lock();
  if (!owner) return;
  owner->prop_nodes.erase(id_of(member));
  const RenderValue* v = find_name(owner->values, prop.prop);
  if (v && std::holds_alternative<value::Node>(*v)) {
    auto values = owner->values;
    set_name<RenderValue>(values, prop.prop, std::nullopt);
    owner->set_values(std::move(values));
  }
}

void RenderMirror::enter_place(const PlacePtr& place, const ChangeInsert& change, Notes& notes) {
  if (!std::holds_alternative<std::shared_ptr<const RenderNode>>(change.child) || change.index != 0 || place->held) {
    notes.faults.push_back(fault::PlaceTakesOneNode{notes.site, place->id});
    return;
  }
  if (auto dup = first_held_id({change.child})) {
    notes.faults.push_back(fault::DuplicateNode{notes.site, *dup});
    return;
  }
  if (place->leaving_node) notes.steps.push_back(step::Gone{place->leaving_node});
  MirrorMember m = stand(change.child, attachment::HeldBy{place}, notes);
  place->hold(std::get<NodePtr>(m));
  notes.steps.push_back(step::Stood{m, std::nullopt});
}

void RenderMirror::insert(const ChangeInsert& change, Notes& notes) {
  if (const auto* parent = std::get_if<ParentNode>(&change.parent)) {
    if (auto it = members_.find(parent->id); it != members_.end()) {
      if (const auto* place = std::get_if<PlacePtr>(&it->second)) {
        enter_place(*place, change, notes);
        return;
      }
    }
  }
  if (auto dup = first_held_id({change.child})) {
    notes.faults.push_back(fault::DuplicateNode{notes.site, *dup});
    return;
  }
  auto place_at = [&](auto& list) {
    auto [at, beyond] = position_in(list, change.index);
    if (beyond) notes.faults.push_back(fault::IndexBeyondChildren{notes.site, change.parent, change.index, *beyond});
    return at;
  };
  if (std::holds_alternative<ParentRegion>(change.parent)) {
    const std::size_t at = place_at(region_roots_);
    MirrorMember m = stand(change.child, attachment::RegionRoot{}, notes);
    region_roots_.insert(region_roots_.begin() + static_cast<std::ptrdiff_t>(at), m);
    notes.steps.push_back(step::Stood{m, static_cast<std::int32_t>(at)});
    return;
  }
  if (std::holds_alternative<ParentOverlay>(change.parent)) {
    if (const auto* gate = std::get_if<RenderGate>(&change.child)) {
      notes.faults.push_back(fault::PlaceOutsideItsLists{notes.site, gate->id});
      return;
    }
    const std::size_t at = place_at(overlay_roots_);
    MirrorMember m = stand(change.child, attachment::OverlayRoot{}, notes);
    overlay_roots_.insert(overlay_roots_.begin() + static_cast<std::ptrdiff_t>(at), std::get<NodePtr>(m));
    notes.steps.push_back(step::Stood{m, static_cast<std::int32_t>(at)});
    return;
  }
  const RenderNodeId parent_id = std::get<ParentNode>(change.parent).id;
  auto parent = node_named(parent_id);
  if (!parent) {
    notes.faults.push_back(fault::UnknownNode{notes.site, parent_id});
    return;
  }
  const std::size_t at = place_at(parent->children);
  MirrorMember m = stand(change.child, attachment::ChildOf{parent}, notes);
  parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(at), m);
  notes.steps.push_back(step::Stood{m, static_cast<std::int32_t>(at)});
}

void RenderMirror::remove(const ChangeRemove& change, Notes& notes) {
  auto it = members_.find(change.node);
  if (it == members_.end()) {
    notes.faults.push_back(fault::UnknownNode{notes.site, change.node});
    return;
  }
  const MirrorMember member = it->second;
  forget(member);
  if (change.exit && curve_moves(change.exit->curve)) {
    if (const auto* node = std::get_if<NodePtr>(&member)) {
      if (const auto* held = std::get_if<attachment::HeldBy>(&(*node)->attachment)) {
        if (auto place = held->place.lock()) {
          (*node)->mark_leaving();
          place->start_leaving(*change.exit);
          notes.steps.push_back(step::Leaving{place, *node});
          return;
        }
      }
    } else {
      const auto& place = std::get<PlacePtr>(member);
      const bool in_list = std::holds_alternative<attachment::RegionRoot>(place->attachment) ||
                           std::holds_alternative<attachment::ChildOf>(place->attachment);
      if (place->held && in_list) {
        auto node = place->held;
        node->mark_leaving();
        place->start_leaving(*change.exit);
        place->ended = true;
        notes.steps.push_back(step::Leaving{place, node});
        return;
      }
    }
  }
  detach(member);
  notes.steps.push_back(step::Gone{member});
}

void RenderMirror::move(const ChangeMove& change, Notes& notes) {
  auto it = members_.find(change.node);
  if (it == members_.end()) {
    notes.faults.push_back(fault::UnknownNode{notes.site, change.node});
    return;
  }
  const MirrorMember member = it->second;
  const auto& at = std::visit([](const auto& p) -> const MirrorAttachment& { return p->attachment; }, member);
  auto move_within = [&](auto& list, auto element) {
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& e) { return same(MirrorMember(e), member); });
    const auto from = static_cast<std::int32_t>(found - list.begin());
    list.erase(found);
    auto [to, beyond] = position_in(list, change.index);
    if (beyond) notes.faults.push_back(fault::IndexBeyondChildren{notes.site, change.parent, change.index, *beyond});
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), element);
    notes.steps.push_back(step::Moved{member, from, static_cast<std::int32_t>(to)});
  };
  if (std::holds_alternative<ParentRegion>(change.parent) && std::holds_alternative<attachment::RegionRoot>(at)) {
    move_within(region_roots_, member);
    return;
  }
  if (std::holds_alternative<ParentOverlay>(change.parent) && std::holds_alternative<attachment::OverlayRoot>(at)) {
    move_within(overlay_roots_, std::get<NodePtr>(member));
    return;
  }
  if (const auto* parent = std::get_if<ParentNode>(&change.parent)) {
    if (const auto* child_of = std::get_if<attachment::ChildOf>(&at)) {
      auto owner = child_of->parent.lock();
      if (owner && owner->id == parent->id) {
        move_within(owner->children, member);
        return;
      }
    }
  }
  notes.faults.push_back(fault::MoveOutOfList{notes.site, change.node});
}

void RenderMirror::update(const ChangeUpdate& change, Notes& notes) {
  auto node = node_named(change.node);
  if (!node) {
    notes.faults.push_back(fault::UnknownNode{notes.site, change.node});
    return;
  }
  node->changed_turn = turn_;
  if (!change.props.empty()) update_props(node, change.props, notes);
  if (change.style) {
    if ((change.style->carried() & ~node->style_members) != 0) {
      notes.faults.push_back(fault::StyleOutsideDeclared{notes.site, node->id});
    } else {
      node->style = change.style;
    }
  }
  if (change.motion) node->motion = change.motion->value;
  if (change.gesture) node->gesture = change.gesture->value;
  if (change.element) node->element = change.element->value;
  if (change.loading) node->loading = *change.loading;
  if (change.fixed_uses) node->fixed_uses = *change.fixed_uses;
  notes.steps.push_back(step::Updated{node});
}

void RenderMirror::update_props(const NodePtr& node, const NameMap<Changed<RenderValue>>& changes, Notes& notes) {
  NameMap<RenderValue> values = node->values;
  std::vector<std::string> names;
  for (const auto& [name, c] : changes) names.push_back(name);
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return utf16(a) < utf16(b); });
  for (const auto& name : names) {
    const auto& new_value = find_name(changes, name)->value;
    const RenderValue* next = new_value ? &*new_value : nullptr;
    const auto new_roots = roots_carried_by(next);
    const auto old_roots = node->prop_roots(name);
    IdSet old_node_ids, kept;
    for (const auto& m : old_roots) {
      if (std::holds_alternative<NodePtr>(m)) old_node_ids.insert(id_of(m));
    }
    std::vector<RenderChild> arriving;
    for (const auto& root : new_roots) {
      const RenderNodeId id = render_wire::id_of(root.child);
      if (root.destination && old_node_ids.count(id) && !kept.count(id)) {
        kept.insert(id);
      } else {
        arriving.push_back(root.child);
      }
    }
    if (auto dup = first_held_id(arriving)) {
      notes.faults.push_back(fault::DuplicateNode{notes.site, *dup});
      continue;
    }
    // The shown root, taken before anything of the prop changes.
    NodePtr shown;
    if (const auto* current = find_name(values, name)) {
      if (const auto* path = std::get_if<value::Destinations>(current); path && !path->value.entries.empty()) {
        auto it = node->prop_nodes.find(path->value.entries.back().node->id);
        if (it != node->prop_nodes.end()) {
          if (const auto* n = std::get_if<NodePtr>(&it->second)) shown = *n;
        }
      }
    }
    const auto* next_path = next ? std::get_if<value::Destinations>(next) : nullptr;
    const bool pops = next_path && std::holds_alternative<StepPop>(next_path->value.step);
    for (const auto& old : old_roots) {
      if (kept.count(id_of(old))) continue;
      forget(old);
      node->prop_nodes.erase(id_of(old));
      const auto* old_node = std::get_if<NodePtr>(&old);
      if (old_node && *old_node == shown && pops) {
        shown->mark_leaving();
      } else {
        notes.steps.push_back(step::Gone{old});
      }
    }
    for (const auto& child : arriving) {
      MirrorMember m = stand(child, attachment::PropOf{node, name}, notes);
      node->prop_nodes.emplace(id_of(m), m);
      notes.steps.push_back(step::Stood{m, std::nullopt});
    }
    set_name<RenderValue>(values, name, new_value);
    if (next_path) notes.steps.push_back(step::PathChanged{node, next_path->value, shown});
  }
  node->set_values(std::move(values));
  if (!node->props) notes.faults.push_back(fault::UnreadableProps{notes.site, node->id, node->props.error()});
}

std::optional<MirrorMember> RenderMirror::end_exit(const PlacePtr& place, const NodePtr& node) {
  if (!place || !node || place->leaving_node != node) return std::nullopt;
  place->leaving_node.reset();
  place->leaving_play.reset();
  if (!place->ended) return MirrorMember(node);
  detach(place);
  return MirrorMember(place);
}

std::vector<NodePtr> RenderMirror::standing_nodes() const {
  std::vector<NodePtr> out;
  std::vector<MirrorMember> stack;
  for (auto it = overlay_roots_.rbegin(); it != overlay_roots_.rend(); ++it) stack.emplace_back(*it);
  for (auto it = region_roots_.rbegin(); it != region_roots_.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    MirrorMember m = std::move(stack.back());
    stack.pop_back();
    if (auto* place = std::get_if<PlacePtr>(&m)) {
      if ((*place)->held) stack.emplace_back((*place)->held);
      continue;
    }
    const auto& node = std::get<NodePtr>(m);
    out.push_back(node);
    auto props = node->prop_nodes_in_id_order();
    for (auto it = props.rbegin(); it != props.rend(); ++it) stack.push_back(*it);
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

std::optional<MirrorMember> RenderMirror::holder_of(const MirrorMember& member) const {
  const auto& at = std::visit([](const auto& p) -> const MirrorAttachment& { return p->attachment; }, member);
  if (const auto* c = std::get_if<attachment::ChildOf>(&at)) return MirrorMember(c->parent.lock());
  if (const auto* p = std::get_if<attachment::PropOf>(&at)) return MirrorMember(p->owner.lock());
  if (const auto* h = std::get_if<attachment::HeldBy>(&at)) return MirrorMember(h->place.lock());
  return std::nullopt;
}

NodePtr RenderMirror::above(const MirrorAttachment& start) const {
  const MirrorAttachment* at = &start;
  for (;;) {
    if (const auto* c = std::get_if<attachment::ChildOf>(at)) return c->parent.lock();
    if (const auto* p = std::get_if<attachment::PropOf>(at)) return p->owner.lock();
    if (const auto* h = std::get_if<attachment::HeldBy>(at)) {
      auto place = h->place.lock();
      if (!place) return nullptr;
      at = &place->attachment;
      continue;
    }
    return nullptr;
  }
}

std::optional<RenderCurve> RenderMirror::curve_of_last_change(const MirrorNode& node) const {
  const MirrorNode* current = &node;
  NodePtr keep;
  while (current) {
    if (current->scope && current->scope->turn == node.changed_turn) return current->scope->curve;
    keep = above(current->attachment);
    current = keep.get();
  }
  return std::nullopt;
}

}  // namespace tavrin::desktop::render_tree
