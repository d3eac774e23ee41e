#pragma once

// The desktop's copy of the render tree of one screen instance. `apply` takes
// the render bytes of each update (a whole tree, then transactions), applies
// them to the standing members and reports, in order, what stood, left, moved
// and changed, with every fault it met; a fault never stops an update.
//
// Owner: the UI thread. Members are held through shared pointers because a
// leaving node outlives its place in `members()` (through a place's leaving
// node or a path step) until the drawing side lets go; nothing here is shared
// with another thread. Every walk over the tree is iterative.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "desktop/RenderTree/atom_props.h"
#include "desktop/RenderWire/render_decoders.h"

namespace tavrin::desktop::render_tree {

using namespace render_wire;  // the decoded records the mirror is built from

class MirrorNode;
class MirrorPlace;
using MirrorMember = std::variant<std::shared_ptr<MirrorNode>, std::shared_ptr<MirrorPlace>>;
RenderNodeId id_of(const MirrorMember& member);
bool same(const MirrorMember& a, const MirrorMember& b);

namespace attachment {
struct RegionRoot {};
struct OverlayRoot {};
struct ChildOf {
  std::weak_ptr<MirrorNode> parent;
};
struct PropOf {
  std::weak_ptr<MirrorNode> owner;
  std::string prop;
};
struct HeldBy {
  std::weak_ptr<MirrorPlace> place;
};
}  // namespace attachment
using MirrorAttachment = std::variant<attachment::RegionRoot, attachment::OverlayRoot, attachment::ChildOf,
                                      attachment::PropOf, attachment::HeldBy>;

// Type-keyed state that the drawing side keeps on a node or on the mirror.
class DrawingStates {
 public:
  template <class T>
  T& get(const std::function<std::shared_ptr<T>()>& make) {
    auto& slot = states_[std::type_index(typeid(T))];
    if (!slot) slot = make();
    return *static_cast<T*>(slot.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

struct MirrorScope {
  std::optional<RenderCurve> curve;
  std::int32_t turn = 0;
};

class MirrorNode : public std::enable_shared_from_this<MirrorNode> {
 public:
  ~MirrorNode();

  RenderNodeId id;
  MirrorAttachment attachment;
  std::string atom;
  NameMap<RenderValue> values;
  tl::expected<std::shared_ptr<const AtomProps>, AtomPropsFault> props;
  std::vector<MirrorMember> children;
  std::unordered_map<RenderNodeId, MirrorMember, RenderNodeIdHash> prop_nodes;
  std::shared_ptr<const RenderStyle> style;
  RenderStyleMemberSet style_members = 0;
  std::vector<std::string> names;
  std::optional<RenderMotion> motion;
  std::optional<RenderGesture> gesture;
  RenderLoading loading;
  std::vector<RenderFixedUse> fixed_uses;
  RenderEntrance entrance;
  std::optional<RenderAccessibilityElement> element;
  bool opens_scopes = false;
  bool node_mark = false;
  std::int32_t born_turn = 0;
  std::int32_t changed_turn = 0;
  std::optional<MirrorScope> scope;
  bool leaving = false;
  DrawingStates drawing_states;

  // Replaces the values and reads the props again.
  void set_values(NameMap<RenderValue> new_values);
  // The prop roots sorted by id.
  std::vector<MirrorMember> prop_nodes_in_id_order() const;
  // The prop roots of one prop.
  std::vector<MirrorMember> prop_roots(std::string_view prop) const;
  // Marks this node and every node standing under it as leaving.
  void mark_leaving();
};

class MirrorPlace : public std::enable_shared_from_this<MirrorPlace> {
 public:
  RenderNodeId id;
  MirrorAttachment attachment;
  std::shared_ptr<MirrorNode> held;
  std::shared_ptr<MirrorNode> leaving_node;
  std::optional<RenderTransitionPlay> leaving_play;
  RenderGateLayout layout{};
  bool ended = false;

  void hold(std::shared_ptr<MirrorNode> node);
  void start_leaving(RenderTransitionPlay play);
};

// Where in an update a fault arose.
namespace site {
struct RegionRoot { std::int32_t index = 0; bool operator==(const RegionRoot&) const = default; };
struct OverlayRoot { std::int32_t index = 0; bool operator==(const OverlayRoot&) const = default; };
struct Change { std::int32_t index = 0; bool operator==(const Change&) const = default; };
struct Scope { std::int32_t index = 0; bool operator==(const Scope&) const = default; };
struct Scroll { bool operator==(const Scroll&) const = default; };
}  // namespace site
using MirrorFaultSite = std::variant<site::RegionRoot, site::OverlayRoot, site::Change, site::Scope, site::Scroll>;

namespace fault {
struct Undecodable { RenderWireFault fault; bool operator==(const Undecodable&) const = default; };
struct NotARenderUpdate { bool operator==(const NotARenderUpdate&) const = default; };
struct TransactionBeforeWholeTree { bool operator==(const TransactionBeforeWholeTree&) const = default; };
struct UnknownNode { MirrorFaultSite site; RenderNodeId node; bool operator==(const UnknownNode&) const = default; };
struct DuplicateNode { MirrorFaultSite site; RenderNodeId node; bool operator==(const DuplicateNode&) const = default; };
struct IndexBeyondChildren {
  MirrorFaultSite site;
  RenderParent parent;
  std::uint32_t index = 0;
  std::int32_t count = 0;
  bool operator==(const IndexBeyondChildren&) const = default;
};
struct MoveOutOfList { MirrorFaultSite site; RenderNodeId node; bool operator==(const MoveOutOfList&) const = default; };
struct PlaceTakesOneNode { MirrorFaultSite site; RenderNodeId place; bool operator==(const PlaceTakesOneNode&) const = default; };
struct PlaceOutsideItsLists {
  MirrorFaultSite site;
  RenderNodeId place;
  bool operator==(const PlaceOutsideItsLists&) const = default;
};
struct UnreadableProps {
  MirrorFaultSite site;
  RenderNodeId node;
  AtomPropsFault fault;
  bool operator==(const UnreadableProps&) const = default;
};
struct StyleOutsideDeclared {
  MirrorFaultSite site;
  RenderNodeId node;
  bool operator==(const StyleOutsideDeclared&) const = default;
};
struct ScopeOnNodeThatOpensNone {
  MirrorFaultSite site;
  RenderNodeId node;
  bool operator==(const ScopeOnNodeThatOpensNone&) const = default;
};
}  // namespace fault
using MirrorFault =
    std::variant<fault::Undecodable, fault::NotARenderUpdate, fault::TransactionBeforeWholeTree, fault::UnknownNode,
                 fault::DuplicateNode, fault::IndexBeyondChildren, fault::MoveOutOfList, fault::PlaceTakesOneNode,
                 fault::PlaceOutsideItsLists, fault::UnreadableProps, fault::StyleOutsideDeclared,
                 fault::ScopeOnNodeThatOpensNone>;
// e.g. "UnknownNode { Site = Change { Index = 2 }, Node = RenderNodeId { RawValue = 17 } }"
std::string to_string(const MirrorFault& fault);
std::string to_string(const MirrorFaultSite& site);

namespace step {
struct Stood { MirrorMember member; std::optional<std::int32_t> position; };
struct Gone { MirrorMember member; };
struct Leaving { std::shared_ptr<MirrorPlace> place; std::shared_ptr<MirrorNode> node; };
struct Moved { MirrorMember member; std::int32_t from = 0, to = 0; };
struct Updated { std::shared_ptr<MirrorNode> node; };
struct PathChanged {
  std::shared_ptr<MirrorNode> owner;
  RenderDestinations to;
  std::shared_ptr<MirrorNode> before;
};
}  // namespace step
using MirrorStep = std::variant<step::Stood, step::Gone, step::Leaving, step::Moved, step::Updated, step::PathChanged>;

namespace applied {
struct WholeTree { RenderWholeTreeAnimation animation{}; };
struct Transaction { RenderTransactionAnimation animation; };
struct Nothing {};
}  // namespace applied
using MirrorApplied = std::variant<applied::WholeTree, applied::Transaction, applied::Nothing>;

struct MirrorOutcome {
  MirrorApplied applied;
  std::vector<MirrorStep> steps;
  std::vector<MirrorFault> faults;
  std::optional<RenderScroll> scroll;
  bool visibility_changed = false;
};

// Whether a curve moves at all: a timing curve or an ease only when its
// duration is above 0, a spring always.
bool curve_moves(const RenderCurve& curve);

class RenderMirror {
 public:
  RenderMirror() = default;
  RenderMirror(const RenderMirror&) = delete;
  RenderMirror& operator=(const RenderMirror&) = delete;
  ~RenderMirror();

  // Decodes one render-wire envelope and applies it; never throws for bad bytes.
  MirrorOutcome apply(std::span<const std::uint8_t> bytes);
  // The drawing side ends the exit of `node` from `place`.
  std::optional<MirrorMember> end_exit(const std::shared_ptr<MirrorPlace>& place,
                                       const std::shared_ptr<MirrorNode>& node);
  // Every standing node in pre-order (leaving nodes excluded).
  std::vector<std::shared_ptr<MirrorNode>> standing_nodes() const;
  std::optional<MirrorMember> holder_of(const MirrorMember& member) const;
  std::shared_ptr<MirrorNode> above(const MirrorAttachment& attachment) const;
  std::optional<RenderCurve> curve_of_last_change(const MirrorNode& node) const;

  const std::unordered_map<RenderNodeId, MirrorMember, RenderNodeIdHash>& members() const { return members_; }
  const std::vector<MirrorMember>& region_roots() const { return region_roots_; }
  const std::vector<std::shared_ptr<MirrorNode>>& overlay_roots() const { return overlay_roots_; }
  std::int32_t turn() const { return turn_; }
  bool has_whole_tree() const { return has_whole_tree_; }
  std::optional<ContentVisibility> visibility() const { return visibility_; }
  DrawingStates& drawing_states() { return drawing_states_; }

  // The names of a prop map in ordinal order of UTF-16 code units.
  static std::vector<std::string> names_in_order(const NameMap<RenderValue>& values);

 private:
  struct Notes;
  void apply_whole_tree(const RenderWholeTree& tree, Notes& notes);
  void apply_transaction(const RenderTransaction& transaction, Notes& notes);
  void insert(const ChangeInsert& change, Notes& notes);
  void remove(const ChangeRemove& change, Notes& notes);
  void move(const ChangeMove& change, Notes& notes);
  void update(const ChangeUpdate& change, Notes& notes);
  void update_props(const std::shared_ptr<MirrorNode>& node, const NameMap<Changed<RenderValue>>& changes,
                    Notes& notes);
  void enter_place(const std::shared_ptr<MirrorPlace>& place, const ChangeInsert& change, Notes& notes);
  std::optional<RenderNodeId> first_held_id(const std::vector<RenderChild>& items) const;
  MirrorMember stand(const RenderChild& child, MirrorAttachment attachment, Notes& notes);
  void forget(const MirrorMember& member);
  void detach(const MirrorMember& member);
  void without_prop_root(const attachment::PropOf& prop, const MirrorMember& member);
  std::shared_ptr<MirrorNode> node_named(RenderNodeId id) const;
  std::optional<RenderScroll> held_scroll(const std::optional<RenderScroll>& scroll, Notes& notes) const;

  std::unordered_map<RenderNodeId, MirrorMember, RenderNodeIdHash> members_;
  std::vector<MirrorMember> region_roots_;
  std::vector<std::shared_ptr<MirrorNode>> overlay_roots_;
  std::int32_t turn_ = 0;
  bool has_whole_tree_ = false;
  std::optional<ContentVisibility> visibility_;
  DrawingStates drawing_states_;
};

}  // namespace tavrin::desktop::render_tree
