#include "core/app-binding/drawing_wire/artifact_messages.h"

#include <utility>

#include "core/app-binding/drawing_wire/internal/wire_writing.h"

namespace tavrin::drawing_wire {
namespace {

using wire::read_owned_text;

using cbor::KeyRead;
using cbor::Places;
using cbor::Reader;
using Read = Result<std::optional<ArtifactMessage>>;

Result<bool> read_shown(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const std::uint8_t shown, cbor::read_enum(reader, "a case of shown",
                                                              cbor::cases_below<std::uint8_t>(2)));
  return shown == 1;
}

Result<ArtifactProps> read_artifact_props(Reader& reader) {
  ArtifactProps props;
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(props.path, read_owned_text(reader));
        return KeyRead::read;
      }
      case 1: {
        TAVRIN_TRY_ASSIGN(props.reload_token, reader.read_f64());
        return KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(props.inset_top, reader.read_f64());
        return KeyRead::read;
      }
      case 3: {
        TAVRIN_TRY_ASSIGN(props.location_consent, read_owned_text(reader));
        return KeyRead::read;
      }
      default:
        return KeyRead::unknown;
    }
  }));
  TAVRIN_TRY(keys.require(0, "the props of an artifact with their path"));
  return props;
}

Result<WidgetProps> read_widget_props(Reader& reader) {
  WidgetProps props;
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    if (key > 1) return KeyRead::unknown;
    TAVRIN_TRY_ASSIGN(*(key == 0 ? &props.path : &props.origin), read_owned_text(reader));
    return KeyRead::read;
  }));
  TAVRIN_TRY(keys.require(0, "the props of a widget with their path"));
  TAVRIN_TRY(keys.require(1, "the props of a widget with their origin"));
  return props;
}

Result<WebViewFolderRequest> read_folder_request(Reader& reader) {
  WebViewFolderRequest request;
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(request.url, read_owned_text(reader));
        return KeyRead::read;
      }
      case 1: {
        TAVRIN_TRY_ASSIGN(request.method, read_owned_text(reader));
        return KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(request.range, read_owned_text(reader));
        return KeyRead::read;
      }
      default:
        return KeyRead::unknown;
    }
  }));
  TAVRIN_TRY(keys.require(0, "a folder request with its address"));
  return request;
}

Result<WebViewNavigationTarget> read_navigation_target(Reader& reader) {
  using Target = WebViewNavigationTarget;
  return cbor::read_union(reader, "a case of the navigation target", cbor::UnknownCaseAt::case_number,
                          [&](std::uint64_t number, Places& fields) -> Result<std::optional<Target>> {
                            if (number > 2) return std::optional<Target>();
                            Target target{static_cast<Target::Case>(number), std::nullopt};
                            if (target.target == Target::Case::subframe) {
                              TAVRIN_TRY_ASSIGN(target.frame_name, fields.read_optional(reader, read_owned_text));
                            }
                            return std::optional<Target>(std::move(target));
                          });
}

Result<WebViewEvaluationEnd> read_evaluation_end(Reader& reader) {
  return cbor::read_enum(reader, "a case of the evaluation's end", cbor::cases_below<WebViewEvaluationEnd>(3));
}

Result<WebViewEngineEvent> read_engine_event(Reader& reader) {
  using Event = WebViewEngineEvent;
  return cbor::read_union(reader, "a case of the engine event", cbor::UnknownCaseAt::union_head,
                          [&](std::uint64_t number, Places& fields) -> Result<std::optional<Event>> {
                            if (number > 5) return std::optional<Event>();
                            Event event;
                            event.event = static_cast<Event::Case>(number);
                            if (event.event == Event::Case::answered) {
                              TAVRIN_TRY_ASSIGN(event.ask, fields.read(reader, &Reader::read_unsigned));
                            }
                            if (event.event == Event::Case::presented || event.event == Event::Case::answered) {
                              TAVRIN_TRY_ASSIGN(event.end, fields.read(reader, read_evaluation_end));
                            }
                            return std::optional<Event>(event);
                          });
}

Result<std::optional<std::vector<std::uint8_t>>> read_snapshot_answer(Reader& reader) {
  using Picture = std::optional<std::vector<std::uint8_t>>;
  return cbor::read_union(reader, "a case of the snapshot answer", cbor::UnknownCaseAt::union_head,
                          [&](std::uint64_t number, Places& fields) -> Result<std::optional<Picture>> {
                            if (number == 1) return std::optional<Picture>(Picture());
                            if (number != 0) return std::optional<Picture>();
                            TAVRIN_TRY_ASSIGN(std::vector<std::uint8_t> bytes,
                                              fields.read(reader, &Reader::read_bytes));
                            return std::optional<Picture>(Picture(std::move(bytes)));
                          });
}

Result<WebViewMessage> read_message_body(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  Places places(array.head_offset, array.count);
  WebViewMessage message;
  TAVRIN_TRY_ASSIGN(message.text, places.read(reader, &Reader::read_bytes));
  TAVRIN_TRY(places.take());
  TAVRIN_TRY_ASSIGN(message.frame, cbor::read_enum(reader, "a case of the sending frame",
                                                   cbor::cases_below<WebViewSendingFrame>(2)));
  TAVRIN_TRY(places.take());
  TAVRIN_TRY_ASSIGN(message.channel, cbor::read_enum(reader, "a case of the sending channel",
                                                     cbor::cases_below<WebViewSendingChannel>(2)));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return message;
}

bool is_artifact_kind(std::uint64_t kind) {
  return (kind >= 90 && kind <= 93) || (kind >= 95 && kind <= 97) || kind == 99 || (kind >= 101 && kind <= 105);
}

}  // namespace

Result<WebViewNavigationAsk> read_navigation_ask(Reader& reader) {
  WebViewNavigationAsk ask;
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(ask.url, read_owned_text(reader));
        return KeyRead::read;
      }
      case 1: {
        TAVRIN_TRY_ASSIGN(ask.target, read_navigation_target(reader));
        return KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(ask.kind, cbor::read_enum(reader, "a case of the navigation kind",
                                                    cbor::cases_below<WebViewNavigationKind>(2)));
        return KeyRead::read;
      }
      case 3: {
        TAVRIN_TRY_ASSIGN(ask.performs_download, reader.read_bool());
        return KeyRead::read;
      }
      default:
        return KeyRead::unknown;
    }
  }));
  TAVRIN_TRY(keys.require(1, "the key TARGET of `navigation_ask`"));
  TAVRIN_TRY(keys.require(2, "the key KIND of `navigation_ask`"));
  return ask;
}

Read read_artifact_message(std::uint64_t kind, Reader& reader, Places& places) {
  if (!is_artifact_kind(kind)) return std::optional<ArtifactMessage>();
  if (kind == 104) return std::optional<ArtifactMessage>(WebViewDataFolder{});
  const auto number = [&]() { return places.read(reader, &Reader::read_unsigned); };
  TAVRIN_TRY_ASSIGN(const std::uint64_t first, number());
  switch (kind) {
    case 90:
    case 93: {
      ArtifactOpen open;
      open.artifact = first;
      TAVRIN_TRY_ASSIGN(open.instance, number());
      TAVRIN_TRY_ASSIGN(open.node, number());
      if (kind == 90) {
        TAVRIN_TRY_ASSIGN(open.props, places.read(reader, read_artifact_props));
      } else {
        TAVRIN_TRY_ASSIGN(open.props, places.read(reader, read_widget_props));
      }
      TAVRIN_TRY_ASSIGN(open.shown, places.read(reader, read_shown));
      return std::optional<ArtifactMessage>(std::move(open));
    }
    case 91: {
      TAVRIN_TRY_ASSIGN(ArtifactProps props, places.read(reader, read_artifact_props));
      return std::optional<ArtifactMessage>(ArtifactUpdate{first, std::move(props)});
    }
    case 92: {
      TAVRIN_TRY_ASSIGN(const bool shown, places.read(reader, read_shown));
      return std::optional<ArtifactMessage>(ArtifactShown{first, shown});
    }
    case 95:
    case 96:
      return std::optional<ArtifactMessage>(ArtifactClosed{kind == 96, first});
    case 97: {
      WebViewServe serve;
      serve.run = first;
      TAVRIN_TRY_ASSIGN(serve.serve, number());
      TAVRIN_TRY_ASSIGN(serve.request, places.read(reader, read_folder_request));
      return std::optional<ArtifactMessage>(std::move(serve));
    }
    case 99: {
      TAVRIN_TRY_ASSIGN(WebViewNavigationAsk ask, places.read(reader, read_navigation_ask));
      return std::optional<ArtifactMessage>(WebViewDecideNavigation{first, std::move(ask)});
    }
    case 101: {
      TAVRIN_TRY_ASSIGN(WebViewMessage message, places.read(reader, read_message_body));
      message.run = first;
      return std::optional<ArtifactMessage>(std::move(message));
    }
    case 102: {
      TAVRIN_TRY_ASSIGN(const WebViewEngineEvent event, places.read(reader, read_engine_event));
      return std::optional<ArtifactMessage>(WebViewEngine{first, event});
    }
    case 103:
      return std::optional<ArtifactMessage>(WebViewGone{first});
    default: {  // 105
      TAVRIN_TRY_ASSIGN(auto picture, places.read(reader, read_snapshot_answer));
      return std::optional<ArtifactMessage>(WebViewPictured{first, std::move(picture)});
    }
  }
}

namespace {

Result<LiveViewProps> read_live_view_props(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  Places places(array.head_offset, array.count);
  LiveViewProps props;
  TAVRIN_TRY_ASSIGN(props.done_signal, places.read_optional(reader, &Reader::read_f64));
  TAVRIN_TRY_ASSIGN(props.keyboard_open, places.read(reader, &Reader::read_bool));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return props;
}

Result<bool> read_background(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const std::uint8_t foreground, cbor::read_enum(reader, "a case of the foreground",
                                                                   cbor::cases_below<std::uint8_t>(2)));
  return foreground == 1;
}

Result<LiveViewOpen> read_live_view_opening(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  Places places(array.head_offset, array.count);
  LiveViewOpen open;
  TAVRIN_TRY_ASSIGN(open.request_id, places.read(reader, read_owned_text));
  TAVRIN_TRY_ASSIGN(open.props, places.read(reader, read_live_view_props));
  TAVRIN_TRY_ASSIGN(open.shown, places.read(reader, read_shown));
  TAVRIN_TRY_ASSIGN(open.background, places.read(reader, read_background));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return open;
}

Result<RemoteEvent> read_remote_event(Reader& reader) {
  using Event = RemoteEvent;
  return cbor::read_union(reader, "a case of the remote event", cbor::UnknownCaseAt::case_number,
                          [&](std::uint64_t number, Places& fields) -> Result<std::optional<Event>> {
                            if (number > 5) return std::optional<Event>();
                            Event event;
                            event.event = static_cast<Event::Case>(number);
                            switch (event.event) {
                              case Event::Case::load_failed:
                              case Event::Case::focus_changed: {
                                TAVRIN_TRY_ASSIGN(event.flag, fields.read(reader, &Reader::read_bool));
                                break;
                              }
                              case Event::Case::responded: {
                                TAVRIN_TRY_ASSIGN(event.status, fields.read(reader, &Reader::read_u16));
                                break;
                              }
                              case Event::Case::answered: {
                                TAVRIN_TRY_ASSIGN(event.ask, fields.read(reader, &Reader::read_unsigned));
                                TAVRIN_TRY_ASSIGN(event.answer, fields.read_optional(reader, read_owned_text));
                                break;
                              }
                              default:
                                break;
                            }
                            return std::optional<Event>(std::move(event));
                          });
}

}  // namespace

Result<std::optional<LiveViewMessage>> read_live_view_message(std::uint64_t kind, Reader& reader, Places& places) {
  using Out = std::optional<LiveViewMessage>;
  const auto number = [&]() { return places.read(reader, &Reader::read_unsigned); };
  switch (kind) {
    case 108: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t view, number());
      TAVRIN_TRY_ASSIGN(const std::uint64_t instance, number());
      TAVRIN_TRY_ASSIGN(const std::uint64_t node, number());
      TAVRIN_TRY_ASSIGN(LiveViewOpen open, places.read(reader, read_live_view_opening));
      open.view = view;
      open.instance = instance;
      open.node = node;
      return Out(std::move(open));
    }
    case 109: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t view, number());
      return Out(LiveViewClose{view});
    }
    case 154: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t view, number());
      TAVRIN_TRY_ASSIGN(const LiveViewProps props, places.read(reader, read_live_view_props));
      return Out(LiveViewUpdate{view, props});
    }
    case 155: {
      LiveViewSight sight;
      TAVRIN_TRY_ASSIGN(sight.view, number());
      TAVRIN_TRY_ASSIGN(sight.shown, places.read(reader, read_shown));
      TAVRIN_TRY_ASSIGN(sight.background, places.read(reader, read_background));
      return Out(sight);
    }
    case 159: {
      TAVRIN_TRY_ASSIGN(std::string text, places.read(reader, read_owned_text));
      return Out(LiveViewPaste{std::move(text)});
    }
    case 171: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t connection, number());
      TAVRIN_TRY_ASSIGN(WebViewNavigationAsk ask, places.read(reader, read_navigation_ask));
      return Out(LiveConnectionDecideNavigation{connection, std::move(ask)});
    }
    case 172: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t connection, number());
      TAVRIN_TRY_ASSIGN(RemoteEvent event, places.read(reader, read_remote_event));
      return Out(LiveConnectionEvent{connection, std::move(event)});
    }
    case 173: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t connection, number());
      return Out(LiveConnectionGone{connection});
    }
    default:
      return Out();
  }
}

}  // namespace tavrin::drawing_wire
