#pragma once

// The native host start: on the drawing thread, inside the start call, it
// settles the folders beside the executable and the app data folder, starts
// the figure renderer, refuses a capture run, starts the OS observation,
// sets the last-run-end write place, opens the device-only secrets store,
// makes the open-windows registry, the alerts and the app lock cover, starts
// the clipboard owner and the shell opener, loads the saved shells and window
// places, builds the OS ports record and starts the SDK's inbox worker and
// the hang watch. It answers the parts of the session it made, or a
// `StartRefusal`. There is no notification center: this desktop has no push
// service, so the notification ports answer in their stand-alone forms.
//
// TODO: the feature services (chat files, text share, issue media, protected
// screens, artifacts) and the live view's paste worker come with their
// components; until then the session holds none of them. The boundary starts
// the app core.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/answers.h"
#include "core/app-binding/drawing_wire/launch.h"
#include "core/base/expected.h"
#include "native/host/last_run_records.h"
#include "native/host/alerts.h"
#include "native/host/clipboard.h"
#include "native/host/hang_watch.h"
#include "native/host/native_settings.h"
#include "native/host/native_threads.h"
#include "native/host/observation.h"
#include "native/host/open_windows.h"
#include "native/host/os_ports.h"
#include "native/host/saved_shells.h"
#include "native/host/window_places.h"
#include "native/secrets/device_only_secrets.h"

namespace tavrin::native_host {

// Folders beside the running executable.
struct ExecutableFolders {
  std::string ui;
  std::string vesk;
  std::string environment_document;
};

// The folder of the running executable's program file, or the refusal text.
[[nodiscard]] Expected<ExecutableFolders> executable_folders();

// `$XDG_DATA_HOME/tavrin-desktop` (else `~/.local/share/tavrin-desktop`),
// made when missing (0700). A failure is one English sentence; a file that is
// not a folder standing at the folder's place (or a parent's) is refused
// with "not_a_folder".
[[nodiscard]] Expected<std::string> app_data_folder();

// The named places inside the app data folder.
struct AppDataPaths {
  std::string device_only_secrets;  // folder
  std::string web_view;             // folder
  std::string shared_file_copies;   // folder
  std::string data;                 // folder
  std::string window_places;
  std::string saved_shells;
  std::string last_run_fault;
  std::string last_run_hang;
};
[[nodiscard]] AppDataPaths app_data_paths(const std::string& app_data_folder);

// What the host start made, kept by the session until stop.
struct HostParts {
  ExecutableFolders executable_folders;
  std::string app_data_folder;
  AppDataPaths paths;
  std::uint8_t language = 0;  // "en"
  // The compiled-in environment and the device's facts.
  Environment environment;
  DeviceFacts device;
  // The OS ports record, moved into the app core at its start, and the web
  // authentication the boundary offers received links to.
  std::shared_ptr<app_core::OsPorts> os_ports;
  // The OS observation and the host reports it keeps for the next take.
  std::shared_ptr<HostReports> host_reports = std::make_shared<HostReports>();
  std::shared_ptr<Observation> observation;
  std::shared_ptr<WebAuthentication> web_authentication;
  std::shared_ptr<Alerts> alerts;
  std::shared_ptr<AppLockCover> app_lock;
  std::shared_ptr<ShellOpener> shell_opener;
  std::shared_ptr<Clipboard> clipboard;
  // The SDK's inbox worker, also among the workers.
  std::shared_ptr<Worker> sdk_inbox;
  // The workers the start began (QR reading, window raiser, photo codec,
  // the SDK's inbox).
  std::vector<std::shared_ptr<Worker>> workers;
  // The window places kept across runs, and the desktop's open windows.
  std::shared_ptr<WindowPlaces> window_places;
  std::shared_ptr<OpenWindows> open_windows;
  std::shared_ptr<SavedShells> saved_shells;
  // The hang watch, and the hangs that ended while the program ran, waiting
  // for the next take to reach the app core.
  std::shared_ptr<HangWatch> hang_watch;
  struct EndedHangs {
    std::mutex mutex;
    std::vector<std::pair<double, std::optional<std::vector<std::string>>>> ended;  // guarded by mutex
  };
  std::shared_ptr<EndedHangs> ended_hangs = std::make_shared<EndedHangs>();
  // The previous run's records, the hang first, for the app core.
  std::vector<last_run_end::LastRunEnd> last_run_ends;
};

[[nodiscard]] Expected<HostParts, drawing_wire::StartRefusal> start_host(const drawing_wire::Launch& launch,
                                                                        DrawingViews views);

}  // namespace tavrin::native_host
