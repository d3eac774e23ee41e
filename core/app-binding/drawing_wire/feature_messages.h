#pragma once

// The typed messages of the feature groups, held by `ToCore` as one case so
// that each group's reader lives with its own records.

#include <cstdint>
#include <optional>
#include <variant>

#include "core/app-binding/drawing_wire/agent_page_messages.h"
#include "core/app-binding/drawing_wire/artifact_messages.h"
#include "core/app-binding/drawing_wire/chart_menu_questions.h"
#include "core/app-binding/drawing_wire/chat_feed_messages.h"
#include "core/app-binding/drawing_wire/chat_file_messages.h"
#include "core/app-binding/drawing_wire/figure_camera_messages.h"
#include "core/app-binding/drawing_wire/protected_messages.h"
#include "core/app-binding/drawing_wire/small_feature_messages.h"
#include "core/base/cbor_reader.h"

namespace tavrin::drawing_wire {

namespace internal {
template <class... Variants>
struct JoinedVariant;
template <class... A>
struct JoinedVariant<std::variant<A...>> {
  using type = std::variant<A...>;
};
template <class... A, class... B, class... Rest>
struct JoinedVariant<std::variant<A...>, std::variant<B...>, Rest...> {
  using type = typename JoinedVariant<std::variant<A..., B...>, Rest...>::type;
};
}  // namespace internal

// Every typed message of the feature groups, one alternative each.
using FeatureCase =
    typename internal::JoinedVariant<std::variant<AgentPageChartTexts, AgentPageChartFrames, ChatBubbleMenuFrames,
                                                  ChatBubbleMenuPressed, ChatFeedToCore, ChatSearchToCore>,
                                     ChatFileMessage, FigureCameraMessage, SmallFeatureMessage,
                                     ArtifactMessage, LiveViewMessage, ProtectedMessage, AgentPageMessage>::type;

struct FeatureMessage {
  FeatureCase message;
  friend bool operator==(const FeatureMessage&, const FeatureMessage&) = default;
};

// Reads the places of `kind` of a feature group; none when no typed reader
// takes the kind (it then decodes untyped).
[[nodiscard]] Result<std::optional<FeatureMessage>> read_feature_message(std::uint64_t kind, cbor::Reader& reader,
                                                                         cbor::Places& places);

}  // namespace tavrin::drawing_wire
