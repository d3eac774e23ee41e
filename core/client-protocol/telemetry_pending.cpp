#include "core/client-protocol/telemetry_pending.h"

#include <algorithm>
#include <system_error>

#include "core/runtime/runtime.h"

namespace tavrin::client_protocol::storage::telemetry_pending {

void remove(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ignored;
  std::filesystem::remove(folder / name, ignored);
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
  auto prepared =
      co_await runtime::run_blocking([folder, observer] { return storage::create_folder_and_report(folder, observer); });
  if (!prepared || !*prepared) {
    state = prepared ? failure_kind(prepared->error()) : 0;
  } else {
    auto listed = co_await runtime::run_blocking([folder] { return storage::list_pending_reports(folder); });
    logic->take_pending(listed ? std::move(*listed) : std::vector<storage::PendingReport>{});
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
          [path = folder / write->name, bytes = std::move(write->bytes)] {
            return storage::write_file(path, std::span<const std::uint8_t>(bytes));
          });
    } else if (auto* remove = std::get_if<command::Remove>(&*next)) {
      if (!usable) continue;
      (void)co_await runtime::run_blocking([folder, name = std::move(remove->name)] { pending::remove(folder, name); });
    } else if (std::holds_alternative<command::Clear>(*next)) {
      if (!usable) continue;
      (void)co_await runtime::run_blocking([folder] { storage::empty_folder(folder); });
    } else if (auto* acknowledge = std::get_if<command::Acknowledge>(&*next)) {
      (void)std::move(acknowledge->acknowledgement).send(state);
    }
  }
}

}  // namespace tavrin::client_protocol::telemetry_uploader
