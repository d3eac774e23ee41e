#pragma once

// Which mirrored node a pointer lands on after a layout pass, and who owns a
// press that starts there: a tap target, an atom that handles its own
// pointer input, a text field, a tappable run of a text, or nobody (a node
// that paints under the pointer and so swallows it). Also whether a press is
// still on its target, whether a node can be reached at all, and where a
// point lies in a node's content box.
//
// One per layout of an instance; holds no state of its own. UI thread.

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "desktop/RenderTree/hit_silhouettes.h"
#include "desktop/RenderTree/input_role.h"
#include "desktop/RenderTree/layout_record.h"
#include "desktop/RenderTree/render_mirror.h"

namespace tavrin::desktop::render_tree {

enum class ColorSide : std::uint8_t { Light = 0, Dark = 1 };
enum class PointerShape : std::uint8_t { Arrow = 0, Hand = 1, Text = 2, ResizeWestEast = 3 };

namespace press {
struct Nobody {
  friend bool operator==(const Nobody&, const Nobody&) = default;
};
struct TapTarget {
  std::shared_ptr<MirrorNode> node;
  friend bool operator==(const TapTarget&, const TapTarget&) = default;
};
struct Atom {
  friend bool operator==(const Atom&, const Atom&) = default;
};
struct TextField {
  friend bool operator==(const TextField&, const TextField&) = default;
};
struct TextRun {
  std::int32_t run = 0;
  std::shared_ptr<MirrorNode> around;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};
}  // namespace press
using PressOwner = std::variant<press::Nobody, press::TapTarget, press::Atom, press::TextField, press::TextRun>;
std::string to_string(const PressOwner& owner);

struct Hit {
  std::shared_ptr<MirrorNode> taker;
  PressOwner press;
  friend bool operator==(const Hit&, const Hit&) = default;

  [[nodiscard]] std::shared_ptr<MirrorNode> target() const;
  [[nodiscard]] std::shared_ptr<MirrorNode> context_target() const;
  [[nodiscard]] std::optional<PointerShape> shape() const;
};

struct OwnArea {
  HitArea area;
  PressOwner press;
  friend bool operator==(const OwnArea&, const OwnArea&) = default;
};

// Where a text's runs were drawn, in the text's own coordinates.
struct TextRunPlace {
  std::int32_t run = 0;
  LayoutFrame box;
};

// The instance's input answers for atoms that handle the pointer themselves.
class IAtomPointerShapes {
 public:
  virtual ~IAtomPointerShapes() = default;
  // Whether the atom takes a press at a point of its content box.
  [[nodiscard]] virtual bool holds(const MirrorNode& node, LayoutPoint point, LayoutSize box) = 0;
  // The height of the band at the top of a web view that belongs to the
  // window.
  [[nodiscard]] virtual double top_zone_of(const MirrorNode& node) = 0;
};

// How far each scroller of the instance is scrolled, along its axis.
using ScrollPositions = std::unordered_map<RenderNodeId, double, RenderNodeIdHash>;
// The run places of a text node as its drawing arranged them; none before.
using ViewRunPlaces = std::function<std::optional<std::vector<TextRunPlace>>(const MirrorNode&)>;

class HitTest {
 public:
  HitTest(const RenderMirror& mirror, const LayoutResult& layout, ColorSide side, IAtomPointerShapes& shapes,
          ScrollPositions positions, ViewRunPlaces runs);

  // The hit at a point of the instance over all roots.
  [[nodiscard]] std::optional<Hit> topmost(LayoutPoint point) const;
  // Whether a press that began on `target` is still on it.
  [[nodiscard]] bool holds(const MirrorNode& target, LayoutPoint point) const;
  // Nothing on the way from the root passes hits through, every node on the
  // way is laid, and no scale on the way is 0.
  [[nodiscard]] bool reaches(const MirrorNode& target) const;
  [[nodiscard]] std::optional<HitArea> area(const MirrorNode& target) const;
  // The point relative to the node's content box, and that box's size.
  [[nodiscard]] std::optional<std::pair<LayoutPoint, LayoutSize>> in_content_of(const MirrorNode& node,
                                                                                LayoutPoint point) const;
  [[nodiscard]] std::optional<std::int32_t> run_at(const MirrorNode& text, LayoutPoint point) const;
  [[nodiscard]] std::optional<OwnArea> own_area_of(const MirrorNode& node) const;
  [[nodiscard]] static bool passes_through(const MirrorNode& node);

 private:
  enum class Mode : std::uint8_t { Visible = 0, Moved = 1 };

  std::optional<Hit> visit(const MirrorMember& entry, LayoutPoint point, const std::shared_ptr<MirrorNode>& tap) const;
  std::optional<Hit> under(const std::shared_ptr<MirrorNode>& node, LayoutPoint point,
                           const std::shared_ptr<MirrorNode>& tap) const;
  std::optional<LayoutPoint> local(const MirrorNode& node, LayoutPoint point, Mode mode) const;
  std::optional<LayoutPoint> into_child(const MirrorNode& parent, LayoutPoint point, Mode mode) const;
  std::optional<OwnArea> role_area(const std::shared_ptr<MirrorNode>& node, const InputRole& role,
                                   const LayoutFrame& frame) const;
  std::optional<std::int32_t> run_in(const MirrorNode& node, LayoutPoint point) const;
  bool paints(const MirrorNode& node, LayoutPoint point) const;
  std::optional<HitArea> filled_box(const MirrorNode& node) const;
  std::optional<LayoutFrame> atom_box(const MirrorNode& node, const LayoutFrame& content) const;
  bool shows(const render_wire::RenderColor& colour) const;
  bool shape_fill_shows(const ShapeProps& shape) const;
  static HitSilhouette shape_outline(const ShapeProps& shape, const render_wire::RenderStyle& style);
  std::optional<LayoutFrame> frame_of(const MirrorNode& node) const;

  const RenderMirror& mirror_;
  LayoutResult layout_;
  ColorSide side_;
  IAtomPointerShapes& shapes_;
  ScrollPositions positions_;
  ViewRunPlaces runs_;
};

// A point turned back through a node's scale, rotation and translation about
// its frame's centre; none when the scale is 0.
[[nodiscard]] std::optional<LayoutPoint> untransformed(const render_wire::RenderStyle& style, const LayoutFrame& frame,
                                                       LayoutPoint point);

}  // namespace tavrin::desktop::render_tree
