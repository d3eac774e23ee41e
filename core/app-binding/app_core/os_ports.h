#pragma once

// The OS ports record: the one place through which the platform-neutral core
// reaches the operating system. The native host fills it at start, in its
// fixed slot order, and moves it into `AppCore::start`; from then on the app
// core owns it and clones slots into the features that need them.
//
// Each slot holds one shared object seen through one port interface; several
// slots may hold the same object. Slots 46, 48, 49 and 51 may be empty; every
// other slot is always filled. Ports are called from any thread of the core;
// each object guards its own state.
//
// The interfaces here are the ones whose operations the boundary and the app
// binding use today. Ports owned by later subsystems (camera, microphone,
// location, call audio, dictation, chat files, protected screens, ...) are
// declared with the operations their owners specify as they are built.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app-binding/app_core/core_log_port.h"

namespace tavrin::client_protocol {
class ProxyPort;
class DeviceOnlySecretsPort;
class OsRootsPort;
class UserConfirmationKeyPort;
}  // namespace tavrin::client_protocol
namespace tavrin::app_binding {
class DrawingThreadPort;
}  // namespace tavrin::app_binding

namespace tavrin::app_core {

// How a browser sign-in session ended.
struct WebAuthenticationEnd {
  enum class Case : std::uint8_t { returned, closed, busy, callback_unsupported, failed };
  Case kind = Case::failed;
  std::string url;  // the callback link, for `returned`
  friend bool operator==(const WebAuthenticationEnd&, const WebAuthenticationEnd&) = default;
};

// Browser sign-in sessions that return through the app's callback scheme.
class WebAuthenticationPort {
 public:
  virtual ~WebAuthenticationPort() = default;
  [[nodiscard]] virtual std::string callback_scheme() const = 0;
  // Opens the sign-in address in the user's browser and calls `done` once
  // with the session's end (possibly at once, on the calling thread).
  virtual void open_session(std::string address, std::string callback_scheme, bool ephemeral,
                            std::function<void(WebAuthenticationEnd)> done) = 0;
  // Ends the waiting session, if any, as closed.
  virtual void end_session() = 0;
};

// A calendar day.
struct CalendarDay {
  std::int32_t year = 0;
  std::uint8_t month = 1;  // 1..12
  std::uint8_t day = 1;    // 1..31
  friend bool operator==(const CalendarDay&, const CalendarDay&) = default;
};

// Locale, time zone and calendar days, in the user's zone.
class LocalePort {
 public:
  virtual ~LocalePort() = default;
  // The IANA id of the user's time zone ("Europe/Berlin"); "Etc/Unknown"
  // when it cannot be told.
  [[nodiscard]] virtual std::string time_zone_id() const = 0;
  // The user's region as an ISO 3166 code ("DE"), or none.
  [[nodiscard]] virtual std::optional<std::string> home_region() const = 0;
  // The day in the user's zone that holds the instant (Unix ms).
  [[nodiscard]] virtual std::optional<CalendarDay> day_of_instant(std::int64_t unix_ms) const = 0;
  // The first instant (Unix ms) of the day in the user's zone.
  [[nodiscard]] virtual std::optional<std::int64_t> start_of_day(CalendarDay day) const = 0;
  // The instant in the user's zone written with the date pattern (ICU
  // pattern letters) in the locale; none when the pattern does not apply.
  [[nodiscard]] virtual std::optional<std::string> date_text(std::int64_t unix_ms, std::string pattern,
                                                             std::string locale) const = 0;
};

// Assistive-technology state.
class AccessibilityPort {
 public:
  virtual ~AccessibilityPort() = default;
  [[nodiscard]] virtual bool screen_reader_on() const = 0;
};

// Time since the user's last input, in seconds; none when the OS cannot say.
class IdleTimePort {
 public:
  virtual ~IdleTimePort() = default;
  [[nodiscard]] virtual std::optional<double> idle_seconds() const = 0;
};

// One text from the core, which this side drops.
class NoOpTextPort {
 public:
  virtual ~NoOpTextPort() = default;
  virtual void take_text(std::string text) = 0;
};

// The panes `OsSurfacesPort::open_settings` knows.
enum class SettingsPane : std::uint8_t {
  notifications = 0,
  location_privacy = 1,
  camera_privacy = 2,
  microphone_privacy = 3,
  sign_in_options = 4,
  app = 5,
};

// Links and settings panes, opened by another program.
class OsSurfacesPort {
 public:
  virtual ~OsSurfacesPort() = default;
  // Hands the link to the user's default program; false when it was not
  // handed over (refused address, or no program could be started).
  virtual bool open_url(std::string url) = 0;
  virtual bool open_settings(SettingsPane pane) = 0;
};

// The notification permission: 0 allowed, 1 denied, 2 no answer from the OS.
class NotificationPermissionPort {
 public:
  virtual ~NotificationPermissionPort() = default;
  [[nodiscard]] virtual std::uint8_t state() = 0;
  [[nodiscard]] virtual std::uint8_t request() = 0;
};

// Notifications the OS shows for the app.
class DeliveredNotificationsPort {
 public:
  virtual ~DeliveredNotificationsPort() = default;
  [[nodiscard]] virtual std::vector<std::string> list() = 0;
  virtual void remove(std::vector<std::string> ids) = 0;
  virtual void remove_all() = 0;
};

// The badge on the app icon: a count, none to clear it.
class AppIconBadgePort {
 public:
  virtual ~AppIconBadgePort() = default;
  virtual void show(std::optional<std::uint32_t> count) = 0;
};

// Writing text to the clipboard; false when the clipboard did not take it.
class ClipboardWritePort {
 public:
  virtual ~ClipboardWritePort() = default;
  virtual bool write_text(std::string text) = 0;
};

// Bringing an app window to the front: sends the window number to the
// window raiser and returns at once.
class WindowRaisePort {
 public:
  virtual ~WindowRaisePort() = default;
  virtual void raise(std::uint64_t window) = 0;
};

// Whether a call is standing.
class CallStandingPort {
 public:
  virtual ~CallStandingPort() = default;
  virtual void set_standing(bool standing) = 0;
};

// The bounds a chat photo is encoded within.
struct ChatPhotoLimits {
  std::uint64_t max_pixels = 0;  // of the stored width × height
  std::uint32_t max_side = 0;    // of the longer side after shrinking
  std::uint8_t quality = 0;      // JPEG quality in percent; above 100 counts as 100
  friend bool operator==(const ChatPhotoLimits&, const ChatPhotoLimits&) = default;
};

// Encoding chat photos: the photo is decoded, shrunk within the limits,
// turned upright, flattened onto white and written as the JPEG file
// "encoded" into the folder. Blocks its caller until the codec answers:
// 0 written, 1 the photo is not a picture, 2 it has more pixels than
// allowed, 3 the system failed or no answer came (the codec is gone).
class ChatPhotoEncodingPort {
 public:
  virtual ~ChatPhotoEncodingPort() = default;
  [[nodiscard]] virtual std::uint8_t encode(std::string photo, std::string folder, ChatPhotoLimits limits) = 0;
};

// The width of one unwrapped line of text in the typeface the desktop
// draws with, in device-independent pixels. Weight class: 0 regular,
// 1 medium, 2 semibold, 3 bold. The letter spacing is added after every
// character cluster but the last; trailing white space adds nothing.
// Positive infinity when the line could not be measured. Any thread.
class TextLineMeasuringPort {
 public:
  virtual ~TextLineMeasuringPort() = default;
  [[nodiscard]] virtual double measure(std::string text, double size, std::uint8_t weight_class,
                                       double letter_spacing) = 0;
};

// The app lock cover the desktop wears: -1 lifted, 0 to 5 standing with its
// controls offered, asking, failed, unavailable, forced unavailable or
// signing out.
class AppLockPort {
 public:
  virtual ~AppLockPort() = default;
  virtual void set(std::int8_t state) = 0;
};

// A port whose operations belong to a subsystem that is not built yet. The
// slot still holds the object the native host made for it.
// TODO: each such slot gets its own interface with its owner's operations
// (the camera, microphone, location, call audio, dictation, chat files,
// protected screens and panels, key store, text share and picture ports).
class UnbuiltPort {
 public:
  virtual ~UnbuiltPort() = default;
  // The port's name, as the record lists it.
  [[nodiscard]] virtual std::string_view port_name() const = 0;
};

// The record, in its slot order (the numbers are the slots').
struct OsPorts {
  std::shared_ptr<CoreLogPort> core_log;                                      // 1
  std::shared_ptr<client_protocol::ProxyPort> proxy;                          // 2
  std::shared_ptr<const client_protocol::DeviceOnlySecretsPort> device_only_secrets;  // 3
  std::shared_ptr<const client_protocol::UserConfirmationKeyPort> user_confirmation_key;  // 4
  std::shared_ptr<WebAuthenticationPort> web_authentication;                  // 5
  std::shared_ptr<LocalePort> locale;                                         // 6
  std::shared_ptr<UnbuiltPort> region_names;                                  // 7
  std::shared_ptr<app_binding::DrawingThreadPort> drawing_thread;             // 8
  std::shared_ptr<AccessibilityPort> accessibility;                           // 9
  std::shared_ptr<IdleTimePort> idle_time;                                    // 10
  std::shared_ptr<NoOpTextPort> no_op_text;                                   // 11
  std::shared_ptr<UnbuiltPort> call_audio_backend;                            // 12
  std::shared_ptr<UnbuiltPort> microphone_access;                             // 13
  std::shared_ptr<UnbuiltPort> voice_sample;                                  // 14
  std::shared_ptr<UnbuiltPort> location;                                      // 15
  std::shared_ptr<OsSurfacesPort> os_surfaces;                                // 16
  std::shared_ptr<NotificationPermissionPort> notification_permission;        // 17
  std::shared_ptr<UnbuiltPort> owner_authentication;                          // 18
  std::shared_ptr<UnbuiltPort> secure_key_store;                              // 19
  std::shared_ptr<UnbuiltPort> date_time_formatting;                          // 20
  std::shared_ptr<UnbuiltPort> protected_screens;                             // 21
  std::shared_ptr<ClipboardWritePort> clipboard_write;                        // 22
  std::shared_ptr<UnbuiltPort> chat_file_hand_off;                            // 23
  std::shared_ptr<UnbuiltPort> chat_files;                                    // 24
  std::shared_ptr<UnbuiltPort> concealed_clipboard;                           // 25
  std::shared_ptr<UnbuiltPort> text_share;                                    // 26
  std::shared_ptr<UnbuiltPort> app_language_record;                           // 27
  std::shared_ptr<UnbuiltPort> window_alerts;                                 // 28
  std::shared_ptr<UnbuiltPort> surfaces;                                      // 29
  std::shared_ptr<UnbuiltPort> account_ended;                                 // 30
  std::shared_ptr<DeliveredNotificationsPort> delivered_notifications;        // 31
  std::shared_ptr<AppIconBadgePort> app_icon_badge;                           // 32
  std::shared_ptr<UnbuiltPort> app_icon;                                      // 33
  std::shared_ptr<WindowRaisePort> window_raise;                              // 34
  std::shared_ptr<CallStandingPort> call_standing;                            // 35
  std::shared_ptr<client_protocol::OsRootsPort> os_roots;                     // 36
  std::shared_ptr<ChatPhotoEncodingPort> chat_photo_encoding;                 // 37
  std::shared_ptr<UnbuiltPort> chat_photos;                                   // 38
  std::shared_ptr<UnbuiltPort> camera_access;                                 // 39
  std::shared_ptr<UnbuiltPort> photo_qr;                                      // 40
  std::shared_ptr<UnbuiltPort> camera_view;                                   // 41
  std::shared_ptr<UnbuiltPort> chat_video;                                    // 42
  std::shared_ptr<UnbuiltPort> issue_media_pick;                              // 43
  std::shared_ptr<UnbuiltPort> call_audio_stream;                             // 44
  std::shared_ptr<UnbuiltPort> dictation;                                     // 45
  std::shared_ptr<UnbuiltPort> artifact_preview;                              // 46, optional
  std::shared_ptr<AppLockPort> app_lock;                                      // 47
  std::shared_ptr<TextLineMeasuringPort> text_line_measuring;                 // 48, optional
  // Slot 49 has no port on this desktop: it is always empty.
  std::shared_ptr<UnbuiltPort> protected_panels;                              // 50
  std::shared_ptr<UnbuiltPort> glyph_picture_drawing;                         // 51, optional

  // The numbers of the slots that must be filled and are empty, in order.
  [[nodiscard]] std::vector<std::uint8_t> empty_required_slots() const;
  // The numbers of the optional slots that are empty (49 always among them).
  [[nodiscard]] std::vector<std::uint8_t> empty_optional_slots() const;
};

}  // namespace tavrin::app_core
