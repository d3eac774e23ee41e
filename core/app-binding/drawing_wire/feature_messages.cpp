#include "core/app-binding/drawing_wire/feature_messages.h"

#include <utility>

namespace tavrin::drawing_wire {
namespace {

using Read = Result<std::optional<FeatureMessage>>;

// Lifts a group reader's value (one record, or one of a group's records)
// into the feature message.
template <class T>
Read lifted(Result<std::optional<T>> read) {
  if (!read) return tl::unexpected(std::move(read).error());
  if (!*read) return std::optional<FeatureMessage>();
  if constexpr (requires { std::variant_size<T>::value; }) {
    return std::visit([](auto& value) { return std::optional<FeatureMessage>(FeatureMessage{std::move(value)}); },
                      **read);
  } else {
    return std::optional<FeatureMessage>(FeatureMessage{std::move(**read)});
  }
}

template <auto reader_of_group>
Read read_group(std::uint64_t kind, cbor::Reader& reader, cbor::Places& places) {
  return lifted(reader_of_group(kind, reader, places));
}

// The group readers, each answering none, before reading anything, for a
// kind that is not its own.
constexpr Read (*kGroupReaders[])(std::uint64_t, cbor::Reader&, cbor::Places&) = {
    read_group<read_chart_menu_question>,  read_group<read_chat_feed_message>,
    read_group<read_chat_search_message>,  read_group<read_chat_file_message>,
    read_group<read_figure_camera_message>, read_group<read_small_feature_message>,
    read_group<read_artifact_message>,     read_group<read_live_view_message>,
    read_group<read_protected_message>,    read_group<read_agent_page_message>,
};

}  // namespace

Read read_feature_message(std::uint64_t kind, cbor::Reader& reader, cbor::Places& places) {
  for (const auto read : kGroupReaders) {
    TAVRIN_TRY_ASSIGN(std::optional<FeatureMessage> message, read(kind, reader, places));
    if (message) return message;
  }
  return std::optional<FeatureMessage>();
}

}  // namespace tavrin::drawing_wire
