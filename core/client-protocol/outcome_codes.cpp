#include "core/client-protocol/outcome_codes.h"

#include <cerrno>

#include "core/client-protocol/user_confirmation_error.h"

namespace tavrin::client_protocol {

std::string KeyStoreError::code() const {
  if (std::holds_alternative<Unavailable>(value)) return "unavailable";
  if (std::holds_alternative<Invalidated>(value)) return "invalidated";
  return "platform:" + safe_code_text(std::get<Platform>(value).detail);
}

std::string_view io_error_text(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::not_found: return "io_not_found";
    case IoErrorKind::permission_denied: return "io_permission_denied";
    case IoErrorKind::connection_refused: return "io_connection_refused";
    case IoErrorKind::connection_reset: return "io_connection_reset";
    case IoErrorKind::host_unreachable: return "io_host_unreachable";
    case IoErrorKind::network_unreachable: return "io_network_unreachable";
    case IoErrorKind::connection_aborted: return "io_connection_aborted";
    case IoErrorKind::not_connected: return "io_not_connected";
    case IoErrorKind::addr_in_use: return "io_addr_in_use";
    case IoErrorKind::addr_not_available: return "io_addr_not_available";
    case IoErrorKind::network_down: return "io_network_down";
    case IoErrorKind::broken_pipe: return "io_broken_pipe";
    case IoErrorKind::already_exists: return "io_already_exists";
    case IoErrorKind::would_block: return "io_would_block";
    case IoErrorKind::not_a_directory: return "io_not_a_directory";
    case IoErrorKind::is_a_directory: return "io_is_a_directory";
    case IoErrorKind::directory_not_empty: return "io_directory_not_empty";
    case IoErrorKind::read_only_filesystem: return "io_read_only_filesystem";
    case IoErrorKind::stale_network_file_handle: return "io_stale_network_file_handle";
    case IoErrorKind::invalid_input: return "io_invalid_input";
    case IoErrorKind::invalid_data: return "io_invalid_data";
    case IoErrorKind::timed_out: return "io_timed_out";
    case IoErrorKind::write_zero: return "io_write_zero";
    case IoErrorKind::storage_full: return "io_storage_full";
    case IoErrorKind::not_seekable: return "io_not_seekable";
    case IoErrorKind::quota_exceeded: return "io_quota_exceeded";
    case IoErrorKind::file_too_large: return "io_file_too_large";
    case IoErrorKind::resource_busy: return "io_resource_busy";
    case IoErrorKind::executable_file_busy: return "io_executable_file_busy";
    case IoErrorKind::deadlock: return "io_deadlock";
    case IoErrorKind::crosses_devices: return "io_crosses_devices";
    case IoErrorKind::too_many_links: return "io_too_many_links";
    case IoErrorKind::invalid_filename: return "io_invalid_filename";
    case IoErrorKind::argument_list_too_long: return "io_argument_list_too_long";
    case IoErrorKind::interrupted: return "io_interrupted";
    case IoErrorKind::unsupported: return "io_unsupported";
    case IoErrorKind::unexpected_eof: return "io_unexpected_eof";
    case IoErrorKind::out_of_memory: return "io_out_of_memory";
    case IoErrorKind::other: return "io_other";
    case IoErrorKind::uncategorized: break;
  }
  return "io_uncategorized";
}

IoErrorKind io_error_kind(int error_number) {
  switch (error_number) {
    case ENOENT: return IoErrorKind::not_found;
    case EPERM:
    case EACCES: return IoErrorKind::permission_denied;
    case ECONNREFUSED: return IoErrorKind::connection_refused;
    case ECONNRESET: return IoErrorKind::connection_reset;
    case EHOSTUNREACH: return IoErrorKind::host_unreachable;
    case ENETUNREACH: return IoErrorKind::network_unreachable;
    case ECONNABORTED: return IoErrorKind::connection_aborted;
    case ENOTCONN: return IoErrorKind::not_connected;
    case EADDRINUSE: return IoErrorKind::addr_in_use;
    case EADDRNOTAVAIL: return IoErrorKind::addr_not_available;
    case ENETDOWN: return IoErrorKind::network_down;
    case EPIPE: return IoErrorKind::broken_pipe;
    case EEXIST: return IoErrorKind::already_exists;
    case EAGAIN: return IoErrorKind::would_block;
    case ENOTDIR: return IoErrorKind::not_a_directory;
    case EISDIR: return IoErrorKind::is_a_directory;
    case ENOTEMPTY: return IoErrorKind::directory_not_empty;
    case EROFS: return IoErrorKind::read_only_filesystem;
    case ESTALE: return IoErrorKind::stale_network_file_handle;
    case EINVAL: return IoErrorKind::invalid_input;
    case ETIMEDOUT: return IoErrorKind::timed_out;
    case ENOSPC: return IoErrorKind::storage_full;
    case ESPIPE: return IoErrorKind::not_seekable;
    case EDQUOT: return IoErrorKind::quota_exceeded;
    case EFBIG: return IoErrorKind::file_too_large;
    case EBUSY: return IoErrorKind::resource_busy;
    case ETXTBSY: return IoErrorKind::executable_file_busy;
    case EDEADLK: return IoErrorKind::deadlock;
    case EXDEV: return IoErrorKind::crosses_devices;
    case EMLINK: return IoErrorKind::too_many_links;
    case ENAMETOOLONG: return IoErrorKind::invalid_filename;
    case E2BIG: return IoErrorKind::argument_list_too_long;
    case EINTR: return IoErrorKind::interrupted;
    case ENOSYS:
    case EOPNOTSUPP: return IoErrorKind::unsupported;
    case ENOMEM: return IoErrorKind::out_of_memory;
    default: return IoErrorKind::uncategorized;
  }
}

std::string FilesOutcome::text() const {
  if (std::holds_alternative<Written>(value)) return "written";
  if (std::holds_alternative<Left>(value)) return "left";
  return "unopened:" + std::string(io_error_text(std::get<Unopened>(value).kind));
}

}  // namespace tavrin::client_protocol
