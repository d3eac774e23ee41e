#include "native/host/os_ports.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "core/base/diagnostic_log.h"
#include "core/client-protocol/device_secrets_port.h"
#include "core/client-protocol/environment_proxy_port.h"
#include "core/client-protocol/os_root_store.h"
#include "core/client-protocol/software_confirmation_key_port.h"
#include "native/host/chat_photo_encoding.h"
#include "native/host/text_line_measuring.h"
#include "native/secrets/client_protocol_secrets.h"
#include "platform/os-services/os_services.h"

namespace tavrin::native_host {
namespace {

void log(std::string_view line) { diagnostic_log::log("native", line); }

// A slot whose port belongs to a subsystem that is not built yet: it names
// itself and offers nothing.
class NamedStandIn final : public app_core::UnbuiltPort {
 public:
  explicit NamedStandIn(std::string_view name) : name_(name) {}
  [[nodiscard]] std::string_view port_name() const override { return name_; }

 private:
  std::string_view name_;
};

std::shared_ptr<app_core::UnbuiltPort> stand_in(std::string_view name) {
  return std::make_shared<NamedStandIn>(name);
}

class AssistiveState final : public app_core::AccessibilityPort {
 public:
  [[nodiscard]] bool screen_reader_on() const override { return platform::screen_reader_enabled(); }
};

class XIdleTime final : public app_core::IdleTimePort {
 public:
  [[nodiscard]] std::optional<double> idle_seconds() const override {
    const auto idle = platform::x_idle_milliseconds();
    if (!idle) return std::nullopt;
    return static_cast<double>(*idle) / 1000.0;
  }
};

class DroppedText final : public app_core::NoOpTextPort {
 public:
  void take_text(std::string text) override { (void)text; }
};

// The settings panes with an address on this desktop: panels of the GNOME
// settings program, when it is installed.
std::optional<std::string_view> settings_panel(app_core::SettingsPane pane) {
  switch (pane) {
    case app_core::SettingsPane::notifications:
      return "notifications";
    case app_core::SettingsPane::location_privacy:
      return "location";
    case app_core::SettingsPane::camera_privacy:
      return "camera";
    case app_core::SettingsPane::microphone_privacy:
      return "microphone";
    case app_core::SettingsPane::sign_in_options:
    case app_core::SettingsPane::app:
      break;
  }
  return std::nullopt;
}

bool program_in_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view folders(path);
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string candidate = std::string(folders.substr(0, colon)) + "/" + std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return false;
}

class ShellSurfaces final : public app_core::OsSurfacesPort {
 public:
  explicit ShellSurfaces(std::shared_ptr<ShellOpener> opener) : opener_(std::move(opener)) {}

  bool open_url(std::string url) override {
    if (!is_openable_address(url)) {
      log("os_surfaces open_url refused");
      return false;
    }
    return opener_->run({"xdg-open", std::move(url)});
  }

  bool open_settings(app_core::SettingsPane pane) override {
    const auto panel = settings_panel(pane);
    if (!panel || !program_in_path("gnome-control-center")) {
      log("os_surfaces open_settings not_available pane=" + std::to_string(static_cast<int>(pane)));
      return false;
    }
    return opener_->run({"gnome-control-center", std::string(*panel)});
  }

 private:
  std::shared_ptr<ShellOpener> opener_;
};

// The stand-alone notification ports: there is no notification center on
// this desktop, so each operation completes at once.
class StandAloneNotifications final : public app_core::NotificationPermissionPort,
                                      public app_core::DeliveredNotificationsPort,
                                      public app_core::AppIconBadgePort {
 public:
  [[nodiscard]] std::uint8_t state() override { return 2; }
  [[nodiscard]] std::uint8_t request() override {
    log("notification_permission request");
    return 2;
  }
  [[nodiscard]] std::vector<std::string> list() override { return {}; }
  void remove(std::vector<std::string> ids) override {
    (void)ids;
    log("delivered_notifications remove");
  }
  void remove_all() override { log("delivered_notifications remove_all"); }
  void show(std::optional<std::uint32_t> count) override {
    (void)count;
    log("app_icon_badge show");
  }
};

// The thread "window-raiser": each number is looked up among the open
// windows and its X window raised.
class WindowRaiser final : public app_core::WindowRaisePort {
 public:
  WindowRaiser(std::shared_ptr<Worker> worker, std::shared_ptr<OpenWindows> windows)
      : worker_(std::move(worker)), windows_(std::move(windows)) {}

  void raise(std::uint64_t window) override {
    (void)worker_->post([windows = windows_, window] {
      std::string_view outcome = "not_open";
      if (const auto handle = windows->handle_of(window)) {
        outcome = platform::raise_x_window(*handle) == platform::RaiseOutcome::in_front ? "in_front" : "refused";
      }
      log("windows raise window=" + std::to_string(window) + " " + std::string(outcome));
    });
  }

 private:
  std::shared_ptr<Worker> worker_;
  std::shared_ptr<OpenWindows> windows_;
};

class CallStanding final : public app_core::CallStandingPort {
 public:
  void set_standing(bool standing) override {
    standing_.store(standing);
    log(std::string("call_standing standing=") + (standing ? "true" : "false"));
  }
  [[nodiscard]] bool standing() const { return standing_.load(); }

 private:
  std::atomic<bool> standing_{false};
};

}  // namespace

bool is_openable_address(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = address[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!(letter || (i > 0 && other))) return false;
  }
  return !has_unsafe_address_character(address);
}

Expected<std::shared_ptr<ShellOpener>> ShellOpener::start() {
  auto worker = Worker::start("shell-opener");
  if (!worker) return fail("native", "the OS gave no thread for the shell: " + worker.error().message);
  return std::shared_ptr<ShellOpener>(new ShellOpener(*std::move(worker)));
}

bool ShellOpener::run(std::vector<std::string> argv) {
  return worker_->post([argv = std::move(argv)] {
    const int status = platform::run_program(argv);
    if (status < 0) {
      log("shell open not_started program=" + argv.front() + " code=" + std::to_string(-status));
    } else if (status != 0) {
      log("shell open failed program=" + argv.front() + " status=" + std::to_string(status));
    }
  });
}

std::string_view cover_state_name(std::int8_t state) {
  switch (state) {
    case 0:
      return "standing controls=offered";
    case 1:
      return "standing controls=asking";
    case 2:
      return "standing controls=failed";
    case 3:
      return "standing controls=unavailable";
    case 4:
      return "standing controls=forced_unavailable";
    case 5:
      return "standing controls=signing_out";
    default:
      return "lifted";
  }
}

void AppLockCover::set(std::int8_t state) {
  {
    std::lock_guard lock(mutex_);
    set_ = state;
  }
  if (std::this_thread::get_id() == views_.drawing_thread) {
    deliver();
    return;
  }
  // The queued job holds the port until it has run.
  views_.post_job([self = shared_from_this()] { self->deliver(); });
}

void AppLockCover::deliver() {
  std::int8_t state = -1;
  {
    std::lock_guard lock(mutex_);
    if (set_ == delivered_) return;
    delivered_ = set_;
    state = set_;
  }
  log("app_lock cover " + std::string(cover_state_name(state)));
  drawing_wire::AppLockCoverChanged change;
  if (state >= 0) change.worn_state = static_cast<std::uint8_t>(state);
  views_.push_now(drawing_wire::ToDrawing(change));
}

Expected<BuiltOsPorts> build_os_ports(WorkerPorts worker) {
  BuiltOsPorts built;
  auto ports = std::make_shared<app_core::OsPorts>();
  // The web authentication state, the device-only secrets and the call
  // standing flag.
  auto opener = worker.shell_opener;
  built.web_authentication = std::make_shared<WebAuthentication>(
      worker.app_name, [opener](std::string address) { return opener->run({"xdg-open", std::move(address)}); });
  auto call_standing = std::make_shared<CallStanding>();
  // The QR reader's thread.
  auto qr = Worker::start("photo-qr-reading");
  if (!qr) return fail("native", "the OS gave no thread for the photos' QR codes: " + qr.error().message);
  built.workers.push_back(*qr);
  // TODO: the call audio backend, the location service and its thread
  // "location", the voice sample player, the owner authentication, the key
  // store, date-time formatting and the app language record come with
  // their subsystems; their slots hold named stand-ins meanwhile.
  // The proxy routes: the environment's proxy variables.
  ports->core_log = app_core::diagnostic_core_log();
  ports->proxy = std::make_shared<client_protocol::EnvironmentProxyPort>();
  // The client runtime reaches the device-only secrets through this slot.
  ports->device_only_secrets = std::make_shared<secrets::ClientProtocolSecrets>(worker.device_only_secrets);
  // The account's user-confirmation keys: made in the process, their
  // private halves kept only in the device-only secrets.
  ports->user_confirmation_key =
      std::make_shared<client_protocol::SoftwareConfirmationKeyPort>(ports->device_only_secrets);
  ports->web_authentication = built.web_authentication;
  ports->locale = make_icu_locale_port();
  ports->region_names = stand_in("RegionNamesPort");
  ports->drawing_thread = worker.views.port;
  ports->accessibility = std::make_shared<AssistiveState>();
  ports->idle_time = std::make_shared<XIdleTime>();
  ports->no_op_text = std::make_shared<DroppedText>();
  ports->call_audio_backend = stand_in("CallAudioBackend");
  ports->microphone_access = stand_in("MicrophoneAccessPort");
  ports->voice_sample = stand_in("VoiceSamplePort");
  ports->location = stand_in("LocationPort");
  // The OS surfaces, the notification ports, the clipboard.
  ports->os_surfaces = std::make_shared<ShellSurfaces>(worker.shell_opener);
  auto notifications = std::make_shared<StandAloneNotifications>();
  ports->notification_permission = notifications;
  ports->owner_authentication = stand_in("OwnerAuthenticationPort");
  ports->secure_key_store = stand_in("SecureKeyStorePort");
  ports->date_time_formatting = stand_in("DateTimeFormattingPort");
  ports->protected_screens = stand_in("ProtectedScreensPort");
  ports->clipboard_write = worker.clipboard;
  ports->chat_file_hand_off = stand_in("ChatFileHandOffPort");
  ports->chat_files = stand_in("ChatFilesPort");
  ports->concealed_clipboard = stand_in("ConcealedClipboardPort");
  ports->text_share = stand_in("TextSharePort");
  ports->app_language_record = stand_in("AppLanguageRecordPort");
  ports->window_alerts = stand_in("WindowAlertsPort");
  ports->surfaces = stand_in("SurfacesPort");
  ports->account_ended = stand_in("AccountEndedPort");
  ports->delivered_notifications = notifications;
  ports->app_icon_badge = notifications;
  ports->app_icon = stand_in("AppIconPort");
  // The window raiser's thread.
  auto raiser = Worker::start("window-raiser");
  if (!raiser) return fail("native", "the OS gave no thread for the raise of windows: " + raiser.error().message);
  built.workers.push_back(*raiser);
  ports->window_raise = std::make_shared<WindowRaiser>(*raiser, worker.open_windows);
  // The remaining ports.
  ports->call_standing = call_standing;
  ports->os_roots = client_protocol::PemRootStore::system();
  auto codec = Worker::start("chat-photo-codec");
  if (!codec) return fail("native", "the OS gave no thread for the photo codec: " + codec.error().message);
  built.workers.push_back(*codec);
  ports->chat_photo_encoding = make_chat_photo_encoding_port(*codec);
  ports->chat_photos = stand_in("ChatPhotosPort");
  ports->camera_access = stand_in("CameraAccessPort");
  ports->photo_qr = stand_in("PhotoQrPort");
  ports->camera_view = stand_in("CameraViewPort");
  ports->chat_video = stand_in("ChatVideoPort");
  ports->issue_media_pick = stand_in("IssueMediaPickPort");
  ports->call_audio_stream = stand_in("CallAudioStreamPort");
  ports->dictation = stand_in("DictationPort");
  ports->app_lock = worker.app_lock;
  ports->protected_panels = stand_in("ProtectedPanelsPort");
  // Text line measuring: with the desktop's text composer, in the typeface
  // the launch stated. The app's own language list is empty on this
  // desktop, so the system's language shapes the text.
  if (!worker.text_typeface) {
    log("text_line_measuring none typeface=not_stated");
  } else {
    ports->text_line_measuring = make_text_line_measuring_port(*worker.text_typeface, "");
  }
  // Glyph pictures: optional, and absent here.
  log("glyph_picture_drawing none code=0x80004001");
  // TODO: the artifact preview holder, once the artifact service is built.
  built.ports = std::move(ports);
  return built;
}

}  // namespace tavrin::native_host
