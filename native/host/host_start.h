#pragma once

// The native host start: on the drawing thread, inside the start call, it
// settles the folders beside the executable and the app data folder, starts
// the figure renderer, refuses a capture run, sets the last-run-end write
// place and opens the device-only secrets port. It answers the parts of the
// session it made, or a `StartRefusal`.
//
// TODO: the OS observation, clipboard, shell opener, photo codec and
// notification center threads, the feature services, the `OsPorts` record, the push channel, the live
// view's paste worker and the hang watch come with their components; until
// then the session holds none of them. The boundary starts the app core.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/answers.h"
#include "core/app-binding/drawing_wire/launch.h"
#include "core/base/expected.h"
#include "native/host/last_run_records.h"
#include "native/host/open_windows.h"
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
  // The device-only secrets port: the Secret Service when a keyring answers,
  // else sealed files in `paths.device_only_secrets`.
  // TODO: it moves into the OS ports record (its device-only secrets slot)
  // when that record and the app core are built.
  std::shared_ptr<const secrets::DeviceOnlySecretsPort> device_only_secrets;
  // The window places kept across runs, and the desktop's open windows.
  std::shared_ptr<WindowPlaces> window_places;
  std::shared_ptr<OpenWindows> open_windows;
  std::shared_ptr<SavedShells> saved_shells;
  // The previous run's records, the hang first, for the app core.
  std::vector<last_run_end::LastRunEnd> last_run_ends;
};

[[nodiscard]] Expected<HostParts, drawing_wire::StartRefusal> start_host(const drawing_wire::Launch& launch);

}  // namespace tavrin::native_host
