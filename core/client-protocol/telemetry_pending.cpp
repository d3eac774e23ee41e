#include "core/client-protocol/telemetry_pending.h"

#include <algorithm>
#include <system_error>
#include <tuple>

#include "core/client-protocol/utf8_lossy.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol::storage::telemetry_pending {

namespace fs = std::filesystem;

namespace {

bool listable_name(const std::string& name) {
  constexpr std::string_view kExtension = ".json";
  return name.size() >= kExtension.size() && name.compare(name.size() - kExtension.size(), kExtension.size(),
                                                          kExtension) == 0 &&
         utf8_lossy(name) == name;
}

}  // namespace

IoResult<void> prepare(const fs::path& folder, const std::function<void(std::string)>& observer) {
  auto created = create_folders(folder);
  if (!created) return created;
  if (observer) observer(folder.string());
  return {};
}

std::vector<PendingFile> list(const fs::path& folder) {
  struct Entry {
    fs::file_time_type written;
    PendingFile file;
  };
  std::vector<Entry> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return {};
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path path = it->path();
    std::string name = path.filename().string();
    std::error_code status_error;
    const fs::file_status status = it->symlink_status(status_error);
    const bool regular = !status_error && fs::is_regular_file(status);
    if (!regular || !listable_name(name)) {
      // A folder is only removed when empty: a foreign sub-folder stays.
      std::error_code ignored;
      fs::remove(path, ignored);
      continue;
    }
    std::error_code time_error;
    const auto written = fs::last_write_time(path, time_error);
    entries.push_back(Entry{time_error ? fs::file_time_type::min() : written, PendingFile{path, std::move(name)}});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.written, a.file.name, a.file.path) < std::tie(b.written, b.file.name, b.file.path);
  });
  std::vector<PendingFile> out;
  out.reserve(entries.size());
  for (auto& entry : entries) out.push_back(std::move(entry.file));
  return out;
}

bool write(const fs::path& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  return write_atomically(folder / name, ".tmp", std::span<const std::uint8_t>(bytes)).has_value();
}

void remove(const fs::path& folder, const std::string& name) {
  std::error_code ignored;
  fs::remove(folder / name, ignored);
}

void clear(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return;
  std::vector<fs::path> paths;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    paths.push_back(it->path());
  }
  for (const auto& path : paths) (void)remove_tree_strict(path);
}

}  // namespace tavrin::client_protocol::storage::telemetry_pending

namespace tavrin::client_protocol::telemetry_uploader {

namespace pending = storage::telemetry_pending;

namespace {

// The acknowledgement byte of a failure: its error number, kept below 255.
std::uint8_t failure_kind(const storage::IoError& error) {
  return static_cast<std::uint8_t>(std::clamp(error.number, 0, 254));
}

}  // namespace

runtime::Async<void> run(std::filesystem::path client_folder, std::function<void(std::string)> observer,
                         runtime::UnboundedReceiver<UploaderCommand> commands, std::shared_ptr<UploaderLogic> logic) {
  const std::filesystem::path folder = client_folder / pending::kFolderName;
  std::uint8_t state = kFolderUsable;
  auto prepared = co_await runtime::run_blocking([folder, observer] { return pending::prepare(folder, observer); });
  if (!prepared || !*prepared) {
    state = prepared ? failure_kind(prepared->error()) : 0;
  } else {
    auto listed = co_await runtime::run_blocking([folder] { return pending::list(folder); });
    logic->take_pending(listed ? std::move(*listed) : std::vector<pending::PendingFile>{});
  }
  const bool usable = state == kFolderUsable;

  // Commands taken off the channel ahead of an acknowledgement that must wait
  // behind them: the acknowledgement goes to the end of what was queued.
  std::deque<UploaderCommand> backlog;
  for (;;) {
    std::optional<UploaderCommand> next;
    if (!backlog.empty()) {
      next = std::move(backlog.front());
      backlog.pop_front();
    } else {
      next = co_await commands.recv();
      if (!next) break;
    }
    if (auto* flush = std::get_if<command::Flush>(&*next)) {
      logic->flush_step();
      if (flush->acknowledgement) {
        for (auto queued = commands.try_recv(); queued; queued = commands.try_recv()) {
          backlog.push_back(std::move(*queued));
        }
        backlog.push_back(command::Acknowledge{std::move(*flush->acknowledgement)});
      }
    } else if (auto* write = std::get_if<command::Write>(&*next)) {
      if (!usable) continue;
      (void)co_await runtime::run_blocking(
          [folder, name = std::move(write->name), bytes = std::move(write->bytes)] {
            return pending::write(folder, name, bytes);
          });
    } else if (auto* remove = std::get_if<command::Remove>(&*next)) {
      if (!usable) continue;
      (void)co_await runtime::run_blocking([folder, name = std::move(remove->name)] { pending::remove(folder, name); });
    } else if (std::holds_alternative<command::Clear>(*next)) {
      if (!usable) continue;
      (void)co_await runtime::run_blocking([folder] { pending::clear(folder); });
    } else if (auto* acknowledge = std::get_if<command::Acknowledge>(&*next)) {
      (void)std::move(acknowledge->acknowledgement).send(state);
    }
  }
}

}  // namespace tavrin::client_protocol::telemetry_uploader
