// Arbitrary bytes as a last-run-end record: a record, a cut record or
// nothing, never a crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "native/host/last_run_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto record = tavrin::native_host::last_run_end::parse(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (record) (void)record->details.size();
  return 0;
}
