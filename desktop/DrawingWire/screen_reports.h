#pragma once

// The desktop-to-core reports of a screen instance: events of its nodes,
// locals written, edited texts, its region, gestures and steps, scroll
// measures, visible nodes and shown images, link presses, clock texts, and the
// picture asks and releases with the two pure questions about picture sizes.
// Written through a `ToCoreWriter`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/DrawingWire/pictures.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/DrawingWire/window_records.h"

namespace tavrin::desktop::drawing_wire {

// The screen a report is about: a standing instance or a protected surface.
struct ScreenTarget {
  enum class Case : std::uint8_t { Standing, Protected } which{};
  std::uint64_t number = 0;
  static ScreenTarget standing(ScreenInstanceNumber n) { return {Case::Standing, n.raw_value}; }
  static ScreenTarget protected_surface(std::uint64_t n) { return {Case::Protected, n}; }
};

struct RenderEvent {
  RenderNodeNumber node;
  std::string name;  // e.g. "tap", "change", "commit"
  std::optional<WrittenJson> value;
  std::optional<std::uint64_t> action;  // the pressed text run's action
};

enum class GesturePhase : std::uint8_t { Began, Changed, Ended, Cancelled };
struct GestureRow {
  RenderNodeNumber node;
  double top = 0, height = 0;
};
struct GestureSample {
  GesturePhase phase{};
  double start_x = 0, start_y = 0, translation_x = 0, translation_y = 0, velocity_x = 0, velocity_y = 0;
  double pressed_seconds = 0, extent_width = 0, extent_height = 0;
  std::vector<GestureRow> rows;
};

struct ShownImage {
  RenderNodeNumber node;
  std::string prop;
  std::uint32_t pixels = 0;
};
struct WrittenVisibleNode {
  RenderNodeNumber node;
  double ratio = 0;
};
enum class StepDirection : std::uint8_t { Increment, Decrement };

class ScreenReports {
 public:
  explicit ScreenReports(ToCoreWriter& writer) : writer_(writer) {}

  ToldMessage dispatch(const ScreenTarget& target, const RenderEvent& event);                        // 16
  ToldMessage write_local(const ScreenTarget& target, RenderNodeNumber node, std::string_view prop,
                          const WrittenJson& value);                                                 // 17
  AskedMessage<std::optional<std::uint32_t>> text_edited(const ScreenTarget& target, RenderNodeNumber node,
                                                         std::string_view text, std::uint64_t caret);  // 18
  AskedMessage<RegionReport> set_region(const ScreenTarget& target, double width, double height);   // 19
  AskedMessage<bool> open_link(const ScreenTarget& target, RenderNodeNumber node, std::string_view address,
                               std::string_view shown_text);                                         // 28
  KernelQuestion<std::optional<std::uint32_t>> image_pixel_side(std::uint32_t side);                 // 112
  KernelQuestion<std::uint32_t> picture_side_bound();                                                // 113
  ToldMessage images_shown(const ScreenTarget& target, std::span<const ShownImage> images);          // 114
  AskedMessage<std::optional<ImagePicture>> picture(const ScreenTarget& target, RenderNodeNumber node,
                                                    std::string_view prop, PictureHold hold);        // 115
  ToldMessage picture_released(PictureHold hold);                                                    // 116
  ToldMessage image_unreadable(const ScreenTarget& target, RenderNodeNumber node, std::string_view prop,
                               PictureHold hold);                                                    // 117
  AskedMessage<ClockText> clock_text(const ScreenTarget& target, const ClockFormat& format);         // 118
  ToldMessage nodes_visible(const ScreenTarget& target, std::span<const WrittenVisibleNode> nodes);  // 128
  AskedMessage<GestureOutcome> report_gesture(const ScreenTarget& target, RenderNodeNumber node,
                                              const GestureSample& sample);                          // 174
  ToldMessage report_step(const ScreenTarget& target, RenderNodeNumber node, StepDirection direction);  // 175
  ToldMessage scroll_measured(const ScreenTarget& target, RenderNodeNumber node, double remaining, double length,
                              bool at_rest);                                                         // 197

 private:
  void begin(std::uint64_t kind, std::uint64_t fields, const ScreenTarget& target);
  // Kinds 115 and 117: the target, the node, the prop and the hold.
  void begin_for_prop(std::uint64_t kind, const ScreenTarget& target, RenderNodeNumber node, std::string_view prop,
                      PictureHold hold);
  DrawingWireBuffer& out() { return writer_.buffer(); }
  std::span<const std::uint8_t> written() { return writer_.buffer().written(); }

  ToCoreWriter& writer_;
};

}  // namespace tavrin::desktop::drawing_wire
