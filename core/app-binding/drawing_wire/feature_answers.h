#pragma once

// The answers of the asked kinds of the instance reports and feature groups,
// in their wire forms. Each writes exactly one CBOR value; the batch wraps it
// as [kind, value]. Encoding never fails; cases outside a form's range are
// broken invariants of the code that computed them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/app-binding/drawing_wire/chart_menu_questions.h"
#include "core/app-binding/drawing_wire/page_blocks.h"
#include "core/base/cbor_writer.h"
#include "core/native-strings/clock_text.h"

namespace tavrin::drawing_wire {

// Kind 118: [[0, text] or [1, text, suffix], next change moment or null].
struct ClockTextAnswer {
  clock_text::ClockText clock;
  friend bool operator==(const ClockTextAnswer&, const ClockTextAnswer&) = default;
};

// A report that a value was refused: [0, measure, text]; or [1] when the
// report was not taken at all.
struct ReportError {
  bool not_taken = false;
  std::uint8_t measure = 0;
  std::string text;
  friend bool operator==(const ReportError&, const ReportError&) = default;
};

// Kind 19: [0, flag], or [1, [0, measure 0 or 1, text]].
struct RegionReportAnswer {
  std::optional<bool> taken;  // none: the error below
  ReportError error;
  friend bool operator==(const RegionReportAnswer&, const RegionReportAnswer&) = default;
};

// Kind 174: [0], or [1, [1]] / [1, [0, measure 0 to 2, text]].
struct GestureOutcomeAnswer {
  std::optional<ReportError> error;
  friend bool operator==(const GestureOutcomeAnswer&, const GestureOutcomeAnswer&) = default;
};

// Kinds 115, 125, 136, 145, 181: [format, [0, path, hold] or [1, bytes]], or null.
struct ImagePictureAnswer {
  enum class Format : std::uint8_t { png = 0, jpeg = 1, gif = 2 };
  struct File {
    std::string path;
    std::uint64_t hold = 1;  // never 0
    friend bool operator==(const File&, const File&) = default;
  };
  struct Picture {
    Format format = Format::png;
    std::variant<File, std::vector<std::uint8_t>> content;
    friend bool operator==(const Picture&, const Picture&) = default;
  };
  std::optional<Picture> picture;
  friend bool operator==(const ImagePictureAnswer&, const ImagePictureAnswer&) = default;
};

// Kind 30: [0] open, [1] or [2, error 0 or 1].
struct ChatFeedOpenedAnswer {
  std::uint8_t outcome = 0;
  std::uint8_t error = 0;  // outcome 2 only
  friend bool operator==(const ChatFeedOpenedAnswer&, const ChatFeedOpenedAnswer&) = default;
};

// A bare case number (kinds 134, 99, 171, 166), below `bound`.
struct CaseAnswer {
  std::uint8_t value = 0;
  std::uint8_t bound = 2;
  friend bool operator==(const CaseAnswer&, const CaseAnswer&) = default;
};

// Kind 57: [kind 0 to 2, transition 0 to 2, revision].
struct FigurePresentationAnswer {
  std::uint8_t kind = 0;
  std::uint8_t transition = 0;
  std::uint64_t revision = 0;
  friend bool operator==(const FigurePresentationAnswer&, const FigurePresentationAnswer&) = default;
};

// Kinds 60 (or null) and 67: [width, height, four bytes per pixel].
struct StillImageAnswer {
  struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
    friend bool operator==(const Image&, const Image&) = default;
  };
  std::optional<Image> image;
  friend bool operator==(const StillImageAnswer&, const StillImageAnswer&) = default;
};

// Kind 75: the empty array.
struct EmptyArrayAnswer {
  friend bool operator==(const EmptyArrayAnswer&, const EmptyArrayAnswer&) = default;
};

// Kinds 76 ([device, opening]) and 122/152 ([stream, content type]): an OS
// object handed over by its pointer value (never 0) with one more field, or
// null; kinds 123/214: the pointer alone, or null.
struct HandOverAnswer {
  struct HandOver {
    std::uint64_t pointer = 0;
    std::variant<std::monostate, std::uint64_t, std::string> second;
    friend bool operator==(const HandOver&, const HandOver&) = default;
  };
  std::optional<HandOver> hand_over;
  friend bool operator==(const HandOverAnswer&, const HandOverAnswer&) = default;
};

// Kinds 211, 212, 215: an unsigned drag id, or null.
struct OptionalU64Answer {
  std::optional<std::uint64_t> value;
  friend bool operator==(const OptionalU64Answer&, const OptionalU64Answer&) = default;
};

// Kind 176: an array of texts, or null.
struct OptionalTextListAnswer {
  std::optional<std::vector<std::string>> texts;
  friend bool operator==(const OptionalTextListAnswer&, const OptionalTextListAnswer&) = default;
};

// Kind 177: [start, end], or null.
struct TextFoundAnswer {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> found;
  friend bool operator==(const TextFoundAnswer&, const TextFoundAnswer&) = default;
};

// Kinds 80 ([0], [1], [3] or [2, region error]) and 219 (also [4]).
struct ProtectedAttachAnswer {
  std::uint8_t outcome = 0;
  ReportError error;  // outcome 2 only
  friend bool operator==(const ProtectedAttachAnswer&, const ProtectedAttachAnswer&) = default;
};

struct FeatureAnswer {
  std::variant<ClockTextAnswer, RegionReportAnswer, GestureOutcomeAnswer, ImagePictureAnswer,
               ChatFeedOpenedAnswer, CaseAnswer, FigurePresentationAnswer, StillImageAnswer,
               EmptyArrayAnswer, HandOverAnswer, OptionalU64Answer, OptionalTextListAnswer, TextFoundAnswer,
               ProtectedAttachAnswer, PageChartTextsAnswer, PageChartFramesAnswer, ChatBubbleMenuPlacesAnswer,
               ChatBubbleMenuPressedAnswer, PageBlocksAnswer>
      value;
  friend bool operator==(const FeatureAnswer&, const FeatureAnswer&) = default;
};

void encode_feature_answer(const FeatureAnswer& answer, render::wire::cbor::Output& out);

}  // namespace tavrin::drawing_wire
