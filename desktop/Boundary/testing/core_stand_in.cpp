// A stand-in for libtavrin_native.so that tests load in its place: the same
// eight exports, answering with fixed batches and recording every call as one
// line of the file named by TAVRIN_STAND_IN_LOG. Like the real core it
// queues messages for the drawing thread on a thread of its own and writes
// one wake to the launch's eventfd for the first queued message after a take.
//
// TAVRIN_STAND_IN_START=refused answers the launch with a refusal;
// TAVRIN_STAND_IN_POSTS=N queues the figure changes 1..N after the start,
// each as a message of its own, as fast as the thread can;
// TAVRIN_STAND_IN_STOP=hangs makes the stop never return.

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "native/tavrin_native.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put_head(Bytes& out, std::uint8_t major, std::uint64_t value) {
  const auto lead = static_cast<std::uint8_t>(major << 5);
  if (value < 24) {
    out.push_back(static_cast<std::uint8_t>(lead | value));
  } else if (value <= 0xFF) {
    out.insert(out.end(), {static_cast<std::uint8_t>(lead | 24), static_cast<std::uint8_t>(value)});
  } else if (value <= 0xFFFF) {
    out.insert(out.end(), {static_cast<std::uint8_t>(lead | 25), static_cast<std::uint8_t>(value >> 8),
                           static_cast<std::uint8_t>(value)});
  } else {
    out.push_back(static_cast<std::uint8_t>(lead | 26));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// Reads one head at `at`; false past the end.
bool read_head(const std::uint8_t* bytes, std::size_t length, std::size_t& at, std::uint8_t& major,
               std::uint64_t& value) {
  if (at >= length) return false;
  major = static_cast<std::uint8_t>(bytes[at] >> 5);
  const std::uint8_t low = bytes[at] & 0x1F;
  ++at;
  if (low < 24) {
    value = low;
    return true;
  }
  const std::size_t size = low == 24 ? 1 : low == 25 ? 2 : low == 26 ? 4 : low == 27 ? 8 : 0;
  if (size == 0 || at + size > length) return false;
  value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[at + i];
  at += size;
  return true;
}

struct StandIn {
  std::mutex mutex;
  int wake_fd = -1;
  std::atomic<bool> posted{false};
  std::vector<Bytes> queued;
  std::thread poster;
};

StandIn& stand_in() {
  static auto* state = new StandIn();
  return *state;
}

void record(const std::string& line) {
  const char* path = std::getenv("TAVRIN_STAND_IN_LOG");
  if (path == nullptr) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string whole = line + "\n";
  (void)!::write(fd, whole.data(), whole.size());
  ::close(fd);
}

void queue_message(Bytes message) {
  StandIn& s = stand_in();
  {
    std::lock_guard lock(s.mutex);
    s.queued.push_back(std::move(message));
  }
  if (s.posted.exchange(true)) return;
  const std::uint64_t one = 1;
  if (::write(s.wake_fd, &one, sizeof one) != sizeof one) s.posted.store(false);
}

TavrinSlice* hand_out(TavrinSlice* out, Bytes batch) {
  // The batch of the calling thread's last call, kept until its next.
  thread_local Bytes answer;
  answer = std::move(batch);
  out->ptr = answer.data();
  out->len = answer.size();
  return out;
}

// [3, 1, [answer, []]] with the answer's bytes already written.
Bytes batch_around(const Bytes& answer) {
  Bytes batch = {0x83, 0x03, 0x01, 0x82};
  batch.insert(batch.end(), answer.begin(), answer.end());
  batch.push_back(0x80);
  return batch;
}

struct Message {
  std::uint64_t kind = 0;
  std::string text;
};

Message read_message(const std::uint8_t* bytes, std::size_t length) {
  Message message;
  std::size_t at = 0;
  std::uint8_t major = 0;
  std::uint64_t value = 0;
  for (int i = 0; i < 4; ++i) {  // [3, 0, [ ...
    if (!read_head(bytes, length, at, major, value)) return message;
  }
  if (!read_head(bytes, length, at, major, message.kind)) return message;
  if (read_head(bytes, length, at, major, value) && major == 3 && at + value <= length) {
    message.text.assign(reinterpret_cast<const char*>(bytes + at), value);
  }
  return message;
}

}  // namespace

extern "C" {

TavrinSlice* tavrin_start(TavrinSlice* out, const uint8_t* launch, size_t len) {
  StandIn& s = stand_in();
  std::size_t at = 0;
  std::uint8_t major = 0;
  std::uint64_t value = 0;
  std::uint64_t fd = 0;
  std::uint64_t wake_message = 0;
  // [3, 0, [1, {0: fd, 1: message, ...}]]
  // The heads up to the record's first key, 0.
  for (int i = 0; i < 7; ++i) read_head(launch, len, at, major, value);
  read_head(launch, len, at, major, fd);
  read_head(launch, len, at, major, value);
  read_head(launch, len, at, major, wake_message);
  s.wake_fd = static_cast<int>(fd);
  record("start fd=" + std::to_string(fd) + " message=" + std::to_string(wake_message));

  const char* start = std::getenv("TAVRIN_STAND_IN_START");
  if (start != nullptr && std::strcmp(start, "refused") == 0) {
    // [1, [1, [0, [1, "no network"]]]]: the app core did not start, transport.
    Bytes refused = {0x82, 0x01, 0x82, 0x01, 0x82, 0x00, 0x82, 0x01};
    const std::string reason = "no network";
    put_head(refused, 3, reason.size());
    refused.insert(refused.end(), reason.begin(), reason.end());
    return hand_out(out, batch_around(refused));
  }
  // [1, [0, handle 7, no content size, 0 ms]]
  const Bytes started = {0x82, 0x01, 0x84, 0x00, 0x07, 0xF6, 0x00};
  if (const char* posts = std::getenv("TAVRIN_STAND_IN_POSTS")) {
    const std::uint64_t count = std::strtoull(posts, nullptr, 10);
    s.poster = std::thread([count] {
      pthread_setname_np(pthread_self(), "stand-in posts");
      for (std::uint64_t figure = 1; figure <= count; ++figure) {
        Bytes message = {0x82, 0x18, 0x1E};  // [30, figure]
        put_head(message, 0, figure);
        queue_message(std::move(message));
      }
    });
  }
  return hand_out(out, batch_around(started));
}

TavrinSlice* tavrin_send(TavrinSlice* out, uint64_t handle, const uint8_t* message, size_t len) {
  const Message read = read_message(message, len);
  if (handle == 0) {
    record("ask kind=" + std::to_string(read.kind));
    if (read.kind == 204) {  // the running version
      Bytes answer = {0x82, 0x18, 0xCC};
      const std::string version = "stand-in 1";
      put_head(answer, 3, version.size());
      answer.insert(answer.end(), version.begin(), version.end());
      return hand_out(out, batch_around(answer));
    }
    return hand_out(out, batch_around({0xF6}));
  }
  record("send kind=" + std::to_string(read.kind) + " text=" + read.text);
  if (read.kind == 13) {  // a link: [13, [1, [1, 1]]], opened
    return hand_out(out, batch_around({0x82, 0x0D, 0x82, 0x01, 0x82, 0x01, 0x01}));
  }
  return hand_out(out, batch_around({0xF6}));
}

TavrinSlice* tavrin_take(TavrinSlice* out, uint64_t) {
  StandIn& s = stand_in();
  s.posted.store(false);
  std::vector<Bytes> taken;
  {
    std::lock_guard lock(s.mutex);
    taken.swap(s.queued);
  }
  Bytes batch = {0x83, 0x03, 0x01, 0x82, 0xF6};
  put_head(batch, 4, taken.size());
  for (const Bytes& message : taken) batch.insert(batch.end(), message.begin(), message.end());
  record("take " + std::to_string(taken.size()));
  return hand_out(out, std::move(batch));
}

void tavrin_stop(uint64_t handle) {
  StandIn& s = stand_in();
  if (const char* stop = std::getenv("TAVRIN_STAND_IN_STOP"); stop != nullptr && std::strcmp(stop, "hangs") == 0) {
    record("stop hangs");
    std::mutex never;
    std::unique_lock lock(never);
    std::condition_variable().wait(lock, [] { return false; });
  }
  if (s.poster.joinable()) s.poster.join();
  record("stop " + std::to_string(handle));
}

#ifndef STAND_IN_WITHOUT_PUSH_START
void tavrin_push_start(int32_t mode) { record("push_start " + std::to_string(mode)); }
#endif

uint32_t tavrin_frame_place_wait(int32_t limit_ms) {
  record("frame_place_wait " + std::to_string(limit_ms));
  return 0;
}

void tavrin_log_wait(void) { record("log_wait"); }

void tavrin_fault_record(const uint8_t* text, size_t len) {
  std::string joined(reinterpret_cast<const char*>(text), len);
  for (char& c : joined) {
    if (c == '\n') c = '|';
  }
  record("fault_record " + joined);
}

}  // extern "C"
