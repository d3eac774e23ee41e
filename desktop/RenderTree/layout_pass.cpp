#include "desktop/RenderTree/layout_pass.h"

#include <algorithm>

#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::render_tree {

namespace {

template <class T>
std::shared_ptr<const T> props_as(const MirrorNode& node) {
  if (!node.props) return nullptr;
  return std::dynamic_pointer_cast<const T>(*node.props);
}

SafeEdges safe_edges(render_wire::RenderEdges edges) {
  const bool top = edges & 1, bottom = edges & 2;
  return top && bottom ? SafeEdges::TopAndBottom : top ? SafeEdges::Top : bottom ? SafeEdges::Bottom : SafeEdges::None;
}

ScreenBackground background_of(const MirrorNode& node) {
  const bool painted = node.style && (node.style->background || node.style->material);
  return painted ? ScreenBackground::Painted : ScreenBackground::None;
}

CrossPlace row_cross(std::optional<StackProps::AlignValue> align) {
  if (align == StackProps::AlignValue::Top) return CrossPlace::Start;
  if (align == StackProps::AlignValue::Bottom) return CrossPlace::End;
  return CrossPlace::Center;
}

CrossPlace column_cross(std::optional<StackProps::AlignValue> align) {
  if (align == StackProps::AlignValue::Leading) return CrossPlace::Start;
  if (align == StackProps::AlignValue::Trailing) return CrossPlace::End;
  return CrossPlace::Center;
}

Alignment layer_alignment(std::optional<StackProps::AlignValue> align) {
  using A = StackProps::AlignValue;
  if (!align) return kCentered;
  switch (*align) {
    case A::TopLeading: return {HorizontalPlace::Leading, VerticalPlace::Top};
    case A::Top: return {HorizontalPlace::Center, VerticalPlace::Top};
    case A::TopTrailing: return {HorizontalPlace::Trailing, VerticalPlace::Top};
    case A::Leading: return {HorizontalPlace::Leading, VerticalPlace::Center};
    case A::Center: return kCentered;
    case A::Trailing: return {HorizontalPlace::Trailing, VerticalPlace::Center};
    case A::BottomLeading: return {HorizontalPlace::Leading, VerticalPlace::Bottom};
    case A::Bottom: return {HorizontalPlace::Center, VerticalPlace::Bottom};
    case A::BottomTrailing: return {HorizontalPlace::Trailing, VerticalPlace::Bottom};
  }
  program_fault("layer_alignment", "a stack alignment outside its members: " + std::to_string(static_cast<int>(*align)));
}

bool fills_its_frame(const MirrorNode& node) {
  for (const MirrorMember& child : node.children) {
    const std::shared_ptr<MirrorNode> n = std::visit(
        Overloaded{[](const std::shared_ptr<MirrorNode>& c) { return c; },
                   [](const std::shared_ptr<MirrorPlace>& p) { return p->held; }},
        child);
    if (!n || !n->props) continue;
    switch ((*n->props)->atom) {
      case AtomName::ChatRoom:
      case AtomName::BubblesCalendar:
      case AtomName::HtmlArtifact:
      case AtomName::WidgetExecutor:
      case AtomName::BrowserLiveView: return true;
      default: break;
    }
  }
  return false;
}

// The node whose props the entry of a root list stands for.
std::shared_ptr<MirrorNode> root_node(const MirrorMember& entry) { return drawn(entry); }

}  // namespace

std::shared_ptr<MirrorNode> drawn(const MirrorMember& member) {
  return std::visit(Overloaded{[](const std::shared_ptr<MirrorNode>& n) { return n; },
                               [](const std::shared_ptr<MirrorPlace>& p) {
                                 return p->held ? p->held : p->leaving_node;
                               }},
                    member);
}

NestedPathScreens& NestedPathScreens::of(MirrorNode& nested) {
  return nested.drawing_states.get<NestedPathScreens>([] { return std::make_shared<NestedPathScreens>(); });
}

void NestedPathScreens::let_go(const MirrorMember& member) {
  std::erase_if(covered_, [&](const MirrorMember& m) { return same(m, member); });
  if (const auto* node = std::get_if<std::shared_ptr<MirrorNode>>(&member)) {
    std::erase(leaving_, *node);
  }
}

bool NestedPathScreens::covers(const MirrorNode& node) {
  auto shows_a_root = [](const std::shared_ptr<MirrorNode>& nav) {
    auto props = nav ? props_as<NestedNavProps>(*nav) : nullptr;
    return props && !props->destinations.entries.empty();
  };
  if (const auto* c = std::get_if<attachment::ChildOf>(&node.attachment)) return shows_a_root(c->parent.lock());
  if (const auto* h = std::get_if<attachment::HeldBy>(&node.attachment)) {
    auto place = h->place.lock();
    if (!place) return false;
    if (const auto* pc = std::get_if<attachment::ChildOf>(&place->attachment)) return shows_a_root(pc->parent.lock());
    return false;
  }
  if (const auto* p = std::get_if<attachment::PropOf>(&node.attachment)) {
    auto carrier = p->owner.lock();
    if (!shows_a_root(carrier)) return false;
    const auto& top = props_as<NestedNavProps>(*carrier)->destinations.entries.back();
    return !top.node || top.node->id != node.id;
  }
  return false;
}

LayoutResult LayoutPass::begin_result(LayoutSize size) { return LayoutResult(measurer_.record(), size); }

void LayoutPass::place_root(const std::shared_ptr<MirrorNode>& node, LayoutSize size, double m, LayoutRecord& record) {
  BoxPtr box = node ? box_of(node, std::nullopt) : nullptr;
  if (!box) return;
  const LayoutFrame root{0, m, std::max(size.width, 0.0), std::max(size.height - m, 0.0)};
  const ProposedSize p = ProposedSize::of(root.size());
  const LayoutSize measured = box->measure(p);
  const LayoutFrame frame =
      LayoutFrame::at(box_alignment::origin(kCentered, measured, root.size()).from(root.origin()), measured.clamped());
  const LayoutFrame local{frame.x - root.x, frame.y - root.y, frame.width, frame.height};
  box->place_in(frame, p, SafeMargins{m, 0}.inside(root.size(), local), record);
}

LayoutResult LayoutPass::region(const RenderMirror& mirror, LayoutSize size, double top_inset) {
  auto record = measurer_.begin();
  for (const MirrorMember& entry : mirror.region_roots()) place_root(root_node(entry), size, top_inset, *record);
  return begin_result(size);
}

LayoutResult LayoutPass::overlay(const std::shared_ptr<MirrorNode>& root, LayoutSize size, double top_inset) {
  if (!root) throw LayoutFault("root: an overlay needs its root");
  auto record = measurer_.begin();
  place_root(root, size, top_inset, *record);
  return begin_result(size);
}

LayoutResult LayoutPass::subtree(const std::shared_ptr<MirrorNode>& root, const ProposedSize& proposal) {
  if (!root) throw LayoutFault("root: a subtree needs its root");
  auto record = measurer_.begin();
  BoxPtr box = box_of(root, std::nullopt);
  if (!box) return begin_result({});
  const LayoutSize size = box->measure(proposal);
  box->place_in(LayoutFrame::at({}, size.clamped()), proposal, {}, *record);
  return begin_result(size);
}

LayoutResult LayoutPass::seated(const RenderMirror& mirror, const SeatOffer& offer) {
  auto record = measurer_.begin();
  const ProposedSize p = proposed(offer);
  struct Kept {
    BoxPtr box;
    LayoutSize size;
  };
  std::vector<Kept> kept;
  double widest = 0, tallest = 0;
  for (const MirrorMember& entry : mirror.region_roots()) {
    const std::shared_ptr<MirrorNode> node = root_node(entry);
    if (!node) continue;
    BoxPtr box;
    if (auto screen = props_as<ScreenProps>(*node)) {
      box = std::make_unique<NodeBox>(node, screen_box(node, *screen, true));
    } else {
      box = box_of(node, std::nullopt);
    }
    if (!box) continue;
    const LayoutSize size = box->measure(p);
    widest = std::max(widest, size.width);
    tallest = std::max(tallest, size.height);
    kept.push_back({std::move(box), size});
  }
  const LayoutSize seat = std::visit(Overloaded{[&](const SeatWidest&) { return LayoutSize{widest, tallest}; },
                                                [](const SeatFrame& f) { return f.size; }},
                                     offer);
  for (Kept& k : kept) {
    k.box->place_in(LayoutFrame::at(box_alignment::origin(kCentered, k.size, seat), k.size.clamped()), p, {}, *record);
  }
  return begin_result(seat);
}

LayoutResult LayoutPass::modal(const RenderMirror& mirror, const ModalCardBounds& bounds) {
  auto record = measurer_.begin();
  double height = 0;
  for (const MirrorMember& entry : mirror.region_roots()) {
    const auto* node = std::get_if<std::shared_ptr<MirrorNode>>(&entry);
    if (!node || !*node || !(*node)->props) continue;
    if (auto screen = props_as<ScreenProps>(**node)) {
      height = std::max(height, place_modal_screen(*node, *screen, bounds, *record));
    } else if (auto nav = props_as<NestedNavProps>(**node)) {
      height = std::max(height, place_modal_nested_nav(*node, *nav, bounds, *record));
    }
  }
  return begin_result({std::max(bounds.width, 0.0), std::max(height, 0.0)});
}

double LayoutPass::place_modal_screen(const std::shared_ptr<MirrorNode>& node, const ScreenProps& props,
                                      const ModalCardBounds& bounds, LayoutRecord& record) {
  const ProposedSize p{ProposedLength::of(bounds.width), ProposedLength::unspecified()};
  BoxPtr head = carried_box(carried(*node, props.modal_head));
  ContainerMembers body_members = members(node, std::nullopt);
  ModalCardBody body = ModalCardBodyFills{};
  if (!fills_its_frame(*node)) {
    body = ModalCardBodyNatural{layer_stack::size(p, body_members.children()).height};
  }
  std::optional<LayoutSize> head_size;
  if (head) head_size = head->measure(p);
  const ModalPlaces places = placements_.modal_card(
      bounds, head_size ? std::optional<double>(head_size->height) : std::nullopt, body, std::nullopt);
  const LayoutFrame card{0, 0, std::max(bounds.width, 0.0), std::max(places.content_height, 0.0)};
  record.frames[node->id] = card;
  record.painted_frames[node->id] = card;
  record.content_frames[node->id] = places.body;
  record.parts[node->id] = background_of(*node);
  if (head && places.head) head->place_in(LayoutFrame::at(places.head->origin(), head_size->clamped()), p, {}, record);
  body_members.place_overlapping(kCentered, places.body, ProposedSize::of(places.body.size()), {}, record);
  return places.content_height;
}

double LayoutPass::place_modal_member(const MirrorMember& member, const ModalCardBounds& bounds,
                                      LayoutRecord& record) {
  const std::shared_ptr<MirrorNode> node = drawn(member);
  if (!node) return 0;
  auto screen = props_as<ScreenProps>(*node);
  return screen ? place_modal_screen(node, *screen, bounds, record) : 0.0;
}

double LayoutPass::place_modal_nested_nav(const std::shared_ptr<MirrorNode>& node, const NestedNavProps& props,
                                          const ModalCardBounds& bounds, LayoutRecord& record) {
  double height = 0;
  const auto& entries = props.destinations.entries;
  if (!entries.empty()) {
    if (auto top = entries.back().node ? carried(*node, entries.back().node->id) : std::nullopt) {
      height = place_modal_member(*top, bounds, record);
    }
  } else {
    for (const MirrorMember& child : node->children) height = std::max(height, place_modal_member(child, bounds, record));
  }
  NestedPathScreens& path = NestedPathScreens::of(*node);
  for (const MirrorMember& covered : path.covered()) height = std::max(height, place_modal_member(covered, bounds, record));
  for (const auto& leaving : path.leaving()) {
    height = std::max(height, place_modal_member(MirrorMember(leaving), bounds, record));
  }
  const LayoutFrame card{0, 0, std::max(bounds.width, 0.0), std::max(height, 0.0)};
  record.frames[node->id] = card;
  record.painted_frames[node->id] = card;
  record.content_frames[node->id] = card;
  return height;
}

std::vector<std::shared_ptr<MirrorNode>> LayoutPass::placed_beside_its_props(MirrorNode& node) const {
  if (!props_as<NestedNavProps>(node)) return {};
  return NestedPathScreens::of(node).leaving();
}

std::shared_ptr<MirrorNode> LayoutPass::shown_by_itself(const MirrorNode& node) const {
  std::optional<RenderNodeId> id;
  if (auto a = props_as<AttachedListProps>(node)) id = a->content;
  if (auto p = props_as<PopoverProps>(node)) id = p->content;
  if (auto c = props_as<ChatRoomProps>(node)) id = c->tail;
  if (auto t = props_as<TextInputProps>(node)) id = t->input_panel;
  auto member = carried(node, id);
  return member ? drawn(*member) : nullptr;
}

std::optional<MirrorMember> LayoutPass::carried(const MirrorNode& node, std::optional<RenderNodeId> id) const {
  if (!id) return std::nullopt;
  auto it = node.prop_nodes.find(*id);
  if (it == node.prop_nodes.end()) return std::nullopt;
  return it->second;
}

BoxPtr LayoutPass::carried_box(const std::optional<MirrorMember>& member) {
  if (!member) return nullptr;
  const std::shared_ptr<MirrorNode> node = drawn(*member);
  return node ? box_of(node, std::nullopt) : nullptr;
}

ContainerMembers LayoutPass::members(const std::shared_ptr<MirrorNode>& node, std::optional<LayoutAxis> axis) {
  ContainerMembers out;
  out.node = node;
  for (const MirrorMember& child : node->children) {
    if (const auto* n = std::get_if<std::shared_ptr<MirrorNode>>(&child)) {
      if (BoxPtr box = box_of(*n, axis)) out.add(std::move(box));
    } else {
      add_place(out, std::get<std::shared_ptr<MirrorPlace>>(child), axis);
    }
  }
  return out;
}

void LayoutPass::add_place(ContainerMembers& out, const std::shared_ptr<MirrorPlace>& place,
                           std::optional<LayoutAxis> axis) {
  if (place->leaving_node) {
    if (BoxPtr box = box_of(place->leaving_node, axis)) out.leaving.push_back({std::move(box), place->id});
  }
  if (place->ended) return;
  if (place->held) {
    if (BoxPtr box = box_of(place->held, axis)) out.add_held(place->id, std::move(box));
    return;
  }
  switch (place->layout) {
    case render_wire::RenderGateLayout::Container: out.add(std::make_unique<FixedBox>(LayoutSize{})); return;
    case render_wire::RenderGateLayout::Group: return;
  }
  program_fault("LayoutPass::add_place", "a place kind outside its members: " +
                                             std::to_string(static_cast<int>(place->layout)));
}

BoxPtr LayoutPass::box_of(const std::shared_ptr<MirrorNode>& node, std::optional<LayoutAxis> parent_axis) {
  if (!node || !node->props) return nullptr;
  if (depth_ >= kDeepestLaidNode) {
    if (const auto& record = measurer_.record()) {
      record->faults.push_back("a node nested deeper than " + std::to_string(kDeepestLaidNode) +
                               " levels was not laid");
    }
    return nullptr;
  }
  ++depth_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  Wrapping wrapping = Wrapping::Styled;
  BoxPtr box = styled(node, **node->props, parent_axis, wrapping);
  return std::make_unique<NodeBox>(node, wrapped(node, std::move(box), wrapping));
}

BoxPtr LayoutPass::screen_box(const std::shared_ptr<MirrorNode>& node, const ScreenProps& props, bool seated) {
  BoxPtr scrim = carried_box(carried(*node, props.footer_scrim));
  if (seated) {
    return std::make_unique<ScreenBox>(node->id, nullptr, members(node, std::nullopt), std::move(scrim),
                                       SafeEdges::None, ScreenBackground::None);
  }
  std::optional<MirrorMember> header = carried(*node, props.header);
  if (!header) header = carried(*node, props.pane_head);
  return std::make_unique<ScreenBox>(node->id, carried_box(header), members(node, std::nullopt), std::move(scrim),
                                     node->style ? safe_edges(node->style->edge_to_edge) : SafeEdges::None,
                                     background_of(*node));
}

BoxPtr LayoutPass::nested_nav_box(const std::shared_ptr<MirrorNode>& node, const NestedNavProps& props) {
  BoxPtr top;
  const auto& entries = props.destinations.entries;
  if (!entries.empty()) {
    top = entries.back().node ? carried_box(carried(*node, entries.back().node->id)) : nullptr;
    if (!top) top = std::make_unique<FixedBox>(LayoutSize{});
  } else {
    top = std::make_unique<LayerBox>(members(node, std::nullopt), kCentered);
  }
  ContainerMembers layers;
  NestedPathScreens& path = NestedPathScreens::of(*node);
  for (const MirrorMember& covered : path.covered()) {
    if (BoxPtr b = carried_box(covered)) layers.add(std::move(b));
  }
  for (const auto& leaving : path.leaving()) {
    if (BoxPtr b = box_of(leaving, std::nullopt)) layers.add(std::move(b));
  }
  layers.add(std::move(top));
  return std::make_unique<LayerBox>(std::move(layers), kCentered);
}

BoxPtr LayoutPass::styled(const std::shared_ptr<MirrorNode>& node, const AtomProps& props,
                          std::optional<LayoutAxis> axis, Wrapping& wrapping) {
  wrapping = Wrapping::Styled;
  auto row = [&] {
    wrapping = Wrapping::Framed;
    return std::make_unique<LinearStackBox>(members(node, LayoutAxis::Horizontal), 0, LayoutAxis::Horizontal,
                                            CrossPlace::Center);
  };
  auto square = [](double side) { return std::make_unique<FixedBox>(LayoutSize{side, side}.clamped()); };
  auto greedy = [] { return std::make_unique<GreedyBox>(std::nullopt, std::nullopt); };
  auto layers = [&](Alignment a) { return std::make_unique<LayerBox>(members(node, std::nullopt), a); };
  switch (props.atom) {
    case AtomName::AgentPage: return std::make_unique<AgentPageBox>(node, measurer_, grid_);
    case AtomName::AttachedList: {
      BoxPtr attached;
      std::shared_ptr<MirrorNode> attached_node;
      if (AttachedListBox::stands(static_cast<const AttachedListProps&>(props))) {
        attached_node = shown_by_itself(*node);
        if (attached_node) attached = box_of(attached_node, std::nullopt);
      }
      return std::make_unique<AttachedListBox>(
          node->id, std::make_unique<LayerBox>(members(node, std::nullopt), kCentered), 0, std::move(attached),
          std::move(attached_node), LocalWrite{"presented_key_local", render_wire::JsonValue{std::string()}});
    }
    case AtomName::Popover: {
      BoxPtr attached;
      std::shared_ptr<MirrorNode> attached_node;
      if (AttachedListBox::stands(static_cast<const PopoverProps&>(props))) {
        attached_node = shown_by_itself(*node);
        if (attached_node) {
          if (BoxPtr inner = box_of(attached_node, std::nullopt)) {
            attached = std::make_unique<FramedBox>(FixedSizeFrame{StyleFixedSize::Both}, std::move(inner));
          }
        }
      }
      return std::make_unique<AttachedListBox>(
          node->id, std::make_unique<LayerBox>(members(node, std::nullopt), kCentered), 1, std::move(attached),
          std::move(attached_node), LocalWrite{"presented_local", render_wire::JsonValue{false}});
    }
    case AtomName::AudioSpectrum: return square(static_cast<const AudioSpectrumProps&>(props).size);
    case AtomName::Avatar: return square(static_cast<const AvatarProps&>(props).size);
    case AtomName::BrowserLiveView:
    case AtomName::BubblesCalendar:
    case AtomName::EmbeddedScreen:
    case AtomName::HtmlArtifact:
    case AtomName::ProgressiveBlur:
    case AtomName::QrCode:
    case AtomName::Shape:
    case AtomName::VideoSequence:
    case AtomName::WidgetExecutor: return greedy();
    case AtomName::Button:
    case AtomName::CopyButton:
    case AtomName::TapMenu: return row();
    case AtomName::CenteredColumn: {
      const auto& c = static_cast<const CenteredColumnProps&>(props);
      const ColumnNumbers numbers{c.gap,        c.min_gap,        c.bottom_inset, c.top_limit, c.narrow_top_limit,
                                  c.side_clearance, c.center_offset, c.column_height};
      return std::make_unique<CenteredColumnBox>(node->id, carried_box(carried(*node, c.header)),
                                                 members(node, LayoutAxis::Vertical),
                                                 carried_box(carried(*node, c.footer)), placements_, grid_, numbers);
    }
    case AtomName::ChatRoom: {
      const auto& c = static_cast<const ChatRoomProps&>(props);
      std::shared_ptr<MirrorNode> tail_node = shown_by_itself(*node);
      BoxPtr tail = tail_node ? box_of(tail_node, std::nullopt) : nullptr;
      if (!tail) tail_node = nullptr;
      return std::make_unique<ChatRoomBox>(node, members(node, LayoutAxis::Vertical), measurer_,
                                           c.content_inset_top.value_or(0), std::move(tail), std::move(tail_node));
    }
    case AtomName::ChatSearchCalendar:
    case AtomName::ProgressSpinner: return std::make_unique<ControlBox>(node, measurer_);
    case AtomName::Flow: {
      const auto& f = static_cast<const FlowProps&>(props);
      return std::make_unique<FlowBox>(members(node, std::nullopt), f.spacing.value_or(0));
    }
    case AtomName::Grid: {
      const auto& g = static_cast<const GridProps&>(props);
      return std::make_unique<GridBox>(members(node, std::nullopt), GridArrangement::columns(g.columns),
                                       g.align == GridProps::AlignValue::Trailing ? GridItemEdge::Trailing
                                                                                  : GridItemEdge::Leading,
                                       std::max(0.0, g.column_spacing.value_or(0)),
                                       std::max(0.0, g.row_spacing.value_or(0)));
    }
    case AtomName::Image:
      return std::make_unique<PictureBox>(node, props_as<ImageProps>(*node), measurer_);
    case AtomName::Vesk: {
      const auto& v = static_cast<const VeskProps&>(props);
      return square(std::max(v.canvas_size.value_or(v.size), v.size));
    }
    case AtomName::LongPressMenu: return layers(kCentered);
    case AtomName::NestedNav: return nested_nav_box(node, static_cast<const NestedNavProps&>(props));
    case AtomName::PasteButton:
      wrapping = Wrapping::Framed;
      return std::make_unique<ControlBox>(node, measurer_);
    case AtomName::ProtectedPanel:
      return std::make_unique<ProtectedPanelBox>(
          node, std::make_unique<LayerBox>(members(node, std::nullopt), kTopLeading), measurer_);
    case AtomName::ReorderStack:
    case AtomName::SystemSheet:
      return std::make_unique<LinearStackBox>(members(node, LayoutAxis::Vertical), 0, LayoutAxis::Vertical,
                                              CrossPlace::Center);
    case AtomName::Screen:
      wrapping = Wrapping::Bare;
      return screen_box(node, static_cast<const ScreenProps&>(props), false);
    case AtomName::Scroll: {
      const auto& s = static_cast<const ScrollProps&>(props);
      const LayoutAxis scroll_axis =
          s.axis == ScrollProps::AxisValue::H ? LayoutAxis::Horizontal : LayoutAxis::Vertical;
      return std::make_unique<ScrollBox>(node->id, members(node, scroll_axis), scroll_axis);
    }
    case AtomName::Slider: {
      const auto& s = static_cast<const SliderProps&>(props);
      std::optional<double> height;
      if (!s.stops) height = s.knob_width && s.knob_height ? *s.knob_height : s.knob_diameter;
      return std::make_unique<GreedyBox>(std::nullopt, height);
    }
    case AtomName::Spacer: {
      wrapping = Wrapping::Bare;
      const auto& s = static_cast<const SpacerProps&>(props);
      return std::make_unique<SpacerBox>(axis, s.weight, s.min_length.value_or(0));
    }
    case AtomName::Stack: {
      const auto& s = static_cast<const StackProps&>(props);
      const double spacing = s.spacing.value_or(0);
      switch (s.axis) {
        case StackProps::AxisValue::H:
          return std::make_unique<LinearStackBox>(members(node, LayoutAxis::Horizontal), spacing,
                                                  LayoutAxis::Horizontal, row_cross(s.align));
        case StackProps::AxisValue::V:
          return std::make_unique<LinearStackBox>(members(node, LayoutAxis::Vertical), spacing, LayoutAxis::Vertical,
                                                  column_cross(s.align));
        case StackProps::AxisValue::Z: return layers(layer_alignment(s.align));
      }
      program_fault("LayoutPass::styled", "a stack axis outside its members");
    }
    case AtomName::SystemCover:
      return std::make_unique<FramedBox>(FillFrame{FillAxes::Both, kCentered}, layers(kCentered));
    case AtomName::SystemMenu: {
      const double side = static_cast<const SystemMenuProps&>(props).icon_size.value_or(26);
      return std::make_unique<FixedBox>(LayoutSize{side, side}.clamped());
    }
    case AtomName::Text: return std::make_unique<TextBox>(node, props_as<TextProps>(*node), measurer_, grid_);
    case AtomName::TextInput: {
      const auto& t = static_cast<const TextInputProps&>(props);
      BoxPtr panel;
      std::shared_ptr<MirrorNode> panel_node;
      if (t.input_panel_active == true) {
        panel_node = shown_by_itself(*node);
        if (panel_node) panel = box_of(panel_node, std::nullopt);
        if (!panel) panel_node = nullptr;
      }
      return std::make_unique<TextInputBox>(node, std::make_unique<ControlBox>(node, measurer_), std::move(panel),
                                            std::move(panel_node));
    }
    case AtomName::Toggle: {
      const auto& t = static_cast<const ToggleProps&>(props);
      if (!t.label) return std::make_unique<ControlBox>(node, measurer_);
      wrapping = Wrapping::Framed;
      ContainerMembers row_members;
      row_members.node = node;
      if (BoxPtr label = carried_box(carried(*node, t.label))) row_members.add(std::move(label));
      row_members.add(std::make_unique<SpacerBox>(LayoutAxis::Horizontal, std::nullopt, 0));
      row_members.add(std::make_unique<ControlBox>(node, measurer_));
      return std::make_unique<LinearStackBox>(std::move(row_members), 0, LayoutAxis::Horizontal, CrossPlace::Center);
    }
  }
  program_fault("LayoutPass::styled", "an atom outside the vocabulary: " + std::to_string(static_cast<int>(props.atom)));
}

BoxPtr LayoutPass::wrapped(const std::shared_ptr<MirrorNode>& node, BoxPtr box, Wrapping wrapping) {
  if (wrapping == Wrapping::Bare) return box;
  static const render_wire::RenderStyle kPlain{};
  const render_wire::RenderStyle& s = node->style ? *node->style : kPlain;
  auto frame = [](StyleFrame f, BoxPtr inner) { return std::make_unique<FramedBox>(f, std::move(inner)); };

  box = std::make_unique<NotedBox>(node->id, std::move(box), NodeBoxKind::Content);
  if (s.fixed_size == "both") box = frame(FixedSizeFrame{StyleFixedSize::Both}, std::move(box));
  if (s.fixed_size == "vertical") box = frame(FixedSizeFrame{StyleFixedSize::Vertical}, std::move(box));

  const Alignment place = alignment_of(s.frame_align);
  const bool fixed_or_fill_max_width =
      s.max_width && !std::holds_alternative<render_wire::MaxWidthFraction>(*s.max_width);
  const Alignment size_place = !s.max_height && !fixed_or_fill_max_width ? place : kCentered;

  if (s.width && std::holds_alternative<render_wire::WidthPoints>(*s.width)) {
    box = frame(FixedFrame{std::get<render_wire::WidthPoints>(*s.width).points, s.height, size_place}, std::move(box));
  } else {
    if (s.height) box = frame(FixedFrame{std::nullopt, s.height, size_place}, std::move(box));
    if (s.width) {
      const auto& f = std::get<render_wire::WidthFraction>(*s.width);
      box = frame(FractionalWidthFrame{f.fraction, f.minimum}, std::move(box));
    } else if (s.min_width) {
      box = frame(MinimumWidthFrame{*s.min_width, size_place}, std::move(box));
    }
  }
  if (wrapping == Wrapping::Styled && s.aspect_ratio) box = frame(AspectRatioFrame{*s.aspect_ratio}, std::move(box));
  if (s.padding_top || s.padding_leading || s.padding_bottom || s.padding_trailing) {
    box = frame(PaddingFrame{s.padding_top.value_or(0), s.padding_leading.value_or(0), s.padding_bottom.value_or(0),
                             s.padding_trailing.value_or(0)},
                std::move(box));
  }
  box = std::make_unique<NotedBox>(node->id, std::move(box), NodeBoxKind::Painted);

  std::optional<double> width_cap, height_cap;
  bool fill_width = false, fill_height = false;
  if (s.max_height) {
    std::visit(Overloaded{[&](const render_wire::MaxHeightPoints& h) { height_cap = h.points; },
                          [&](const render_wire::MaxHeightFill&) { fill_height = true; }},
               *s.max_height);
  }
  if (s.max_width) {
    std::visit(Overloaded{[&](const render_wire::MaxWidthFraction& f) {
                            box = frame(MaximumFractionalWidthFrame{f.fraction, place}, std::move(box));
                          },
                          [&](const render_wire::MaxWidthPoints& w) { width_cap = w.points; },
                          [&](const render_wire::MaxWidthFill&) { fill_width = true; }},
               *s.max_width);
  }
  if (width_cap || height_cap) box = frame(CappedSizeFrame{width_cap, height_cap, place}, std::move(box));
  if (fill_width && fill_height) {
    box = frame(FillFrame{FillAxes::Both, place}, std::move(box));
  } else if (fill_width) {
    box = frame(FillFrame{FillAxes::Width, place}, std::move(box));
  } else if (fill_height) {
    box = frame(FillFrame{FillAxes::Height, place}, std::move(box));
  }

  if (wrapping == Wrapping::Styled && s.edge_to_edge) {
    const SafeEdges edges = safe_edges(s.edge_to_edge);
    if (edges != SafeEdges::None) box = std::make_unique<EdgeToEdgeBox>(std::move(box), edges);
  }
  return box;
}

}  // namespace tavrin::desktop::render_tree
