#pragma once

// The desktop-to-core messages. `decode_message` turns the bytes of one
// message (envelope [3, 0, body], body [kind, places ...]) into a `ToCore`
// value or a `drawing_wire::Error`; decoding is a pure function of the bytes.
//
// Every kind of the 28 groups is recognised and its places are checked in
// full. The kinds whose fields this build reads are typed cases below; the
// other kinds of a known group decode to `UntypedMessage`, which names the
// kind and its group so that the session can refuse it clearly.
// The feature groups' typed messages are `FeatureMessage` cases.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/app-binding/drawing_wire/app_kinds.h"
#include "core/app-binding/drawing_wire/feature_messages.h"
#include "core/app-binding/drawing_wire/instance_reports.h"
#include "core/app-binding/drawing_wire/launch.h"
#include "core/base/cbor_reader.h"
#include "core/interpreter/src/readers/placement.h"

namespace tavrin::drawing_wire {

// The group decoders of the envelope's chain, in the order they are consulted.
enum class Group : std::uint8_t {
  app,
  pictures,
  kernel_question,
  chat_feed,
  vesk_figure,
  protected_screen,
  protected_panel,
  chat_file,
  artifact,
  text_share,
  issue_media,
  live_view,
  agent_page,
  photo_drag,
  chat_photo_film,
  file_panel,
  camera,
  chat_search,
  dictation,
  composer_picture,
  chat_file_text,
  chat_file_link,
  chat_photo_copy,
  update,
  app_icon,
  viewed_photo_qr,
  row_photo_qr,
  share_received,
};

// The group whose decoder takes `kind`, or none for a kind no group takes.
[[nodiscard]] std::optional<Group> group_of_kind(std::uint64_t kind);
[[nodiscard]] std::string_view group_name(Group group);

// One argument of a localized text: a text or a whole number.
using NativeArgument = std::variant<std::string, std::int64_t>;

struct UserInput {
  friend bool operator==(const UserInput&, const UserInput&) = default;
};
struct NativeText {
  std::string key;
  std::vector<NativeArgument> arguments;
  friend bool operator==(const NativeText&, const NativeText&) = default;
};
struct DrawingFault {
  std::string text;
  friend bool operator==(const DrawingFault&, const DrawingFault&) = default;
};
struct AppActivityChanged {
  AppActivity activity = AppActivity::active;
  friend bool operator==(const AppActivityChanged&, const AppActivityChanged&) = default;
};
struct ImagePixelSide {
  std::uint32_t side = 0;
  friend bool operator==(const ImagePixelSide&, const ImagePixelSide&) = default;
};
struct PictureSideBound {
  friend bool operator==(const PictureSideBound&, const PictureSideBound&) = default;
};
struct ChatReactionPalette {
  friend bool operator==(const ChatReactionPalette&, const ChatReactionPalette&) = default;
};
struct RunningVersion {
  friend bool operator==(const RunningVersion&, const RunningVersion&) = default;
};
// The placement questions (kinds 23, 194, 195), read into the placement
// computation's own records.
struct ModalCardPlacement {
  interpreter::placement::ModalCardBounds bounds;
  std::optional<double> head;
  interpreter::placement::ModalCardBody body;
  std::optional<double> foot;
  friend bool operator==(const ModalCardPlacement&, const ModalCardPlacement&) = default;
};
struct CenteredColumnPartFrames {
  interpreter::placement::Size frame;
  std::optional<interpreter::placement::Size> header;
  interpreter::placement::Size content;
  std::optional<interpreter::placement::Size> footer;
  interpreter::placement::ColumnNumbers numbers;
  std::optional<double> column_height;
  friend bool operator==(const CenteredColumnPartFrames&, const CenteredColumnPartFrames&) = default;
};
struct CenteredColumnPartFittingHeight {
  // None: an unbounded proposed width.
  std::optional<double> frame_width;
  std::optional<interpreter::placement::Size> header;
  interpreter::placement::Size content;
  std::optional<interpreter::placement::Size> footer;
  interpreter::placement::ColumnNumbers numbers;
  std::optional<double> column_height;
  friend bool operator==(const CenteredColumnPartFittingHeight&, const CenteredColumnPartFittingHeight&) = default;
};

enum class UpdateAfterInstall : std::uint8_t { relaunch = 0, quit = 1 };
enum class UpdateInstallBy : std::uint8_t { user = 0, app = 1 };

struct UpdateCheck {
  friend bool operator==(const UpdateCheck&, const UpdateCheck&) = default;
};
struct UpdateInstall {
  UpdateAfterInstall after = UpdateAfterInstall::relaunch;
  UpdateInstallBy by = UpdateInstallBy::user;
  friend bool operator==(const UpdateInstall&, const UpdateInstall&) = default;
};
struct UpdateLater {
  friend bool operator==(const UpdateLater&, const UpdateLater&) = default;
};

// The window metrics record of kinds 2 and 3; lengths in device-independent
// pixels, checked as lengths by the app core, not here.
struct WindowButtons {
  double centre_line = 0;
  double trailing_edge = 0;
  friend bool operator==(const WindowButtons&, const WindowButtons&) = default;
};
struct WindowMetricsReport {
  double width = 0;
  double height = 0;
  std::optional<double> title_band;
  std::optional<WindowButtons> buttons;
  friend bool operator==(const WindowMetricsReport&, const WindowMetricsReport&) = default;
};

// A window command key: the union [case, further places]. Only `tab` reads
// a further place, its index.
enum class WindowCommandCase : std::uint8_t {
  dismiss_top = 0,
  back = 1,
  reload = 2,
  find = 3,
  settings = 4,
  tab = 5,
  help = 6,
  forward = 7,
};
struct WindowCommand {
  WindowCommandCase command = WindowCommandCase::dismiss_top;
  std::uint32_t index = 0;  // tab only
  friend bool operator==(const WindowCommand&, const WindowCommand&) = default;
};

struct WindowOpened {  // kind 2
  std::uint64_t window = 0;
  std::uint64_t os_window = 0;
  WindowMetricsReport metrics;
  friend bool operator==(const WindowOpened&, const WindowOpened&) = default;
};
struct WindowMetrics {  // kind 3
  std::uint64_t window = 0;
  WindowMetricsReport metrics;
  friend bool operator==(const WindowMetrics&, const WindowMetrics&) = default;
};
struct WindowClosed {  // kind 5
  std::uint64_t window = 0;
  friend bool operator==(const WindowClosed&, const WindowClosed&) = default;
};
// Kind 9: the user pressed a window command key; asks whether it was taken.
struct WindowCommandPressed {
  std::uint64_t window = 0;
  WindowCommand command;
  friend bool operator==(const WindowCommandPressed&, const WindowCommandPressed&) = default;
};
struct WindowCommandAvailable {  // kind 10
  std::uint64_t window = 0;
  WindowCommand command;
  friend bool operator==(const WindowCommandAvailable&, const WindowCommandAvailable&) = default;
};
struct DefaultAction {  // kind 11
  std::uint64_t window = 0;
  std::optional<std::uint64_t> instance;
  friend bool operator==(const DefaultAction&, const DefaultAction&) = default;
};
struct WindowTabTitles {  // kind 187
  std::uint64_t window = 0;
  friend bool operator==(const WindowTabTitles&, const WindowTabTitles&) = default;
};
struct PaneWidthDrag {  // kind 196
  std::uint64_t window = 0;
  double width = 0;
  bool ended = false;
  friend bool operator==(const PaneWidthDrag&, const PaneWidthDrag&) = default;
};

// A message of a known group whose fields this build does not read yet. Its
// places were checked (and skipped) like any unread place.
struct UntypedMessage {
  Group group = Group::app;
  friend bool operator==(const UntypedMessage&, const UntypedMessage&) = default;
};

class ToCore {
 public:
  using Case = std::variant<Launch, UserInput, NativeText, DrawingFault, AppActivityChanged,
                            ImagePixelSide, PictureSideBound, ChatReactionPalette, RunningVersion,
                            UpdateCheck, UpdateInstall, UpdateLater, WindowOpened, WindowMetrics,
                            WindowClosed, WindowCommandPressed, WindowCommandAvailable, DefaultAction,
                            WindowTabTitles, PaneWidthDrag, ModalCardPlacement, CenteredColumnPartFrames,
                            CenteredColumnPartFittingHeight, WindowVisible, WindowBlockers, LinkReceived,
                            WindowPlaceAsked, WindowPlaceSettled, WindowKey, WindowCaptureExclusion,
                            AlertAnswered, CaptureDefinitionFaults, CaptureReadiness, AppLockUnlock,
                            AppLockSignOut, UntypedMessage, InstanceReport, FeatureMessage>;

  ToCore(std::uint64_t kind, Case message) : kind_(kind), message_(std::move(message)) {}

  // The drawing-wire kind the message was decoded from.
  [[nodiscard]] std::uint64_t kind() const { return kind_; }
  [[nodiscard]] const Case& message() const { return message_; }
  [[nodiscard]] Case& message() { return message_; }

  template <class C>
  [[nodiscard]] const C* get_if() const {
    return std::get_if<C>(&message_);
  }
  // A typed message of a feature group, or null.
  template <class C>
  [[nodiscard]] const C* feature_if() const {
    const auto* feature = std::get_if<FeatureMessage>(&message_);
    return feature ? std::get_if<C>(&feature->message) : nullptr;
  }

  friend bool operator==(const ToCore&, const ToCore&) = default;

 private:
  std::uint64_t kind_;
  Case message_;
};

// The window records, each at the reader's position.
[[nodiscard]] Result<WindowMetricsReport> read_window_metrics(cbor::Reader& reader);
[[nodiscard]] Result<WindowCommand> read_window_command(cbor::Reader& reader);

// Decodes one desktop-to-core message. The bytes are borrowed for the call.
[[nodiscard]] Result<ToCore> decode_message(std::span<const std::uint8_t> bytes);

// The envelope [version 3, form, body]: reads the body of the expected form.
[[nodiscard]] Result<ToCore> read_envelope(cbor::Reader& reader, std::uint64_t expected_form);

// The body [kind, places ...]; unread places are skipped and checked.
[[nodiscard]] Result<ToCore> read_message(cbor::Reader& reader);

// The pure questions proper and the pure sub-cases of session groups: kinds
// answered at once, on any thread, without a session.
[[nodiscard]] bool is_pure_question(std::uint64_t kind);

}  // namespace tavrin::drawing_wire
