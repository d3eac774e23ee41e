#pragma once

// `KeyedValues`: the client's small persistent store of named settings and
// records, an insertion-ordered map from text keys to JSON values kept in
// memory and mirrored whole to one compact JSON file (the device values, an
// account's values and records are such stores).
//
// Opening reads the file once:
// - a missing file starts an empty store bound to the path (the first save
//   creates it);
// - content that is not a JSON object starts an empty bound store, and before
//   the first save replaces the file, the unreadable file is moved aside
//   under a name unique to the writer ("<name>.unreadable.<hex>"), so nothing
//   the user had is destroyed;
// - any other read failure (no access, an I/O error, a folder or a link loop
//   in place of the file, a read cut off by the runtime's end) keeps the store
//   unbound for the run with one log line: it works in memory and a later
//   save never overwrites settings it could not read.
//
// Every save writes the whole map through `write_atomically` (a temporary
// file unique to the writer, flushed, renamed over the file). Saves of one
// store run one at a time in the order they asked, each writing the map as it
// is when its turn comes, so the last save writes the newest state. Write
// failures are dropped: the values stay in memory and the next save tries
// again.
//
// Locks: the file lock (asynchronous, first come first served) before the
// values lock (plain, held only for one map operation or a copy, never across
// a wait). Copies of a `KeyedValues` share one store; any thread of the
// core's runtime may use it (`open`, `save`, `set` and `unbind` need one).

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/client-protocol/store_jobs.h"
#include "core/runtime/async.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol::storage {

class KeyedValues {
 public:
  // The map under its lock, for a caller that reads or changes several
  // values in one step (then awaits `save` once).
  class Locked {
   public:
    [[nodiscard]] json::JsonObject& values() { return *values_; }
    [[nodiscard]] const json::JsonObject& values() const { return *values_; }

   private:
    friend class KeyedValues;
    Locked(std::unique_lock<std::mutex> lock, json::JsonObject* values)
        : lock_(std::move(lock)), values_(values) {}
    std::unique_lock<std::mutex> lock_;
    json::JsonObject* values_;
  };

  // An empty store kept only in memory.
  KeyedValues();

  [[nodiscard]] static runtime::Async<KeyedValues> open(std::optional<std::filesystem::path> path);

  // A copy of the value under the key, or nothing.
  [[nodiscard]] std::optional<json::JsonValue> get(std::string_view key) const;

  // Inserts the value (a present key keeps its place, a new one goes last) or,
  // without a value, removes the key (the others keep their order), at once;
  // the work returned saves.
  [[nodiscard]] runtime::Async<void> set(std::string key, std::optional<json::JsonValue> value) const;

  // For a key holding a list of texts: adds or removes the text, stores the
  // set as a JSON array of texts in ascending byte order without duplicates
  // (an absent key or a value that is not a list counts as empty; members
  // that are not texts are dropped), at once; the work returned saves.
  [[nodiscard]] runtime::Async<void> set_member(std::string key, std::string text, bool present) const;

  [[nodiscard]] Locked lock() const;

  // Writes the whole map to the bound file; nothing when unbound.
  [[nodiscard]] runtime::Async<void> save() const;

  // Empties the map and takes the path out (after any save in progress); the
  // file stays on disk. Later saves write nothing.
  [[nodiscard]] runtime::Async<std::optional<std::filesystem::path>> unbind() const;

  // Whether a file is bound now (tests and diagnostics).
  [[nodiscard]] bool is_bound() const;

  struct State;

 private:
  explicit KeyedValues(std::shared_ptr<State> state) : state_(std::move(state)) {}
  static runtime::Async<void> save_state(std::shared_ptr<State> state);
  static runtime::Async<std::optional<std::filesystem::path>> unbind_state(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// The keyed values as a store of value texts for blocking jobs (the device
// identity job): `get` gives a value as compact JSON text; `set` stores the
// parsed text and returns after the save. Blocks: use it only on a
// blocking-pool thread (or another thread that is not a runtime worker).
class KeyedValuesTextStore final : public KeyedValueStore {
 public:
  KeyedValuesTextStore(KeyedValues values, runtime::RuntimeHandle runtime)
      : values_(std::move(values)), runtime_(std::move(runtime)) {}
  [[nodiscard]] Expected<std::optional<std::string>> get(std::string_view key) override;
  // Fails with "invalid_value" for a text that is not JSON and "cancelled"
  // when the runtime dropped the save.
  [[nodiscard]] Expected<void> set(std::string_view key, std::string value) override;

 private:
  KeyedValues values_;
  runtime::RuntimeHandle runtime_;
};

// The compact JSON text of a map, as the file holds it.
[[nodiscard]] std::string render_keyed_values(const json::JsonObject& values);

}  // namespace tavrin::client_protocol::storage
