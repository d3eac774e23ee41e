#include "desktop/RenderTree/layout_record.h"

#include <sstream>

namespace tavrin::desktop::render_tree {

std::string to_string(const TextMeasurement& m) {
  std::ostringstream out;
  out << "TextMeasurement { Width = " << m.width << ", LineCount = " << m.line_count << " }";
  return out.str();
}

void LayoutRecord::note(RenderNodeId node, NodeBoxKind kind, const LayoutFrame& frame) {
  switch (kind) {
    case NodeBoxKind::Content: content_frames[node] = frame; return;
    case NodeBoxKind::Painted: painted_frames[node] = frame; return;
    case NodeBoxKind::Control: control_frames[node] = frame; return;
  }
  program_fault("LayoutRecord::note", "a node box kind outside its members: " + std::to_string(static_cast<int>(kind)));
}

void LayoutRecord::note_sized_by_its_host(const MirrorNode& node) {
  if (!sized_by_its_host.insert(node.id).second) return;
  // Walk the holders upward: parents, prop owners and the places between.
  const MirrorAttachment* at = &node.attachment;
  std::shared_ptr<MirrorNode> keep_node;
  std::shared_ptr<MirrorPlace> keep_place;
  for (;;) {
    RenderNodeId next{};
    const MirrorAttachment* further = nullptr;
    if (const auto* c = std::get_if<attachment::ChildOf>(at)) {
      keep_node = c->parent.lock();
      if (!keep_node) return;
      next = keep_node->id;
      further = &keep_node->attachment;
    } else if (const auto* p = std::get_if<attachment::PropOf>(at)) {
      keep_node = p->owner.lock();
      if (!keep_node) return;
      next = keep_node->id;
      further = &keep_node->attachment;
    } else if (const auto* h = std::get_if<attachment::HeldBy>(at)) {
      keep_place = h->place.lock();
      if (!keep_place) return;
      next = keep_place->id;
      further = &keep_place->attachment;
    } else {
      return;
    }
    if (!sized_by_its_host.insert(next).second) return;
    at = further;
  }
}

std::optional<ScrollLayout> LayoutResult::scroll(RenderNodeId node) const {
  auto it = record_->scrolls.find(node);
  return it == record_->scrolls.end() ? std::nullopt : std::optional<ScrollLayout>(it->second);
}

std::optional<HostRows> LayoutResult::rows(RenderNodeId node) const {
  auto it = record_->rows.find(node);
  return it == record_->rows.end() ? std::nullopt : std::optional<HostRows>(it->second);
}

const AnchoredList* LayoutResult::anchored_list_of(RenderNodeId owner) const {
  for (const AnchoredList& list : record_->anchored_lists) {
    if (list.owner == owner) return &list;
  }
  return nullptr;
}

std::optional<LayoutFrame> LayoutResult::found(FrameTableName table, RenderNodeId node) const {
  const LayoutRecord::FrameTable* t = nullptr;
  switch (table) {
    case FrameTableName::Frames: t = &record_->frames; break;
    case FrameTableName::PaintedFrames: t = &record_->painted_frames; break;
    case FrameTableName::ContentFrames: t = &record_->content_frames; break;
    case FrameTableName::ControlFrames: t = &record_->control_frames; break;
  }
  if (!t) program_fault("LayoutResult::found", "a frame table outside its members");
  auto it = t->find(node);
  return it == t->end() ? std::nullopt : std::optional<LayoutFrame>(it->second);
}

StandingSlots& StandingSlots::of(MirrorNode& node) {
  return node.drawing_states.get<StandingSlots>([] { return std::make_shared<StandingSlots>(); });
}

std::optional<StoodSlot> StandingSlots::slot_of(RenderNodeId place) const {
  auto it = slots_.find(place);
  return it == slots_.end() ? std::nullopt : std::optional<StoodSlot>(it->second);
}

void StandingSlots::keep(Map new_slots, const std::vector<RenderNodeId>& leaving) {
  for (RenderNodeId id : leaving) {
    if (new_slots.contains(id)) continue;
    if (auto it = slots_.find(id); it != slots_.end()) new_slots.emplace(id, it->second);
  }
  slots_ = std::move(new_slots);
}

}  // namespace tavrin::desktop::render_tree
