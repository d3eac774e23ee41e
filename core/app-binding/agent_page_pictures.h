#pragma once

// Agent-page picture stands. The desktop application stands the pictures of an
// agent page while the page is on screen; the picture store keeps the stands,
// under its own lock, in a table from page address to the page's stands, and
// tells the account's picture loader which pages are stood. A stand's watch
// says whether the page's pictures can be read (2), are pending (1, with the
// source's pending handle) or are absent (0); whoever holds the stand waits on
// the watch and then asks the stand's source for each picture's file.
//
// A closed stand (refused address, store gone or detached) has an absent value
// and a closed watch, and lets nothing go when dropped. Dropping the last
// reference of a live stand lets it go on whichever thread drops it.
//
// Any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app-binding/picture_sources.h"

namespace tavrin::app_binding {

class PictureStore;

// A watch cell shared by one stand and the store. The store sends values and
// closes it; the stand's holder reads it and asks to be woken on a change.
class StandWatch {
 public:
  static constexpr std::uint8_t kAbsent = 0;
  static constexpr std::uint8_t kPending = 1;
  static constexpr std::uint8_t kAvailable = 2;

  struct Reading {
    std::uint8_t value = kAbsent;
    std::shared_ptr<const void> pending;  // the source's handle while pending
    bool closed = false;
    std::uint64_t version = 0;  // raised by every send and by the close
  };

  [[nodiscard]] static std::shared_ptr<StandWatch> make(const AgentPageState& state);
  [[nodiscard]] static std::shared_ptr<StandWatch> make_closed();

  [[nodiscard]] Reading read() const;
  // Calls `wake` once, when the version differs from `seen_version` or the
  // watch is closed: at once when that is already so, else on the next send
  // or close (on the thread that sends or closes).
  void when_changed(std::uint64_t seen_version, std::function<void()> wake);

  // The store's side.
  void send(const AgentPageState& state);
  void close();

 private:
  std::vector<std::function<void()>> take_waiters_locked();

  mutable std::mutex mutex_;
  std::uint8_t value_ = kAbsent;
  std::shared_ptr<const void> pending_;
  bool closed_ = false;
  std::uint64_t version_ = 0;
  std::vector<std::function<void()>> waiters_;
};

class AgentPageStand {
 public:
  // A closed stand.
  AgentPageStand();
  AgentPageStand(std::string key, std::weak_ptr<PictureStore> store,
                 std::shared_ptr<AgentPagePictureSource> source, std::uint64_t generation,
                 std::uint64_t number, std::shared_ptr<StandWatch> watch);
  ~AgentPageStand();
  AgentPageStand(const AgentPageStand&) = delete;
  AgentPageStand& operator=(const AgentPageStand&) = delete;

  [[nodiscard]] bool is_closed() const { return closed_; }
  [[nodiscard]] const std::string& key() const { return key_; }
  [[nodiscard]] std::uint64_t number() const { return number_; }
  [[nodiscard]] const std::shared_ptr<StandWatch>& watch() const { return watch_; }
  // The file of one picture of the page; none for a closed stand.
  [[nodiscard]] std::optional<FilePicture> picture_file(const std::string& name) const;

 private:
  bool closed_ = true;
  std::string key_;
  std::weak_ptr<PictureStore> store_;
  std::shared_ptr<AgentPagePictureSource> source_;
  std::uint64_t generation_ = 0;
  std::uint64_t number_ = 0;
  std::shared_ptr<StandWatch> watch_;
};

}  // namespace tavrin::app_binding
