// The library's exports: one-line trampolines into the boundary.

#include "native/tavrin_native.h"

#include "native/boundary/boundary.h"

extern "C" {

TavrinSlice* tavrin_start(TavrinSlice* out, const uint8_t* launch, size_t len) {
  return tavrin::boundary::start(out, launch, len);
}
TavrinSlice* tavrin_send(TavrinSlice* out, uint64_t handle, const uint8_t* message, size_t len) {
  return tavrin::boundary::send(out, handle, message, len);
}
TavrinSlice* tavrin_take(TavrinSlice* out, uint64_t handle) { return tavrin::boundary::take(out, handle); }
void tavrin_stop(uint64_t handle) { tavrin::boundary::stop(handle); }
void tavrin_push_start(int32_t mode) { tavrin::boundary::push_start(mode); }
uint32_t tavrin_frame_place_wait(int32_t limit_ms) { return tavrin::boundary::frame_place_wait(limit_ms); }
void tavrin_log_wait(void) { tavrin::boundary::log_wait(); }
void tavrin_fault_record(const uint8_t* text, size_t len) { tavrin::boundary::fault_record(text, len); }

}  // extern "C"
