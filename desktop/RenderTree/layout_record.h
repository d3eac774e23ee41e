#pragma once

// What one root visit of a layout pass placed: frames per node (the slot, the
// painted frame, the content frame and the control frame), scroll layouts,
// per-node parts, host-drawn rows, anchored lists in placing order and the
// nodes whose size their host measured. Hosts, hit testing, focus order, the
// accessible tree and the drawings read it through a `LayoutResult`.
//
// UI thread. A record is filled while its visit places boxes and only read
// afterwards.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "desktop/RenderTree/arrangements.h"
#include "desktop/RenderTree/layout_geometry.h"
#include "desktop/RenderTree/render_mirror.h"

namespace tavrin::desktop::render_tree {

enum class NodeBoxKind : std::uint8_t { Content = 0, Painted = 1, Control = 2 };

// What measuring a text answers.
struct TextMeasurement {
  double width = 0;
  std::int32_t line_count = 0;
  friend bool operator==(const TextMeasurement& a, const TextMeasurement& b) {
    return same_length(a.width, b.width) && a.line_count == b.line_count;
  }
};
std::string to_string(const TextMeasurement& m);

struct ScrollLayout {
  LayoutFrame viewport;  // the scroller's visible frame
  LayoutFrame content;   // the frame its content was laid in
  LayoutFrame cut;       // where the scrolled content shows (may reach into safe margins)
  friend bool operator==(const ScrollLayout&, const ScrollLayout&) = default;
};

struct HostRows {
  LayoutFrame place, cut;
  std::shared_ptr<MirrorNode> shown;
  friend bool operator==(const HostRows&, const HostRows&) = default;
};

struct LocalWrite {
  std::string prop;
  render_wire::JsonValue value;
  friend bool operator==(const LocalWrite&, const LocalWrite&) = default;
};

// A list hanging from a field: an opened attached list (with the write that
// lowers it) or a text input's panel (without one).
struct AnchoredList {
  RenderNodeId owner;
  std::shared_ptr<MirrorNode> list;
  LayoutFrame field, rest;
  std::optional<LocalWrite> lowering;  // present for an opened attached list
};

enum class ScreenBackground : std::uint8_t { None = 0, Painted = 1 };

// The parts of a chat room the drawings read.
struct ChatRoomLayout {
  LayoutFrame list, dock;
  std::optional<LayoutFrame> foot;
  LayoutFrame column;
  std::optional<LayoutFrame> tail;
  friend bool operator==(const ChatRoomLayout&, const ChatRoomLayout&) = default;
};

// The per-node parts a box writes.
using LayoutPart = std::variant<ScreenBackground, ChatRoomLayout>;

class LayoutRecord {
 public:
  using FrameTable = std::unordered_map<RenderNodeId, LayoutFrame, RenderNodeIdHash>;

  FrameTable frames, painted_frames, content_frames, control_frames;
  std::unordered_map<RenderNodeId, ScrollLayout, RenderNodeIdHash> scrolls;
  std::unordered_map<RenderNodeId, LayoutPart, RenderNodeIdHash> parts;
  std::unordered_map<RenderNodeId, HostRows, RenderNodeIdHash> rows;
  std::vector<AnchoredList> anchored_lists;
  std::unordered_set<RenderNodeId, RenderNodeIdHash> sized_by_its_host;
  // What the visit could not lay, as sentences for the core's log.
  // TODO: the window hands these to the core as drawing faults (each
  // distinct text once per window) once it holds the core link.
  std::vector<std::string> faults;

  // Stores the frame in the table of `kind`; a repeat overwrites.
  void note(RenderNodeId node, NodeBoxKind kind, const LayoutFrame& frame);
  // Adds the node and every member holding it up to its root, stopping at
  // the first that was already there.
  void note_sized_by_its_host(const MirrorNode& node);
};

enum class FrameTableName : std::uint8_t { Frames, PaintedFrames, ContentFrames, ControlFrames };

class LayoutResult {
 public:
  LayoutResult(std::shared_ptr<const LayoutRecord> record, LayoutSize size)
      : record_(std::move(record)), size_(size) {}

  [[nodiscard]] const LayoutRecord& record() const { return *record_; }
  [[nodiscard]] LayoutSize size() const { return size_; }
  [[nodiscard]] std::optional<ScrollLayout> scroll(RenderNodeId node) const;
  [[nodiscard]] std::optional<HostRows> rows(RenderNodeId node) const;
  [[nodiscard]] const AnchoredList* anchored_list_of(RenderNodeId owner) const;
  [[nodiscard]] std::optional<LayoutFrame> found(FrameTableName table, RenderNodeId node) const;
  template <class T>
  [[nodiscard]] std::optional<T> parts(RenderNodeId node) const {
    auto it = record_->parts.find(node);
    if (it == record_->parts.end()) return std::nullopt;
    if (const T* t = std::get_if<T>(&it->second)) return *t;
    return std::nullopt;
  }

 private:
  std::shared_ptr<const LayoutRecord> record_;
  LayoutSize size_;
};

// Where a held member of a container last stood, kept as drawing state of
// the container's node so a member that starts leaving stays where it stood.
struct StoodSlot {
  ChildSlot slot;
  LayoutSize box;
};

class StandingSlots {
 public:
  using Map = std::unordered_map<RenderNodeId, StoodSlot, RenderNodeIdHash>;
  [[nodiscard]] static StandingSlots& of(MirrorNode& node);
  [[nodiscard]] std::optional<StoodSlot> slot_of(RenderNodeId place) const;
  // Carries over the old slot of every leaving id the new map lacks, then
  // makes the new map current.
  void keep(Map new_slots, const std::vector<RenderNodeId>& leaving);

 private:
  Map slots_;
};

}  // namespace tavrin::desktop::render_tree
