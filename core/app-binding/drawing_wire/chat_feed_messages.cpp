#include "core/app-binding/drawing_wire/chat_feed_messages.h"

#include <cmath>
#include <utility>

#include "core/app-binding/drawing_wire/internal/wire_writing.h"

namespace tavrin::drawing_wire {
namespace {

using wire::read_owned_text;

using cbor::KeyRead;
using cbor::Places;
using cbor::Reader;

// The gesture cases by wire number, and what their third place holds.
enum class GestureValue : std::uint8_t { none, index, text };

std::optional<GestureValue> gesture_value(std::uint64_t number) {
  switch (number) {
    case 0: case 1: case 2: case 3: case 6: case 12: case 14: case 15: case 21: case 22:
      return GestureValue::none;
    case 4: case 5: case 11: case 13: case 16: case 17: case 18: case 19:
      return GestureValue::index;
    case 7: case 10: case 20:
      return GestureValue::text;
    default:
      return std::nullopt;
  }
}

}  // namespace

Result<ChatRoomOptions> read_chat_room_options(Reader& reader) {
  ChatRoomOptions options;
  bool* flags[] = {&options.elevate_markdown_cards, &options.elevate_bundle_cards, &options.offer_file_delete};
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    if (key > 2) return KeyRead::unknown;
    TAVRIN_TRY_ASSIGN(*flags[key], reader.read_bool());
    return KeyRead::read;
  }));
  (void)keys;
  return options;
}

Result<ChatRoomViewport> read_chat_room_viewport(Reader& reader) {
  using Viewport = ChatRoomViewport;
  return cbor::read_union(reader, "a case of a feed's viewport", cbor::UnknownCaseAt::case_number,
                          [&](std::uint64_t number, Places& fields) -> Result<std::optional<Viewport>> {
                            if (number > 2) return std::optional<Viewport>();
                            Viewport viewport{static_cast<Viewport::Case>(number), {}};
                            if (viewport.where == Viewport::Case::showing) {
                              TAVRIN_TRY_ASSIGN(viewport.rows, fields.read(reader, &Reader::read_text_list));
                            }
                            return std::optional<Viewport>(std::move(viewport));
                          });
}

Result<ChatRoomGesture> read_chat_room_gesture(Reader& reader) {
  return cbor::read_union(
      reader, "a case of a row's gesture", cbor::UnknownCaseAt::case_number,
      [&](std::uint64_t number, Places& fields) -> Result<std::optional<ChatRoomGesture>> {
        const std::optional<GestureValue> value = gesture_value(number);
        if (!value) return std::optional<ChatRoomGesture>();
        ChatRoomGesture gesture;
        gesture.gesture = static_cast<ChatRoomGestureCase>(number);
        TAVRIN_TRY_ASSIGN(gesture.row, fields.read(reader, read_owned_text));
        if (*value == GestureValue::index) {
          TAVRIN_TRY_ASSIGN(const std::uint32_t index, fields.read(reader, &Reader::read_u32));
          gesture.value = index;
        } else if (*value == GestureValue::text) {
          TAVRIN_TRY_ASSIGN(std::string text, fields.read(reader, read_owned_text));
          gesture.value = std::move(text);
        }
        return std::optional<ChatRoomGesture>(std::move(gesture));
      });
}

Result<std::optional<ChatFeedToCore>> read_chat_feed_message(std::uint64_t kind, Reader& reader, Places& places) {
  const bool mine = (kind >= 30 && kind <= 49) || kind == 125 || (kind >= 134 && kind <= 137);
  if (!mine) return std::optional<ChatFeedToCore>();
  ChatFeedToCore out;
  TAVRIN_TRY_ASSIGN(out.feed, places.read(reader, &Reader::read_unsigned));
  const auto text = [&]() { return places.read(reader, read_owned_text); };
  const auto number = [&]() { return places.read(reader, &Reader::read_unsigned); };
  switch (kind) {
    case 30: {
      ChatFeedOpen open;
      TAVRIN_TRY_ASSIGN(open.room, text());
      TAVRIN_TRY_ASSIGN(open.options, places.read(reader, read_chat_room_options));
      TAVRIN_TRY_ASSIGN(open.window, number());
      TAVRIN_TRY_ASSIGN(open.instance, number());
      TAVRIN_TRY_ASSIGN(open.node, number());
      out.message = std::move(open);
      break;
    }
    case 31: out.message = ChatFeedClose{}; break;
    case 32: {
      TAVRIN_TRY_ASSIGN(const ChatRoomOptions options, places.read(reader, read_chat_room_options));
      out.message = ChatFeedOptions{options};
      break;
    }
    case 33: {
      TAVRIN_TRY_ASSIGN(ChatRoomViewport viewport, places.read(reader, read_chat_room_viewport));
      out.message = ChatFeedViewport{std::move(viewport)};
      break;
    }
    case 34: out.message = ChatFeedTopReached{}; break;
    case 35: out.message = ChatFeedUnreadDividerWithdrawn{}; break;
    case 36: {
      TAVRIN_TRY_ASSIGN(ChatRoomGesture gesture, places.read(reader, read_chat_room_gesture));
      out.message = ChatFeedGesture{std::move(gesture)};
      break;
    }
    case 37: {
      TAVRIN_TRY_ASSIGN(std::string whole, text());
      out.message = ChatComposerTextEdited{std::move(whole)};
      break;
    }
    case 38: {
      TAVRIN_TRY_ASSIGN(std::string row, text());
      out.message = ChatComposerStartReply{std::move(row)};
      break;
    }
    case 39: out.message = ChatComposerDismissReply{}; break;
    case 40: out.message = ChatComposerSend{}; break;
    case 41: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t alert, number());
      out.message = ChatComposerAlertSeen{alert};
      break;
    }
    case 42:
    case 43: {
      TAVRIN_TRY_ASSIGN(std::string row, text());
      out.message = ChatRowRequest{static_cast<std::uint8_t>(kind == 42 ? 3 : 4), std::move(row)};
      break;
    }
    case 44: out.message = ChatComposerCall{}; break;
    case 45: {
      ChatComposerAttach attach;
      TAVRIN_TRY_ASSIGN(attach.paths, places.read(reader, &Reader::read_text_list));
      TAVRIN_TRY(places.take());
      TAVRIN_TRY_ASSIGN(attach.door, cbor::read_enum(reader, "a case of an offer's door",
                                                     cbor::cases_below<ChatRoomOfferDoor>(5)));
      out.message = std::move(attach);
      break;
    }
    case 46:
    case 47:
    case 135: {
      using Action = ChatComposerAttachmentAction::Action;
      const Action action = kind == 46 ? Action::remove : kind == 47 ? Action::retry : Action::take_pasted_text;
      TAVRIN_TRY_ASSIGN(std::string attachment, text());
      out.message = ChatComposerAttachmentAction{action, std::move(attachment)};
      break;
    }
    case 134: {
      TAVRIN_TRY_ASSIGN(std::string pasted, text());
      out.message = ChatComposerPasteText{std::move(pasted)};
      break;
    }
    case 48:
    case 49: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t instance, number());
      out.message = ChatCard{kind == 48, instance};
      break;
    }
    default: {  // 125, 136, 137
      using Case = ChatFeedPictureAsked::Case;
      const Case what = kind == 125 ? Case::mini_app_picture : kind == 136 ? Case::picture : Case::unreadable;
      TAVRIN_TRY_ASSIGN(const std::uint64_t picture, number());
      out.message = ChatFeedPictureAsked{what, picture};
      break;
    }
  }
  return std::optional<ChatFeedToCore>(std::move(out));
}

namespace {

Result<ChatRoomSearchProps> read_search_props(Reader& reader) {
  ChatRoomSearchProps props;
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(props.active, reader.read_bool());
        return KeyRead::read;
      }
      case 1: {
        TAVRIN_TRY_ASSIGN(props.query, read_owned_text(reader));
        return KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(props.focus, reader.read_bool());
        return KeyRead::read;
      }
      default:
        return KeyRead::unknown;
    }
  }));
  TAVRIN_TRY(keys.require(1, "the key QUERY of `chat_room_search_props`"));
  return props;
}

Result<ChatRoomSearchGesture> read_search_gesture(Reader& reader) {
  using Gesture = ChatRoomSearchGesture;
  return cbor::read_union(
      reader, "a case of a search gesture", cbor::UnknownCaseAt::case_number,
      [&](std::uint64_t number, Places& fields) -> Result<std::optional<Gesture>> {
        if (number > 7) return std::optional<Gesture>();
        Gesture gesture;
        gesture.gesture = static_cast<Gesture::Case>(number);
        switch (gesture.gesture) {
          case Gesture::Case::calendar: {
            TAVRIN_TRY_ASSIGN(gesture.show, fields.read(reader, &Reader::read_bool));
            break;
          }
          case Gesture::Case::day: {
            TAVRIN_TRY(fields.take());
            TAVRIN_TRY_ASSIGN(gesture.day.year, read_whole_i32(reader));
            TAVRIN_TRY_ASSIGN(gesture.day.month, fields.read(reader, &Reader::read_u8));
            TAVRIN_TRY_ASSIGN(gesture.day.day, fields.read(reader, &Reader::read_u8));
            break;
          }
          case Gesture::Case::calendar_key: {
            TAVRIN_TRY(fields.take());
            TAVRIN_TRY_ASSIGN(gesture.key, cbor::read_enum(reader, "a case of a calendar key",
                                                           cbor::cases_below<ChatCalendarKey>(8)));
            break;
          }
          default:
            break;
        }
        return std::optional<Gesture>(gesture);
      });
}

Result<ChatRoomTail> read_tail(Reader& reader) {
  ChatRoomTail tail;
  bool* flags[] = {&tail.end_shows, &tail.at_end};
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    if (key > 1) return KeyRead::unknown;
    TAVRIN_TRY_ASSIGN(*flags[key], reader.read_bool());
    return KeyRead::read;
  }));
  (void)keys;
  return tail;
}

}  // namespace

Result<std::int32_t> read_whole_i32(Reader& reader) {
  const std::uint64_t offset = reader.offset();
  TAVRIN_TRY_ASSIGN(const double value, reader.read_f64());
  constexpr double kTwoTo53 = 9007199254740992.0;
  if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) >= kTwoTo53) {
    return malformed(offset, cbor::phrase::kWholeNumber);
  }
  if (value < -2147483648.0 || value > 2147483647.0) return malformed(offset, cbor::phrase::kI32);
  return static_cast<std::int32_t>(value);
}

Result<std::optional<ChatSearchToCore>> read_chat_search_message(std::uint64_t kind, Reader& reader,
                                                                 Places& places) {
  if (kind < 146 || kind > 149) return std::optional<ChatSearchToCore>();
  ChatSearchToCore out;
  TAVRIN_TRY_ASSIGN(out.feed, places.read(reader, &Reader::read_unsigned));
  switch (kind) {
    case 146: {
      TAVRIN_TRY_ASSIGN(ChatRoomSearchProps props, places.read(reader, read_search_props));
      out.message = std::move(props);
      break;
    }
    case 147: {
      TAVRIN_TRY_ASSIGN(const ChatRoomSearchGesture gesture, places.read(reader, read_search_gesture));
      out.message = gesture;
      break;
    }
    case 148: {
      TAVRIN_TRY_ASSIGN(const ChatRoomTail tail, places.read(reader, read_tail));
      out.message = tail;
      break;
    }
    default:
      out.message = ChatFeedBottomReached{};
      break;
  }
  return std::optional<ChatSearchToCore>(std::move(out));
}

}  // namespace tavrin::drawing_wire
