#pragma once

// The only writer of desktop-to-core messages: [3, 0, [kind, fields...]] in
// the canonical subset, written into one reused buffer. Each method returns a
// view of the written bytes that stays valid until the next method call, with
// the answer form of an asked kind.
//
// Owner: the UI thread, inside the core session. Arguments no correct caller
// passes are refused as values (`ArgumentFault`), never written in part.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/drawing_wire_reader.h"
#include "desktop/DrawingWire/window_records.h"

namespace tavrin::desktop::drawing_wire {

struct ArgumentFault {
  std::string argument;
  std::string text;
  bool operator==(const ArgumentFault&) const = default;
};

struct ToldMessage {
  std::span<const std::uint8_t> bytes;
};
template <class T>
struct AskedMessage {
  AnswerForm<T> answer;
  std::span<const std::uint8_t> bytes;
};
template <class T>
struct KernelQuestion {
  AnswerForm<T> answer;
  std::span<const std::uint8_t> bytes;
};

// A JSON value that some messages carry; objects keep their entries in the
// order of their encoded key bytes (shorter first, then bytewise).
class WrittenJson {
 public:
  struct Entry;
  enum class Form : std::uint8_t { Text, List, Object, True, False, Null, Number };

  static WrittenJson from(bool value) { return WrittenJson(value ? Form::True : Form::False); }
  static WrittenJson from(std::string text);
  static WrittenJson number(double value);
  static WrittenJson null() { return WrittenJson(Form::Null); }
  static WrittenJson list(std::vector<WrittenJson> items);
  // Sorts the entries; refuses a key that comes twice.
  static tl::expected<WrittenJson, ArgumentFault> object_of(
      std::vector<std::pair<std::string, WrittenJson>> entries);

  Form form() const { return form_; }
  // 0 for a scalar; for a list or object one more than its deepest item.
  int depth() const;
  void write_to(DrawingWireBuffer& buffer) const;

 private:
  explicit WrittenJson(Form form) : form_(form) {}
  Form form_;
  std::string text_;
  double number_ = 0;
  std::vector<WrittenJson> items_;
  std::vector<std::string> keys_;  // for objects, beside items_
};

// One argument of a native text: a text, or a whole number within ±(2^53 - 1).
class NativeArgument {
 public:
  static NativeArgument text(std::string value) { return NativeArgument(std::move(value)); }
  static tl::expected<NativeArgument, ArgumentFault> whole(std::int64_t value);
  const std::variant<std::string, double>& value() const { return value_; }

 private:
  template <class V>
  explicit NativeArgument(V v) : value_(std::move(v)) {}
  std::variant<std::string, double> value_;
};

enum class LaunchPurpose : std::uint8_t { PresentsScreen, WithoutScreen };
enum class AppActivity : std::uint8_t { Active, Inactive };

struct TextTypeface {
  std::string family;
  std::uint16_t regular = 400, medium = 500, semibold = 700, bold = 700;
};
struct CaptureRequest {
  std::string registry_folder, frame_id;
  std::optional<std::string> third;
};

namespace case_numbers {
inline std::uint64_t of(LaunchPurpose v) { return static_cast<std::uint64_t>(v); }
inline std::uint64_t of(AppActivity v) { return static_cast<std::uint64_t>(v); }
// The number of an enumeration value up to `last`; a value beyond its cases
// is a fault of this program and is never written.
template <class E>
std::uint64_t checked(E value, E last, const char* where) {
  if (value > last) program_fault(where, "an enumeration value beyond its cases");
  return static_cast<std::uint64_t>(value);
}
}  // namespace case_numbers

// The answer forms of the asked kinds that this program reads so far.
namespace answer_forms {
extern const AnswerForm<StartOutcome> launch;                  // 1
extern const AnswerForm<std::optional<std::string>> native_text;  // 12
extern const AnswerForm<LinkOutcome> link_received;             // 13
extern const AnswerForm<std::optional<std::uint32_t>> text_edited;  // 18
extern const AnswerForm<RegionReport> set_region;               // 19
extern const AnswerForm<ClockText> clock_text;                  // 118
extern const AnswerForm<std::optional<std::string>> running_version;  // 204
extern const AnswerForm<ChatFeedOpened> chat_feed_open;          // 30
extern const AnswerForm<ChatCardAttachOutcome> chat_card_attach;  // 48
extern const AnswerForm<ChatRoomTextPaste> chat_composer_paste_text;  // 134
extern const AnswerForm<WindowReport> window_opened;                // 2
extern const AnswerForm<WindowReport> window_metrics;               // 3
extern const AnswerForm<std::optional<DefaultAction>> default_action;  // 11
extern const AnswerForm<std::optional<WindowPlace>> window_place;   // 25
extern const AnswerForm<ModalPlaces> modal_card_placement;          // 23
extern const AnswerForm<ColumnPlaces> centered_column_part_frames;  // 194
extern const AnswerForm<double> centered_column_part_fitting_height;  // 195
extern const AnswerForm<std::optional<ChatFileStreamHandOver>> chat_file_stream;  // 122
extern const AnswerForm<std::optional<ChatFileStreamHandOver>> chat_photo_film_stream;  // 152
extern const AnswerForm<std::optional<ChatFileItemHandOver>> chat_file_shared_item;  // 123
extern const AnswerForm<std::optional<ChatFileItemHandOver>> chat_photo_drag_item;  // 214
extern const AnswerForm<std::optional<std::vector<std::string>>> chat_file_text_pieces;  // 176
extern const AnswerForm<std::optional<ChatFileTextFound>> chat_file_text_find;  // 177
extern const AnswerForm<ProtectedAttach> protected_attach;  // 80
extern const AnswerForm<ProtectedAttach> protected_panel_attach;  // 219
extern const AnswerForm<WebViewNavigationDecision> web_view_decide_navigation;  // 99
extern const AnswerForm<WebViewNavigationDecision> live_connection_decide_navigation;  // 171
extern const AnswerForm<WebViewFilePanelDecision> web_view_decide_file_panel;  // 166
extern const AnswerForm<UpdateInstallStart> update_install;  // 189
extern const AnswerForm<GestureOutcome> report_gesture;  // 174
extern const AnswerForm<std::optional<std::uint32_t>> image_pixel_side;  // 112
extern const AnswerForm<std::uint32_t> picture_side_bound;  // 113
extern const AnswerForm<std::optional<ImagePicture>> picture;  // 115
extern const AnswerForm<std::optional<ImagePicture>> chat_feed_mini_app_picture;  // 125
extern const AnswerForm<std::optional<ImagePicture>> chat_feed_picture;  // 136
extern const AnswerForm<std::optional<ImagePicture>> chat_photo_picture;  // 145
extern const AnswerForm<std::optional<ImagePicture>> agent_page_picture;  // 181
// The flag answers of kinds 9, 28, 29, 61, 73, 90, 93, 161, 225 and 226.
AnswerForm<bool> flag(std::uint64_t kind);
// TODO: the question for an agent page's blocks (129) and the press of a page's
// action (130) come with the reader of the blocks and their actions. The chart
// answers (192, 193) are in agent_page_charts.h; the drag answers (211, 212,
// 215) are in chat_file_messages.h.
}  // namespace answer_forms

class ToCoreWriter {
 public:
  explicit ToCoreWriter(std::size_t capacity = 256) : buffer_(capacity) {}

  // Clears the buffer and writes [3, 0, [kind, ...n fields]] up to the fields.
  void begin(std::uint64_t kind, std::uint64_t fields);

  AskedMessage<StartOutcome> launch(std::uint64_t wake_window, std::uint64_t wake_message,
                                    LaunchPurpose purpose, AppActivity activity,
                                    const std::optional<CaptureRequest>& capture,
                                    const std::optional<std::string>& engine_version,
                                    const std::optional<TextTypeface>& typeface);
  ToldMessage app_activity(AppActivity activity);
  ToldMessage user_input();
  AskedMessage<std::optional<std::string>> native_text(std::string_view key,
                                                       const std::vector<NativeArgument>& arguments);
  AskedMessage<LinkOutcome> link_received(std::string_view link);
  ToldMessage drawing_fault(std::string_view line);
  KernelQuestion<std::optional<std::string>> running_version();

  DrawingWireBuffer& buffer() { return buffer_; }

 private:
  std::span<const std::uint8_t> written() const { return buffer_.written(); }
  DrawingWireBuffer buffer_;
};

}  // namespace tavrin::desktop::drawing_wire
