#pragma once

// The core's boundary: the work behind the eight exports of
// libtavrin_native.so. The session calls (start, send to the core, take,
// stop) run on the thread that started the core, one at a time, never from
// inside another call; a breach is a boundary fault: the text goes to the log
// under "fault", a last-run-end crash record with the road "boundary" is
// written, and the process ends with exit code 7. Pure questions, push start,
// frame place wait, log wait and fault record run on any thread.
//
// A session call's batch lives until the next session call; a pure
// question's batch until the same thread's next pure question.

#include <cstddef>
#include <cstdint>
#include <string>

#include "native/tavrin_native.h"

namespace tavrin::boundary {

TavrinSlice* start(TavrinSlice* out, const std::uint8_t* launch, std::size_t len);
TavrinSlice* send(TavrinSlice* out, std::uint64_t handle, const std::uint8_t* message, std::size_t len);
TavrinSlice* take(TavrinSlice* out, std::uint64_t handle);
void stop(std::uint64_t handle);
void push_start(std::int32_t mode);
std::uint32_t frame_place_wait(std::int32_t limit_ms);
void log_wait();
void fault_record(const std::uint8_t* text, std::size_t len);

// Ends the process on a boundary fault: logs `text` under "fault", writes the
// crash record with the road "boundary", then exits with code 7.
[[noreturn]] void raise_fault(const std::string& text);

}  // namespace tavrin::boundary
