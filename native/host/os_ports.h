#pragma once

// The native side of the OS ports record: the drawing views the host's
// services reach the drawing thread through, the shell opener, the app lock
// cover, and `build_os_ports`, which fills every slot of the record in its
// order, starts the threads behind the ports ("photo-qr-reading",
// "window-raiser") and answers the record with the web authentication that
// the boundary offers received links to.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/app-binding/app_core/os_ports.h"
#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/drawing_wire/launch.h"
#include "core/base/expected.h"
#include "native/host/alerts.h"
#include "native/host/native_threads.h"
#include "native/host/open_windows.h"
#include "native/host/web_authentication.h"
#include "native/secrets/device_only_secrets.h"

namespace tavrin::app_binding {
class DrawingThreadPort;
}  // namespace tavrin::app_binding

namespace tavrin::native_host {

// How the host's services reach the drawing thread.
struct DrawingViews {
  // The binding's view of the drawing queue (the record's slot 8).
  std::shared_ptr<app_binding::DrawingThreadPort> port;
  // Any thread: a message pushed to the surfaces when the drawing thread
  // next runs its jobs.
  std::function<void(drawing_wire::ToDrawing)> post_message;
  // Any thread: a job run on the drawing thread.
  std::function<void(std::function<void()>)> post_job;
  // The drawing thread only: a message straight to the surfaces.
  std::function<void(drawing_wire::ToDrawing)> push_now;
  std::thread::id drawing_thread;
};

// An address handed to another program: a scheme of ASCII letters, digits,
// "+", "-" or "." that begins with a letter, then ":", and no control
// character, space or double quote anywhere.
[[nodiscard]] bool is_openable_address(std::string_view address);

// The thread "shell-opener": runs `xdg-open` (or another program) from an
// argument vector, never a shell, one request at a time.
class ShellOpener {
 public:
  [[nodiscard]] static Expected<std::shared_ptr<ShellOpener>> start();
  // Queues the program run; false once the opener has ended.
  bool run(std::vector<std::string> argv);
  bool end() { return worker_->end(); }
  [[nodiscard]] std::shared_ptr<app_core::ThreadEnding> ending() const { return worker_->ending(); }

 private:
  explicit ShellOpener(std::shared_ptr<Worker> worker) : worker_(std::move(worker)) {}
  std::shared_ptr<Worker> worker_;
};

// The app lock cover port: sets are stored at once and delivered on the
// drawing thread, each delivery pushing the cover change when it differs
// from the one delivered last ("app_lock cover {name}" under "native").
class AppLockCover final : public app_core::AppLockPort, public std::enable_shared_from_this<AppLockCover> {
 public:
  explicit AppLockCover(DrawingViews views) : views_(std::move(views)) {}
  void set(std::int8_t state) override;

 private:
  void deliver();
  DrawingViews views_;
  std::mutex mutex_;
  std::int8_t set_ = -1;        // guarded by mutex_
  std::int8_t delivered_ = -1;  // guarded by mutex_
};

// The log name of a cover state ("lifted", "standing controls=offered", ...).
[[nodiscard]] std::string_view cover_state_name(std::int8_t state);

// What the host start hands `build_os_ports`.
struct WorkerPorts {
  DrawingViews views;
  std::shared_ptr<OpenWindows> open_windows;
  std::shared_ptr<Alerts> alerts;
  std::shared_ptr<AppLockCover> app_lock;
  std::shared_ptr<ShellOpener> shell_opener;
  std::shared_ptr<app_core::ClipboardWritePort> clipboard;
  std::shared_ptr<const secrets::DeviceOnlySecretsPort> device_only_secrets;
  std::optional<drawing_wire::TextTypeface> text_typeface;
  // The environment's app name: the callback scheme of web sign-in.
  std::string app_name = "tavrin-desktop";
};

struct BuiltOsPorts {
  std::shared_ptr<app_core::OsPorts> ports;
  std::shared_ptr<WebAuthentication> web_authentication;
  // The threads the build started, for the stop.
  std::vector<std::shared_ptr<Worker>> workers;
};

// The refusal is one English sentence (the host start's `native` case).
[[nodiscard]] Expected<BuiltOsPorts> build_os_ports(WorkerPorts worker_ports);

}  // namespace tavrin::native_host

namespace tavrin::native_host {

// The locale port over ICU: the zone from TZ or /etc/localtime, the region
// from LC_ALL, LC_MESSAGES or LANG.
[[nodiscard]] std::shared_ptr<app_core::LocalePort> make_icu_locale_port();

}  // namespace tavrin::native_host
