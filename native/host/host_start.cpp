#include "native/host/host_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/app-language/app_language.h"
#include "core/base/cbor_reader.h"
#include "core/base/diagnostic_log.h"
#include "core/base/thread_name.h"
#include "native/host/last_run_end.h"
#include "native/host/last_run_records.h"

namespace tavrin::native_host {
namespace {

using drawing_wire::StartRefusal;

// The build text written into last-run-end records.
constexpr std::string_view kAppBuild = BuildIdentity::kVersion;

std::string os_error_text(int error) { return std::strerror(error); }

// Makes `path` and its missing parents with mode 0700. A name that already
// stands is taken only when it is a folder (a link to a folder counts): a
// file in its place would make every later write inside it fail.
Expected<void> make_folders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0) {
      const int error = errno;
      if (error != EEXIST) {
        return fail("not_created", "the folder " + part + " was not made: " + os_error_text(error));
      }
      struct stat standing {};
      if (::stat(part.c_str(), &standing) != 0) {
        return fail("not_created", "the folder " + part + " was not made: " + os_error_text(errno));
      }
      if (!S_ISDIR(standing.st_mode)) {
        return fail("not_a_folder", "the folder " + part + " was not made: something that is not a folder stands there");
      }
    }
    if (slash == std::string::npos) break;
  }
  return ok();
}

std::string os_version_text() {
  std::array<char, 256> text{};
  FILE* file = std::fopen("/proc/sys/kernel/osrelease", "re");
  if (file == nullptr) return "unknown";
  const bool read = std::fgets(text.data(), text.size(), file) != nullptr;
  std::fclose(file);
  if (!read) return "unknown";
  std::string version(text.data());
  while (!version.empty() && (version.back() == '\n' || version.back() == ' ')) version.pop_back();
  return version;
}

// The smallest honest figure renderer start: the thread the renderer is made
// on runs and reports a renderer with no figure loaded.
// TODO: the figure renderer itself comes with companion figure rendering.
Expected<void, StartRefusal> start_figure_renderer(const std::string& vesk_folder) {
  if (!drawing_wire::cbor::is_well_formed_utf8(vesk_folder)) {
    return tl::unexpected(StartRefusal::native("the path of the vesk resources is not Unicode text"));
  }
  std::thread renderer_start;
  try {
    renderer_start = std::thread([] { base::set_current_thread_name("vesk-renderer-start"); });
  } catch (const std::system_error& error) {
    return tl::unexpected(
        StartRefusal::native(std::string("the OS gave no thread to make the vesk renderer on: ") + error.what()));
  }
  renderer_start.join();
  diagnostic_log::log("native", "vesk_renderer started figures=none");
  return {};
}

}  // namespace

Expected<ExecutableFolders> executable_folders() {
  std::array<char, 4096> path{};
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) {
    return fail("native", "the path of the executable is not known: " + os_error_text(errno));
  }
  const std::string executable(path.data(), static_cast<std::size_t>(length));
  const std::size_t slash = executable.rfind('/');
  if (slash == std::string::npos) return fail("native", "the executable has no folder");
  const std::string folder = executable.substr(0, slash == 0 ? 1 : slash);
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  return ExecutableFolders{prefix + "ui", prefix + "vesk", prefix + "environment/document.json"};
}

Expected<std::string> app_data_folder() {
  std::string base;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') {
    base = data_home;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      return fail("native", "the local application data folder is not known: HOME is not set");
    }
    base = std::string(home) + "/.local/share";
  }
  if (!drawing_wire::cbor::is_well_formed_utf8(base)) {
    return fail("native", "the local application data folder is not Unicode text");
  }
  std::string folder = base + "/tavrin-desktop";
  TAVRIN_TRY(make_folders(folder));
  return folder;
}

AppDataPaths app_data_paths(const std::string& app_data_folder) {
  const std::string prefix = app_data_folder + "/";
  return AppDataPaths{
      secrets::secrets_places(app_data_folder).secrets_folder,
      prefix + "web-view",
      prefix + "shared-file-copies",
      prefix + "data",
      prefix + "window-places",
      prefix + "saved-shells",
      prefix + "last-run-fault",
      prefix + "last-run-hang",
  };
}

Expected<HostParts, StartRefusal> start_host(const drawing_wire::Launch& launch, DrawingViews views) {
  HostParts parts;
  // Folders beside the executable.
  auto folders = executable_folders();
  if (!folders) return tl::unexpected(StartRefusal::native(folders.error().message));
  parts.executable_folders = *std::move(folders);
  // Figure renderer.
  TAVRIN_TRY(start_figure_renderer(parts.executable_folders.vesk));
  // Run choice: a release build runs no capture.
  if (launch.purpose == drawing_wire::LaunchPurpose::capture) {
    return tl::unexpected(StartRefusal::capture_registry_not_read());
  }
  // The OS observation, whose reports wake the desktop for its next take.
  auto observation = Observation::start(parts.host_reports, [post_job = views.post_job] { post_job([] {}); });
  if (!observation) return tl::unexpected(StartRefusal::native(observation.error().message));
  parts.observation = *std::move(observation);
  // The app data folder.
  diagnostic_log::log("native", "package none");
  auto data_folder = app_data_folder();
  if (!data_folder) return tl::unexpected(StartRefusal::native(data_folder.error().message));
  parts.app_data_folder = *std::move(data_folder);
  parts.paths = app_data_paths(parts.app_data_folder);
  // The environment and the device's facts.
  parts.environment = read_environment(parts.executable_folders.environment_document);
  auto device = read_device_facts();
  if (!device) return tl::unexpected(StartRefusal::native(device.error().message));
  parts.device = *std::move(device);
  // The run's language: this desktop has no per-app language setting, so the
  // user's locale decides.
  parts.language = app_language::language_from_environment();
  diagnostic_log::log("native", "application_languages chosen=none");
  diagnostic_log::log("native", "app_language language=" +
                                    std::string(app_language::Language::get(parts.language).tag()) +
                                    " source=device_language");
  // The last-run-end write place.
  // The previous run's records are read and removed first; then this run's
  // writers, the fatal-signal and terminate ones among them, take the place.
  parts.last_run_ends = last_run_end::take_at_start(parts.paths.last_run_fault, parts.paths.last_run_hang);
  last_run_end::set_write_place(parts.paths.last_run_fault, std::string(kAppBuild), os_version_text());
  last_run_end::set_hang_place(parts.paths.last_run_hang);
  last_run_end::install_fatal_writers(parts.paths.last_run_fault, kAppBuild, os_version_text());
  // The open-windows registry, then the shared services over it.
  parts.open_windows = std::make_shared<OpenWindows>();
  parts.alerts = std::make_shared<Alerts>(parts.open_windows, views.post_message);
  parts.app_lock = std::make_shared<AppLockCover>(views);
  // The clipboard's owner thread and its window.
  auto clipboard = Clipboard::start();
  if (!clipboard) return tl::unexpected(StartRefusal::native(clipboard.error().message));
  parts.clipboard = *std::move(clipboard);
  // The shell opener.
  auto opener = ShellOpener::start();
  if (!opener) return tl::unexpected(StartRefusal::native(opener.error().message));
  parts.shell_opener = *std::move(opener);
  // The saved shells store consumes the last run's file and starts its writer.
  auto shells = SavedShells::load(parts.paths.saved_shells);
  if (!shells) return tl::unexpected(StartRefusal::native(shells.error().message));
  parts.saved_shells = *std::move(shells);
  // The OS ports record. Its device-only secrets slot is the OS secret
  // storage when a keyring answers, else sealed files; never a refusal, and
  // logged either way.
  auto post_job = views.post_job;
  WorkerPorts worker_ports;
  worker_ports.views = std::move(views);
  worker_ports.open_windows = parts.open_windows;
  worker_ports.alerts = parts.alerts;
  worker_ports.app_lock = parts.app_lock;
  worker_ports.shell_opener = parts.shell_opener;
  worker_ports.clipboard = parts.clipboard;
  worker_ports.device_only_secrets = secrets::open_device_only_secrets(parts.app_data_folder);
  worker_ports.text_typeface = launch.text_typeface;
  worker_ports.app_name = parts.environment.app_name;
  auto built = build_os_ports(std::move(worker_ports));
  if (!built) return tl::unexpected(StartRefusal::native(built.error().message));
  parts.os_ports = std::move(built->ports);
  parts.web_authentication = std::move(built->web_authentication);
  parts.workers = std::move(built->workers);
  // The window places store and its writer thread.
  auto places = WindowPlaces::load(parts.paths.window_places);
  if (!places) return tl::unexpected(StartRefusal::native(places.error().message));
  parts.window_places = *std::move(places);
  // The SDK's inbox worker; the boundary hands it the slot once the app
  // core stands.
  auto inbox = Worker::start("tavrin-sdk-inbox");
  if (!inbox) return tl::unexpected(StartRefusal::native("the OS gave no thread for the SDK's inbox: " + inbox.error().message));
  parts.sdk_inbox = *inbox;
  parts.workers.push_back(*std::move(inbox));
  // The hang watch over the drawing thread (this one) and its queue.
  HangWatch::Options watch;
  watch.post_job = post_job;
  watch.windows_open = [windows = parts.open_windows] { return !windows->windows().empty(); };
  watch.drawing_thread = ::pthread_self();
  watch.over = [ended = parts.ended_hangs, post_job](double seconds, std::optional<std::vector<std::string>> stack) {
    {
      std::lock_guard lock(ended->mutex);
      ended->ended.emplace_back(seconds, std::move(stack));
    }
    // A job wakes the desktop, whose take hands the hang to the app core.
    post_job([] {});
  };
  auto hang_watch = HangWatch::start(std::move(watch));
  if (!hang_watch) return tl::unexpected(StartRefusal::native(hang_watch.error().message));
  parts.hang_watch = *std::move(hang_watch);
  // The boundary starts the app core once the host start has answered.
  return parts;
}

}  // namespace tavrin::native_host
