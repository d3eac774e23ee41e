#include "desktop/DrawingWire/to_core_writer.h"

#include <algorithm>

#include "desktop/WireBytes/wire_bytes.h"

namespace tavrin::desktop::drawing_wire {

WrittenJson WrittenJson::from(std::string text) {
  WrittenJson json(Form::Text);
  json.text_ = std::move(text);
  return json;
}

WrittenJson WrittenJson::number(double value) {
  WrittenJson json(Form::Number);
  json.number_ = value;
  return json;
}

WrittenJson WrittenJson::list(std::vector<WrittenJson> items) {
  WrittenJson json(Form::List);
  json.items_ = std::move(items);
  return json;
}

tl::expected<WrittenJson, ArgumentFault> WrittenJson::object_of(
    std::vector<std::pair<std::string, WrittenJson>> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return wire_bytes::key_precedes(a.first, b.first);
  });
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].first == entries[i - 1].first) {
      return tl::unexpected(ArgumentFault{"entries", "the key \"" + entries[i].first + "\" comes twice"});
    }
  }
  WrittenJson json(Form::Object);
  for (auto& [key, value] : entries) {
    json.keys_.push_back(std::move(key));
    json.items_.push_back(std::move(value));
  }
  return json;
}

// Iterative, so a caller's deep value never deepens the call stack.
int WrittenJson::depth() const {
  int deepest = 0;
  std::vector<std::pair<const WrittenJson*, int>> stack{{this, 0}};
  while (!stack.empty()) {
    auto [node, level] = stack.back();
    stack.pop_back();
    if (node->form_ == Form::List || node->form_ == Form::Object) {
      deepest = std::max(deepest, level + 1);
      for (const auto& item : node->items_) stack.emplace_back(&item, level + 1);
    }
  }
  return deepest;
}

void WrittenJson::write_to(DrawingWireBuffer& buffer) const {
  // A work list of values still to write, in order; keys are written when
  // their object is opened, interleaved through `key` pointers.
  struct Work {
    const WrittenJson* value;
    const std::string* key;  // written before the value when set
  };
  std::vector<Work> stack{{this, nullptr}};
  while (!stack.empty()) {
    const Work work = stack.back();
    stack.pop_back();
    if (work.key) buffer.text(*work.key);
    const WrittenJson& v = *work.value;
    switch (v.form_) {
      case Form::Text: buffer.text(v.text_); break;
      case Form::Number: buffer.float64(v.number_); break;
      case Form::True: buffer.boolean(true); break;
      case Form::False: buffer.boolean(false); break;
      case Form::Null: buffer.null(); break;
      case Form::List:
        buffer.head(0x80, v.items_.size());
        for (auto i = v.items_.size(); i-- > 0;) stack.push_back({&v.items_[i], nullptr});
        break;
      case Form::Object:
        buffer.head(0xA0, v.items_.size());
        for (auto i = v.items_.size(); i-- > 0;) stack.push_back({&v.items_[i], &v.keys_[i]});
        break;
    }
  }
}

tl::expected<NativeArgument, ArgumentFault> NativeArgument::whole(std::int64_t value) {
  constexpr std::int64_t kLimit = 9007199254740991;
  if (value > kLimit || value < -kLimit) {
    return tl::unexpected(ArgumentFault{"value", "a whole number within plus or minus 2^53 - 1"});
  }
  return NativeArgument(static_cast<double>(value));
}

namespace answer_forms {
const AnswerForm<StartOutcome> launch{1, decode::start_outcome};
const AnswerForm<std::optional<std::string>> native_text{12, decode::optional_text};
const AnswerForm<LinkOutcome> link_received{13, decode::link_outcome};
const AnswerForm<std::optional<std::uint32_t>> text_edited{18, decode::optional_caret};
const AnswerForm<RegionReport> set_region{19, decode::region_report};
const AnswerForm<ClockText> clock_text{118, decode::clock_text};
const AnswerForm<std::optional<std::string>> running_version{204, decode::optional_text};
const AnswerForm<ChatFeedOpened> chat_feed_open{30, decode::chat_feed_opened};
const AnswerForm<std::optional<ChatFileStreamHandOver>> chat_file_stream{122, decode::optional_stream};
const AnswerForm<std::optional<ChatFileStreamHandOver>> chat_photo_film_stream{152, decode::optional_stream};
const AnswerForm<std::optional<ChatFileItemHandOver>> chat_file_shared_item{123, decode::optional_item};
const AnswerForm<std::optional<ChatFileItemHandOver>> chat_photo_drag_item{214, decode::optional_item};
const AnswerForm<std::optional<std::vector<std::string>>> chat_file_text_pieces{176, decode::optional_pieces};
const AnswerForm<std::optional<ChatFileTextFound>> chat_file_text_find{177, decode::optional_found};
const AnswerForm<ProtectedAttach> protected_attach{80, decode::protected_attach};
const AnswerForm<ProtectedAttach> protected_panel_attach{219, decode::protected_panel_attach};
const AnswerForm<ChatCardAttachOutcome> chat_card_attach{48, decode::card_attached};
const AnswerForm<ChatRoomTextPaste> chat_composer_paste_text{134, decode::text_paste};
const AnswerForm<WindowReport> window_opened{2, decode::window_report};
const AnswerForm<WindowReport> window_metrics{3, decode::window_report};
const AnswerForm<std::optional<DefaultAction>> default_action{11, decode::optional_default_action};
const AnswerForm<std::optional<WindowPlace>> window_place{25, decode::optional_window_place};
const AnswerForm<ModalPlaces> modal_card_placement{23, decode::modal_places};
const AnswerForm<ColumnPlaces> centered_column_part_frames{194, decode::column_parts};
const AnswerForm<double> centered_column_part_fitting_height{195, decode::fitting_height};
const AnswerForm<WebViewNavigationDecision> web_view_decide_navigation{99, decode::navigation_decision};
const AnswerForm<WebViewNavigationDecision> live_connection_decide_navigation{171, decode::navigation_decision};
const AnswerForm<WebViewFilePanelDecision> web_view_decide_file_panel{166, decode::file_panel_decision};
const AnswerForm<UpdateInstallStart> update_install{189, decode::install_start};
const AnswerForm<GestureOutcome> report_gesture{174, decode::gesture_outcome};
const AnswerForm<std::optional<std::uint32_t>> image_pixel_side{112, decode::optional_pixels};
const AnswerForm<std::uint32_t> picture_side_bound{113, decode::pixels};
const AnswerForm<std::optional<ImagePicture>> picture{115, decode::optional_picture};
const AnswerForm<std::optional<ImagePicture>> chat_feed_mini_app_picture{125, decode::optional_picture};
const AnswerForm<std::optional<ImagePicture>> chat_feed_picture{136, decode::optional_picture};
const AnswerForm<std::optional<ImagePicture>> chat_photo_picture{145, decode::optional_picture};
const AnswerForm<std::optional<ImagePicture>> agent_page_picture{181, decode::optional_picture};

AnswerForm<bool> flag(std::uint64_t kind) {
  static constexpr std::uint64_t kFlagKinds[] = {9, 10, 28, 29, 61, 73, 90, 93, 111, 161, 225, 226};
  if (std::find(std::begin(kFlagKinds), std::end(kFlagKinds), kind) == std::end(kFlagKinds)) {
    program_fault("answer_forms::flag", "kind " + std::to_string(kind) + " is not answered with a flag");
  }
  return {kind, decode::flag};
}
}  // namespace answer_forms

void ToCoreWriter::begin(std::uint64_t kind, std::uint64_t fields) {
  buffer_.clear();
  buffer_.head(0x80, 3);
  buffer_.head(0x00, 3);
  buffer_.head(0x00, 0);
  buffer_.head(0x80, fields + 1);
  buffer_.head(0x00, kind);
}

AskedMessage<StartOutcome> ToCoreWriter::launch(std::uint64_t wake_window, std::uint64_t wake_message,
                                                LaunchPurpose purpose, AppActivity activity,
                                                const std::optional<CaptureRequest>& capture,
                                                const std::optional<std::string>& engine_version,
                                                const std::optional<TextTypeface>& typeface) {
  begin(1, 1);
  buffer_.head(0xA0, 4 + (capture ? 1 : 0) + (engine_version ? 1 : 0) + (typeface ? 1 : 0));
  buffer_.head(0x00, 0);
  buffer_.head(0x00, wake_window);
  buffer_.head(0x00, 1);
  buffer_.head(0x00, wake_message);
  buffer_.head(0x00, 2);
  buffer_.head(0x00, case_numbers::of(purpose));
  buffer_.head(0x00, 3);
  buffer_.head(0x00, case_numbers::of(activity));
  if (capture) {
    buffer_.head(0x00, 4);
    buffer_.head(0xA0, capture->third ? 3 : 2);
    buffer_.head(0x00, 0);
    buffer_.text(capture->registry_folder);
    buffer_.head(0x00, 1);
    buffer_.text(capture->frame_id);
    if (capture->third) {
      buffer_.head(0x00, 2);
      buffer_.text(*capture->third);
    }
  }
  if (engine_version) {
    buffer_.head(0x00, 5);
    buffer_.text(*engine_version);
  }
  if (typeface) {
    buffer_.head(0x00, 6);
    buffer_.head(0xA0, 5);
    buffer_.head(0x00, 0);
    buffer_.text(typeface->family);
    const std::uint16_t weights[] = {typeface->regular, typeface->medium, typeface->semibold, typeface->bold};
    for (std::uint64_t k = 0; k < 4; ++k) {
      buffer_.head(0x00, k + 1);
      buffer_.head(0x00, weights[k]);
    }
  }
  return {answer_forms::launch, written()};
}

ToldMessage ToCoreWriter::app_activity(AppActivity activity) {
  begin(6, 1);
  buffer_.head(0x00, case_numbers::of(activity));
  return {written()};
}

ToldMessage ToCoreWriter::user_input() {
  begin(8, 0);
  return {written()};
}

AskedMessage<std::optional<std::string>> ToCoreWriter::native_text(
    std::string_view key, const std::vector<NativeArgument>& arguments) {
  begin(12, 2);
  buffer_.text(key);
  buffer_.head(0x80, arguments.size());
  for (const auto& argument : arguments) {
    if (const auto* text = std::get_if<std::string>(&argument.value())) {
      buffer_.text(*text);
    } else {
      buffer_.float64(std::get<double>(argument.value()));
    }
  }
  return {answer_forms::native_text, written()};
}

AskedMessage<LinkOutcome> ToCoreWriter::link_received(std::string_view link) {
  begin(13, 1);
  buffer_.text(link);
  return {answer_forms::link_received, written()};
}

ToldMessage ToCoreWriter::drawing_fault(std::string_view line) {
  begin(14, 1);
  buffer_.text(line);
  return {written()};
}

KernelQuestion<std::optional<std::string>> ToCoreWriter::running_version() {
  begin(204, 0);
  return {answer_forms::running_version, written()};
}

}  // namespace tavrin::desktop::drawing_wire
