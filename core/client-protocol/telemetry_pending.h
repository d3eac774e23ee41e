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

#include "core/client-protocol/store_files.h"
#include "core/runtime/async.h"
#include "core/runtime/channel.h"
#include "core/runtime/oneshot.h"

namespace tavrin::client_protocol::storage::telemetry_pending {

inline constexpr const char* kFolderName = "telemetry-pending";

struct PendingFile {
  std::filesystem::path path;
  std::string name;
  friend bool operator==(const PendingFile&, const PendingFile&) = default;
};

// Creates the folder with its missing parents; on success tells `observer`
// (when given) the folder's path.
[[nodiscard]] IoResult<void> prepare(const std::filesystem::path& folder,
                                     const std::function<void(std::string)>& observer);
// The pending files, oldest write first, then by name, then by path. Every
// entry that is a folder, a link, or a file whose name is not valid UTF-8 or
// does not end in ".json" is deleted (failures ignored, so sub-folders stay)
// and not listed. An unreadable folder lists nothing.
[[nodiscard]] std::vector<PendingFile> list(const std::filesystem::path& folder);
// Writes the file atomically; false on failure (nothing is left behind).
bool write(const std::filesystem::path& folder, const std::string& name, const std::vector<std::uint8_t>& bytes);
// Deletes the file; failures are dropped.
void remove(const std::filesystem::path& folder, const std::string& name);
// Deletes every entry of the folder, never following a link; failures are
// dropped.
void clear(const std::filesystem::path& folder);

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
  // The pending files found at start, in their order.
  virtual void take_pending(std::vector<storage::telemetry_pending::PendingFile> files) = 0;
  // Cuts a batch now; may queue Write commands on the uploader's channel.
  virtual void flush_step() = 0;
};

// The task body: runs until every sender of `commands` is gone.
[[nodiscard]] runtime::Async<void> run(std::filesystem::path client_folder,
                                       std::function<void(std::string)> observer,
                                       runtime::UnboundedReceiver<UploaderCommand> commands,
                                       std::shared_ptr<UploaderLogic> logic);

}  // namespace tavrin::client_protocol::telemetry_uploader
