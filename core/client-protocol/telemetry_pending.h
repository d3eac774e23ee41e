#pragma once

// The pending-telemetry folder ("telemetry-pending" of the client folder) and
// the task that owns it. Every batch the uploader cut but the backend has not
// yet accepted lies there as one ".json" file, so batches survive a crash, a
// sleep or a lost connection. The task prepares and lists the folder at
// start, hands the list to the uploader's logic, then carries out the
// uploader's commands one at a time: flushes (with an optional
// acknowledgement answered only after every write the flush queued), writes,
// removes and clears.
//
// The file steps block: the task runs each on the blocking pool. Only this
// task touches the folder.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/client-protocol/store_jobs.h"
#include "core/runtime/async.h"
#include "core/runtime/channel.h"
#include "core/runtime/oneshot.h"

namespace tavrin::client_protocol::storage::telemetry_pending {

inline constexpr const char* kFolderName = "telemetry-pending";

// The folder's file steps are the store jobs': `create_folder_and_report`,
// `list_pending_reports`, `write_file` and `empty_folder`; a removal drops
// its failure.
void remove(const std::filesystem::path& folder, const std::string& name);

}  // namespace tavrin::client_protocol::storage::telemetry_pending

namespace tavrin::client_protocol::telemetry_uploader {

// The acknowledgement byte: 255 when the folder is usable, else the kind of
// the failure that made it unusable.
inline constexpr std::uint8_t kFolderUsable = 255;

namespace command {
struct Flush {
  std::optional<runtime::OneshotSender<std::uint8_t>> acknowledgement;
};
struct Write {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
struct Remove {
  std::string name;
};
struct Clear {};
struct Acknowledge {
  runtime::OneshotSender<std::uint8_t> acknowledgement;
};
}  // namespace command
using UploaderCommand =
    std::variant<command::Flush, command::Write, command::Remove, command::Clear, command::Acknowledge>;

// The uploader's batching and upload logic as the task calls it.
class UploaderLogic {
 public:
  virtual ~UploaderLogic() = default;
  // The pending reports found at start, oldest first.
  virtual void take_pending(std::vector<storage::PendingReport> reports) = 0;
  // Cuts a batch now; may queue Write commands on the uploader's channel.
  virtual void flush_step() = 0;
};

// The task body: runs until every sender of `commands` is gone.
[[nodiscard]] runtime::Async<void> run(std::filesystem::path client_folder,
                                       std::function<void(std::string)> observer,
                                       runtime::UnboundedReceiver<UploaderCommand> commands,
                                       std::shared_ptr<UploaderLogic> logic);

}  // namespace tavrin::client_protocol::telemetry_uploader
