#include "core/client-protocol/keyed_values.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <set>
#include <utility>

#include "core/base/diagnostic_log.h"
#include "core/base/json_text.h"
#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/store_files.h"
#include "core/client-protocol/store_jobs.h"
#include "core/runtime/async_mutex.h"
#include "core/runtime/block_on.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol::storage {

struct KeyedValues::State {
  std::mutex values_mutex;
  json::JsonObject values;
  runtime::AsyncMutex file_lock;
  // Guarded by the file lock.
  std::optional<std::filesystem::path> path;
  // The bound file holds content that did not read as an object; it is moved
  // aside before the first write replaces it. Guarded by the file lock.
  bool move_aside_first = false;
  std::atomic<bool> bound{false};
};

namespace {

constexpr std::string_view kLogTarget = "native";

// The file name only: paths name the account folder.
std::string file_word(const std::filesystem::path& path) { return path.filename().string(); }

enum class ReadOutcome { content, missing, failed };

struct ReadResult {
  ReadOutcome outcome = ReadOutcome::failed;
  std::string content;
  int error = 0;
};

ReadResult read_store_file(const std::filesystem::path& path) {
  auto read = read_whole_file(path);
  if (read) return ReadResult{ReadOutcome::content, std::move(*read), 0};
  if (read.error().not_found()) return ReadResult{ReadOutcome::missing, {}, ENOENT};
  return ReadResult{ReadOutcome::failed, {}, read.error().number};
}

// Renames the unreadable file to a name unique to this writer. True when the
// way is clear for the write (moved, or the file is gone).
bool move_aside(const std::filesystem::path& path) {
  auto aside = path;
  aside += ".unreadable." + [] {
    OsRandomSource random;
    return random_hex(random, 8);
  }();
  if (::rename(path.c_str(), aside.c_str()) == 0) {
    diagnostic_log::log(kLogTarget, "keyed_values moved_aside name=" + file_word(path) + " as=" + file_word(aside));
    return true;
  }
  if (errno == ENOENT) return true;
  diagnostic_log::log(kLogTarget, "keyed_values move_aside_failed name=" + file_word(path) +
                                      " platform_code=" + std::to_string(errno));
  return false;
}

}  // namespace

std::string render_keyed_values(const json::JsonObject& values) {
  return json::to_text(json::JsonValue::from_object(values));
}

KeyedValues::KeyedValues() : state_(std::make_shared<State>()) {}

runtime::Async<KeyedValues> KeyedValues::open(std::optional<std::filesystem::path> path) {
  auto state = std::make_shared<State>();
  if (!path) co_return KeyedValues(std::move(state));
  auto read_job = [p = *path] { return read_store_file(p); };
  auto read = co_await runtime::run_blocking(std::move(read_job));
  if (!read || read->outcome == ReadOutcome::failed) {
    // Not read for a reason other than absence: settings that exist may be
    // there, so this run must never write over them.
    const std::string code = read ? std::to_string(read->error) : std::string("cancelled");
    diagnostic_log::log(kLogTarget, "keyed_values read_failed name=" + file_word(*path) + " platform_code=" + code +
                                        " store=unbound");
    co_return KeyedValues(std::move(state));
  }
  if (read->outcome == ReadOutcome::content) {
    auto parsed = json::parse(read->content);
    if (parsed && parsed->is_object()) {
      state->values = *parsed->as_object();
    } else {
      state->move_aside_first = true;
      diagnostic_log::log(kLogTarget, "keyed_values unparsable name=" + file_word(*path) + " store=empty");
    }
  }
  state->path = std::move(path);
  state->bound = true;
  co_return KeyedValues(std::move(state));
}

std::optional<json::JsonValue> KeyedValues::get(std::string_view key) const {
  std::lock_guard lock(state_->values_mutex);
  const json::JsonValue* value = state_->values.get(key);
  if (value == nullptr) return std::nullopt;
  return *value;
}

KeyedValues::Locked KeyedValues::lock() const {
  return Locked(std::unique_lock(state_->values_mutex), &state_->values);
}

runtime::Async<void> KeyedValues::set(std::string key, std::optional<json::JsonValue> value) const {
  {
    std::lock_guard lock(state_->values_mutex);
    if (value) {
      state_->values.insert(std::move(key), std::move(*value));
    } else {
      (void)state_->values.remove(key);
    }
  }
  return save_state(state_);
}

runtime::Async<void> KeyedValues::set_member(std::string key, std::string text, bool present) const {
  {
    std::lock_guard lock(state_->values_mutex);
    std::set<std::string> members;
    if (const json::JsonValue* current = state_->values.get(key)) {
      if (const json::JsonArray* items = current->as_array()) {
        for (const auto& item : *items) {
          if (auto member = item.as_str()) members.emplace(*member);
        }
      }
    }
    if (present) {
      members.insert(std::move(text));
    } else {
      members.erase(text);
    }
    json::JsonArray list;
    list.reserve(members.size());
    for (const auto& member : members) list.push_back(json::JsonValue::from_str(member));
    state_->values.insert(std::move(key), json::JsonValue::from_vec(std::move(list)));
  }
  return save_state(state_);
}

runtime::Async<void> KeyedValues::save() const { return save_state(state_); }

runtime::Async<void> KeyedValues::save_state(std::shared_ptr<State> state) {
  auto file_guard = co_await state->file_lock.lock();
  if (!state->path) co_return;
  const std::filesystem::path path = *state->path;
  json::JsonObject copy;
  {
    std::lock_guard lock(state->values_mutex);
    copy = state->values;
  }
  std::string text = render_keyed_values(copy);
  const bool aside_first = state->move_aside_first;
  auto write_job = [path, aside_first, text = std::move(text)]() mutable -> bool {
    if (aside_first && !move_aside(path)) return false;
    (void)keyed_values_write_job(path, std::move(text));
    return true;
  };
  auto written = co_await runtime::run_blocking(std::move(write_job));
  // Once moved aside, the unreadable content is safe; later saves write over
  // the new file as usual.
  if (written && *written) state->move_aside_first = false;
}

runtime::Async<std::optional<std::filesystem::path>> KeyedValues::unbind() const { return unbind_state(state_); }

runtime::Async<std::optional<std::filesystem::path>> KeyedValues::unbind_state(std::shared_ptr<State> state) {
  auto file_guard = co_await state->file_lock.lock();
  {
    std::lock_guard lock(state->values_mutex);
    state->values = json::JsonObject();
  }
  std::optional<std::filesystem::path> path = std::exchange(state->path, std::nullopt);
  state->bound = false;
  co_return path;
}

bool KeyedValues::is_bound() const { return state_->bound.load(); }

Expected<std::optional<std::string>> KeyedValuesTextStore::get(std::string_view key) {
  auto value = values_.get(key);
  if (!value) return std::optional<std::string>();
  return std::optional<std::string>(json::to_text(*value));
}

Expected<void> KeyedValuesTextStore::set(std::string_view key, std::string value) {
  auto parsed = json::parse(value);
  if (!parsed) return fail("invalid_value", "the value of " + std::string(key) + " is not JSON text");
  if (!runtime::block_on(runtime_, values_.set(std::string(key), std::move(*parsed)))) {
    return fail("cancelled", "the save of " + std::string(key) + " was dropped");
  }
  return {};
}

}  // namespace tavrin::client_protocol::storage
