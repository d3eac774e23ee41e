#include "desktop/DrawingWire/web_view_messages.h"

namespace tavrin::desktop::drawing_wire {

namespace answer_forms {
const AnswerForm<std::optional<std::string>> web_view_data_folder{104, decode::optional_text};
}  // namespace answer_forms

namespace {

template <class E>
std::uint64_t number_of(E value, E last) {
  return case_numbers::checked(value, last, "WebViewMessages");
}

std::uint64_t shown_number(ArtifactShownState s) { return number_of(s, ArtifactShownState::Covered); }

}  // namespace

ToldMessage WebViewMessages::one_number(std::uint64_t kind, std::uint64_t number) {
  writer_.begin(kind, 1);
  out().head(0x00, number);
  return {written()};
}

void WebViewMessages::artifact_props(const ArtifactProps& props) {
  out().head(0xA0, 1 + (props.reload_token ? 1 : 0) + (props.inset_top ? 1 : 0) + (props.location_consent ? 1 : 0));
  out().head(0x00, 0);
  out().text(props.path);
  if (props.reload_token) {
    out().head(0x00, 1);
    out().float64(*props.reload_token);
  }
  if (props.inset_top) {
    out().head(0x00, 2);
    out().float64(*props.inset_top);
  }
  if (props.location_consent) {
    out().head(0x00, 3);
    out().text(*props.location_consent);
  }
}

void WebViewMessages::navigation_ask(const WebViewNavigationAsk& ask) {
  out().head(0xA0, 2 + (ask.url ? 1 : 0) + (ask.performs_download ? 1 : 0));
  if (ask.url) {
    out().head(0x00, 0);
    out().text(*ask.url);
  }
  out().head(0x00, 1);
  if (const auto* sub = std::get_if<navigation_target::Subframe>(&ask.target)) {
    out().head(0x80, 2);
    out().head(0x00, 2);
    if (sub->name) {
      out().text(*sub->name);
    } else {
      out().null();
    }
  } else {
    out().head(0x80, 1);
    out().head(0x00, ask.target.index());
  }
  out().head(0x00, 2);
  out().head(0x00, number_of(ask.kind, WebViewNavigationKind::Other));
  if (ask.performs_download) {
    out().head(0x00, 3);
    out().boolean(true);
  }
}

void WebViewMessages::live_view_props(const LiveViewProps& props) {
  out().head(0x80, 2);
  if (props.done_signal) {
    out().float64(*props.done_signal);
  } else {
    out().null();
  }
  out().boolean(props.keyboard_open);
}

AskedMessage<bool> WebViewMessages::artifact_open(ArtifactNumber artifact, ScreenInstanceNumber instance,
                                                  RenderNodeNumber node, const ArtifactProps& props,
                                                  ArtifactShownState shown) {
  writer_.begin(90, 5);
  out().head(0x00, artifact.raw_value);
  out().head(0x00, instance.raw_value);
  out().head(0x00, node.raw_value);
  artifact_props(props);
  out().head(0x00, shown_number(shown));
  return {answer_forms::flag(90), written()};
}

ToldMessage WebViewMessages::artifact_update(ArtifactNumber artifact, const ArtifactProps& props) {
  writer_.begin(91, 2);
  out().head(0x00, artifact.raw_value);
  artifact_props(props);
  return {written()};
}

ToldMessage WebViewMessages::artifact_shown(ArtifactNumber artifact, ArtifactShownState shown) {
  writer_.begin(92, 2);
  out().head(0x00, artifact.raw_value);
  out().head(0x00, shown_number(shown));
  return {written()};
}

AskedMessage<bool> WebViewMessages::widget_open(ArtifactNumber artifact, ScreenInstanceNumber instance,
                                                RenderNodeNumber node, const WidgetProps& props,
                                                ArtifactShownState shown) {
  writer_.begin(93, 5);
  out().head(0x00, artifact.raw_value);
  out().head(0x00, instance.raw_value);
  out().head(0x00, node.raw_value);
  out().head(0xA0, 2);
  out().head(0x00, 0);
  out().text(props.path);
  out().head(0x00, 1);
  out().text(props.origin);
  out().head(0x00, shown_number(shown));
  return {answer_forms::flag(93), written()};
}

ToldMessage WebViewMessages::artifact_close(ArtifactNumber artifact) { return one_number(95, artifact.raw_value); }
ToldMessage WebViewMessages::artifact_share_closed(std::uint64_t share) { return one_number(96, share); }

ToldMessage WebViewMessages::serve(WebViewRunNumber run, WebViewServeNumber serve,
                                   const WebViewFolderRequest& request) {
  writer_.begin(97, 3);
  out().head(0x00, run.raw_value);
  out().head(0x00, serve.raw_value);
  out().head(0xA0, 1 + (request.method ? 1 : 0) + (request.range ? 1 : 0));
  out().head(0x00, 0);
  out().text(request.url);
  if (request.method) {
    out().head(0x00, 1);
    out().text(*request.method);
  }
  if (request.range) {
    out().head(0x00, 2);
    out().text(*request.range);
  }
  return {written()};
}

AskedMessage<WebViewNavigationDecision> WebViewMessages::decide_navigation(WebViewRunNumber run,
                                                                           const WebViewNavigationAsk& ask) {
  writer_.begin(99, 2);
  out().head(0x00, run.raw_value);
  navigation_ask(ask);
  return {answer_forms::web_view_decide_navigation, written()};
}

ToldMessage WebViewMessages::message(WebViewRunNumber run, std::string_view body, WebViewSendingFrame frame,
                                     WebViewSendingChannel channel) {
  writer_.begin(101, 2);
  out().head(0x00, run.raw_value);
  out().head(0x80, 3);
  out().bytes({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
  out().head(0x00, number_of(frame, WebViewSendingFrame::Sub));
  out().head(0x00, number_of(channel, WebViewSendingChannel::Other));
  return {written()};
}

ToldMessage WebViewMessages::engine(WebViewRunNumber run, const WebViewEngineEvent& event) {
  writer_.begin(102, 2);
  out().head(0x00, run.raw_value);
  if (const auto* presented = std::get_if<engine_event::Presented>(&event)) {
    out().head(0x80, 2);
    out().head(0x00, 3);
    out().head(0x00, number_of(presented->end, WebViewEvaluationEnd::Dropped));
  } else if (const auto* answered = std::get_if<engine_event::Answered>(&event)) {
    out().head(0x80, 3);
    out().head(0x00, 5);
    out().head(0x00, answered->ask);
    out().head(0x00, number_of(answered->end, WebViewEvaluationEnd::Dropped));
  } else {
    out().head(0x80, 1);
    out().head(0x00, event.index());
  }
  return {written()};
}

ToldMessage WebViewMessages::gone(WebViewRunNumber run) { return one_number(103, run.raw_value); }

AskedMessage<std::optional<std::string>> WebViewMessages::data_folder() {
  writer_.begin(104, 0);
  return {answer_forms::web_view_data_folder, written()};
}

ToldMessage WebViewMessages::pictured(WebViewRunNumber run, const WebViewSnapshotAnswer& answer) {
  writer_.begin(105, 2);
  out().head(0x00, run.raw_value);
  if (answer) {
    out().head(0x80, 2);
    out().head(0x00, 0);
    out().bytes(*answer);
  } else {
    out().head(0x80, 1);
    out().head(0x00, 1);
  }
  return {written()};
}

AskedMessage<WebViewFilePanelDecision> WebViewMessages::decide_file_panel(WebViewRunNumber run) {
  one_number(166, run.raw_value);
  return {answer_forms::web_view_decide_file_panel, written()};
}

ToldMessage WebViewMessages::live_view_open(LiveViewNumber view, ScreenInstanceNumber instance,
                                            RenderNodeNumber node, const LiveViewOpening& opening) {
  writer_.begin(108, 4);
  out().head(0x00, view.raw_value);
  out().head(0x00, instance.raw_value);
  out().head(0x00, node.raw_value);
  out().head(0x80, 4);
  out().text(opening.request_id);
  live_view_props(opening.props);
  out().head(0x00, shown_number(opening.shown));
  out().head(0x00, number_of(opening.foreground, LiveViewForeground::Back));
  return {written()};
}

ToldMessage WebViewMessages::live_view_close(LiveViewNumber view) { return one_number(109, view.raw_value); }

ToldMessage WebViewMessages::live_view_update(LiveViewNumber view, const LiveViewProps& props) {
  writer_.begin(154, 2);
  out().head(0x00, view.raw_value);
  live_view_props(props);
  return {written()};
}

ToldMessage WebViewMessages::live_view_sight(LiveViewNumber view, ArtifactShownState shown,
                                             LiveViewForeground foreground) {
  writer_.begin(155, 3);
  out().head(0x00, view.raw_value);
  out().head(0x00, shown_number(shown));
  out().head(0x00, number_of(foreground, LiveViewForeground::Back));
  return {written()};
}

ToldMessage WebViewMessages::live_view_paste(std::string_view request) {
  writer_.begin(159, 1);
  out().text(request);
  return {written()};
}

AskedMessage<WebViewNavigationDecision> WebViewMessages::connection_decide_navigation(
    LiveConnectionNumber connection, const WebViewNavigationAsk& ask) {
  writer_.begin(171, 2);
  out().head(0x00, connection.raw_value);
  navigation_ask(ask);
  return {answer_forms::live_connection_decide_navigation, written()};
}

ToldMessage WebViewMessages::connection_event(LiveConnectionNumber connection, const RemoteEvent& event) {
  writer_.begin(172, 2);
  out().head(0x00, connection.raw_value);
  std::visit(
      [this](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, remote_event::LoadFailed>) {
          out().head(0x80, 2);
          out().head(0x00, 1);
          out().boolean(e.cancelled);
        } else if constexpr (std::is_same_v<E, remote_event::Responded>) {
          out().head(0x80, 2);
          out().head(0x00, 2);
          out().head(0x00, e.status);
        } else if constexpr (std::is_same_v<E, remote_event::Answered>) {
          out().head(0x80, 3);
          out().head(0x00, 4);
          out().head(0x00, e.ask);
          if (e.result) {
            out().text(*e.result);
          } else {
            out().null();
          }
        } else if constexpr (std::is_same_v<E, remote_event::FocusChanged>) {
          out().head(0x80, 2);
          out().head(0x00, 5);
          out().boolean(e.focused);
        } else {
          out().head(0x80, 1);
          out().head(0x00, std::is_same_v<E, remote_event::Loaded> ? 0 : 3);
        }
      },
      event);
  return {written()};
}

ToldMessage WebViewMessages::connection_gone(LiveConnectionNumber connection) {
  return one_number(173, connection.raw_value);
}

}  // namespace tavrin::desktop::drawing_wire
