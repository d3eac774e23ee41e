// The library's exports. Each is a one-line trampoline into the core.
//
// TODO: the boundary (start, send, take, stop and the waits) is not built yet;
// until it is, every export reports that and ends the process, so no caller
// mistakes the library for a working core.

#include "native/tavrin_native.h"

#include <unistd.h>

#include <cstdio>

namespace {

[[noreturn]] void not_built(const char* export_name) {
  std::fprintf(stderr, "tavrin fault %s is not available in this build\n", export_name);
  std::fflush(stderr);
  _exit(7);
}

}  // namespace

extern "C" {

TavrinSlice* tavrin_start(TavrinSlice*, const uint8_t*, size_t) { not_built("tavrin_start"); }
TavrinSlice* tavrin_send(TavrinSlice*, uint64_t, const uint8_t*, size_t) {
  not_built("tavrin_send");
}
TavrinSlice* tavrin_take(TavrinSlice*, uint64_t) { not_built("tavrin_take"); }
void tavrin_stop(uint64_t) { not_built("tavrin_stop"); }
void tavrin_push_start(int32_t) { not_built("tavrin_push_start"); }
uint32_t tavrin_frame_place_wait(int32_t) { not_built("tavrin_frame_place_wait"); }
void tavrin_log_wait(void) { not_built("tavrin_log_wait"); }
void tavrin_fault_record(const uint8_t*, size_t) { not_built("tavrin_fault_record"); }

}  // extern "C"
