#pragma once

// The eight entry points of libtavrin_native.so, with C linkage. The desktop
// program resolves them by name at run time; nothing else is exported.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A batch handed back by the core: valid until the caller's next boundary call.
typedef struct TavrinSlice {
  const uint8_t* ptr;
  size_t len;
} TavrinSlice;

#define TAVRIN_EXPORT __attribute__((visibility("default")))

TAVRIN_EXPORT TavrinSlice* tavrin_start(TavrinSlice* out, const uint8_t* launch, size_t len);
TAVRIN_EXPORT TavrinSlice* tavrin_send(TavrinSlice* out, uint64_t handle, const uint8_t* message,
                                       size_t len);
TAVRIN_EXPORT TavrinSlice* tavrin_take(TavrinSlice* out, uint64_t handle);
TAVRIN_EXPORT void tavrin_stop(uint64_t handle);
TAVRIN_EXPORT void tavrin_push_start(int32_t mode);
TAVRIN_EXPORT uint32_t tavrin_frame_place_wait(int32_t limit_ms);
TAVRIN_EXPORT void tavrin_log_wait(void);
TAVRIN_EXPORT void tavrin_fault_record(const uint8_t* text, size_t len);

#ifdef __cplusplus
}
#endif
