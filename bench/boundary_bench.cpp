// A pure question's round trip through the core boundary: the running
// version (kind 204) asked with the null handle from two threads at once,
// through `tavrin_send` of libtavrin_native.so loaded with dlopen as the
// desktop loads it, against the same decode, answer and batch encoding done
// in-process through the drawing wire. After the runs it prints the time
// ratio (library / in-process): the cost of the export, the thread-local
// batch and the dynamic call.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "core/app-binding/drawing_wire/answers.h"
#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/drawing_wire/to_core.h"
#include "native/tavrin_native.h"

namespace {

namespace dw = tavrin::drawing_wire;

// [3, 0, [204]]: the running version question.
const std::vector<std::uint8_t> kRunningVersion = {0x83, 0x03, 0x00, 0x81, 0x18, 0xCC};

decltype(&tavrin_send) library_send() {
  static decltype(&tavrin_send) send = [] {
    void* library = dlopen(TAVRIN_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "dlopen: %s\n", dlerror());
      std::exit(1);
    }
    void* symbol = dlsym(library, "tavrin_send");
    if (symbol == nullptr) {
      std::fprintf(stderr, "dlsym tavrin_send: %s\n", dlerror());
      std::exit(1);
    }
    return reinterpret_cast<decltype(&tavrin_send)>(symbol);
  }();
  return send;
}

// The boundary's work for a pure question, done in-process: decode, answer,
// encode into the thread's batch buffer.
std::span<const std::uint8_t> answer_in_process(std::span<const std::uint8_t> message) {
  thread_local std::vector<std::uint8_t> batch;
  auto decoded = dw::decode_message(message);
  if (!decoded || !dw::is_pure_question(decoded->kind()) || decoded->get_if<dw::RunningVersion>() == nullptr) {
    std::abort();
  }
  std::vector<std::uint8_t> encoded = dw::encode_batch(
      dw::Batch{dw::ToCoreAnswer(204, dw::OptionalTextAnswer{std::string(dw::kRunningVersion)}), {}});
  batch.swap(encoded);
  return batch;
}

void BM_running_version_library(benchmark::State& state) {
  const auto send = library_send();
  TavrinSlice slice{};
  for (auto _ : state) {
    send(&slice, 0, kRunningVersion.data(), kRunningVersion.size());
    benchmark::DoNotOptimize(slice.ptr);
    benchmark::DoNotOptimize(slice.len);
  }
}

void BM_running_version_in_process(benchmark::State& state) {
  for (auto _ : state) {
    std::span<const std::uint8_t> answer = answer_in_process(kRunningVersion);
    benchmark::DoNotOptimize(answer.data());
    benchmark::DoNotOptimize(answer.size());
  }
}

BENCHMARK(BM_running_version_library)->Threads(2)->UseRealTime();
BENCHMARK(BM_running_version_in_process)->Threads(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Both roads must give the same answer bytes before they are timed.
  TavrinSlice slice{};
  library_send()(&slice, 0, kRunningVersion.data(), kRunningVersion.size());
  const std::span<const std::uint8_t> expected = answer_in_process(kRunningVersion);
  if (!std::equal(slice.ptr, slice.ptr + slice.len, expected.begin(), expected.end())) {
    std::fprintf(stderr, "the library's answer differs from the in-process answer\n");
    return 1;
  }
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& times) {
    const auto library = times.time_of("BM_running_version_library");
    const auto in_process = times.time_of("BM_running_version_in_process");
    if (!library || !in_process || *in_process <= 0) return;
    std::printf("running version, 2 threads: library time / in-process time = %.2f\n",
                *library / *in_process);
  });
}
