#pragma once

// The chat room style: every colour, motion and measure of the chat views, one
// map with keys 0-53. Its members are kept by their wire key; the readers of
// the chat views ask for a key with the accessor of its type.

#include <map>
#include <variant>

#include "desktop/RenderWire/render_records.h"

namespace tavrin::desktop::render_wire {

struct RenderHostControlPress {
  RenderPressVisual visual;
  std::optional<RenderColor> colour;
  bool operator==(const RenderHostControlPress&) const = default;
};
struct RenderTypingBounce {
  RenderCycle cycle;
  double phase_step = 0, amplitude = 0;
  bool operator==(const RenderTypingBounce&) const = default;
};
struct RenderChatDictationWave {
  double bar_width = 0, bar_gap = 0, lowest_bar = 0, highest_bar = 0, bar_corner = 0;
  bool operator==(const RenderChatDictationWave&) const = default;
};
struct RenderChatDictationMorph {
  RenderCurve curve;
  std::array<double, 4> numbers{};
  bool operator==(const RenderChatDictationMorph&) const = default;
};
struct RenderChatDictationArc {
  double diameter = 0, trim = 0, line_width = 0;
  RenderCycle cycle;
  RenderLineEnd line_end{};
  double start_angle = 0;
  bool operator==(const RenderChatDictationArc&) const = default;
};
struct RenderChatPhotoQrChip {
  std::array<double, 8> numbers{};  // corner inset, width share, glyph, text, spacing, paddings, fill opacity
  bool operator==(const RenderChatPhotoQrChip&) const = default;
};
struct RenderChatFileMark {
  double width = 0, height = 0;
  double label_size = 0;
  FontWeight label_weight{};
  double label_tracking = 0, label_width = 0, label_drop = 0, label_shrink = 0;
  std::array<RenderColor, 10> fills;  // one per file family
  bool operator==(const RenderChatFileMark&) const = default;
};
struct RenderChatCardElevatedFace {
  RenderColor fill, raised_fill;
  std::vector<RenderShadowLayer> shadow;
  bool operator==(const RenderChatCardElevatedFace&) const = default;
};
// The positional looks of keys 15, 18, 20, 28, 29 and 30, and the play curves
// of keys 41, 46 and 50: their curves and numbers in wire order.
struct RenderChatCurvesAndNumbers {
  std::vector<RenderCurve> curves;
  std::vector<double> numbers;
  bool operator==(const RenderChatCurvesAndNumbers&) const = default;
};

using ChatStyleValue =
    std::variant<RenderColor, double, RenderGlass, RenderChatCurvesAndNumbers, RenderTypingBounce,
                 RenderHostControlPress, RenderPerpetualPlayback, std::vector<RenderShadowLayer>, RenderChatFileMark,
                 RenderChatDictationMorph, RenderChatDictationArc, RenderChatDictationWave, RenderChatPhotoQrChip,
                 RenderChatCardElevatedFace>;

struct RenderChatRoomStyle {
  std::map<std::uint8_t, ChatStyleValue> members;  // by wire key

  template <class T>
  const T* get(std::uint8_t key) const {
    auto it = members.find(key);
    return it == members.end() ? nullptr : std::get_if<T>(&it->second);
  }
  const RenderColor& incoming_fill() const { return *get<RenderColor>(0); }
  const RenderColor& own_fill() const { return *get<RenderColor>(7); }
  double text_scale() const { return *get<double>(9); }
  RenderPerpetualPlayback busy_rings() const {
    const auto* p = get<RenderPerpetualPlayback>(24);
    return p ? *p : RenderPerpetualPlayback::Running;
  }
};

}  // namespace tavrin::desktop::render_wire
