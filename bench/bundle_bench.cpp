// The UI bundle against Boost.JSON reading the same bytes:
// - the built-in public seed compiled cold (bundle text read, chunk digests
//   checked, chunks read and merged, every screen expanded), with the peak
//   of heap bytes it holds, against Boost.JSON parsing every line of it;
// - the store's load at start (a stored public tier: manifest and chunk
//   files read, every digest checked), against reading the same files and
//   parsing them with Boost.JSON.
// After the runs it prints each time ratio (ours / peer).

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json/src.hpp>

#include "bench/ratio_reporter.h"
#include "core/interpreter/src/bundle/store/bundle_store.h"
#include "core/interpreter/src/bundle/store/public_seed.h"
#include "core/interpreter/src/compile/loaded_definition.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

}  // namespace

// Heap accounting for the peak-memory figure: every allocation carries its
// size in front of it.
void* operator new(std::size_t size) {
  auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (!block) throw std::bad_alloc();
  *block = size;
  const std::size_t live = g_live.fetch_add(size) + size;
  std::size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}
void operator delete(void* pointer) noexcept {
  if (!pointer) return;
  auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
  g_live.fetch_sub(*block);
  std::free(block);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace {

using namespace tavrin::interpreter;
namespace fs = std::filesystem;

const std::shared_ptr<const vocabulary::VocabularyDocument>& desktop_vocabulary() {
  static const auto document = vocabulary::parse_document(vocabulary::desktop_vocabulary_text()).value();
  return document;
}

void seed_compile_tavrin(benchmark::State& state) {
  const auto& vocabulary = desktop_vocabulary();
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t before = g_live.load();
    g_peak.store(before);
    auto seed = bundle::read_public_seed_text(bundle::public_seed_text());
    auto compiled = compile::compile_chunk_set({seed->manifest, seed->chunks}, {}, vocabulary, {});
    benchmark::DoNotOptimize(compiled);
    if (!compiled) state.SkipWithError(compiled.error().c_str());
    peak = g_peak.load() - before;
  }
  state.counters["peak_heap_kib"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(seed_compile_tavrin)->Unit(benchmark::kMicrosecond);

void seed_compile_boost(benchmark::State& state) {
  const std::string_view text = bundle::public_seed_text();
  for (auto _ : state) {
    std::string_view rest = text;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      auto value = boost::json::parse(rest.substr(0, end));
      benchmark::DoNotOptimize(value);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
}
BENCHMARK(seed_compile_boost)->Unit(benchmark::kMicrosecond);

struct StoredTier {
  fs::path base = fs::temp_directory_path() / ("tavrin-bench-store-" + std::to_string(::getpid()));
  bundle::BundleStore store{base, *bundle::read_public_seed_text(bundle::public_seed_text()), {"v", "b"}, std::nullopt,
                            nullptr};
  StoredTier() { (void)store.store_bundle(store.public_seed(), std::nullopt); }
  ~StoredTier() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
};

StoredTier& stored_tier() {
  static StoredTier tier;
  return tier;
}

void store_load_tavrin(benchmark::State& state) {
  auto& tier = stored_tier();
  for (auto _ : state) {
    auto reply = tier.store.apply({1, bundle::StartCommand{}});
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(store_load_tavrin)->Unit(benchmark::kMicrosecond);

void store_load_boost(benchmark::State& state) {
  auto& tier = stored_tier();
  const fs::path folder = tier.base / "ui-definitions";
  for (auto _ : state) {
    std::ifstream manifest_in(folder / "public.json", std::ios::binary);
    std::stringstream manifest_text;
    manifest_text << manifest_in.rdbuf();
    auto manifest = boost::json::parse(manifest_text.str());
    for (const auto& entry : manifest.at("chunks").as_array()) {
      std::ifstream in(folder / "chunks" / std::string(entry.at("hash").as_string()), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      auto chunk = boost::json::parse(bytes.str());
      benchmark::DoNotOptimize(chunk);
    }
  }
}
BENCHMARK(store_load_boost)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& times) {
    std::printf("public seed: %zu bytes\n", bundle::public_seed_text().size());
    const auto print = [&](const char* what, const char* ours, const char* peer) {
      const auto a = times.time_of(ours);
      const auto b = times.time_of(peer);
      if (a && b) std::printf("%s: tavrin / boost.json time ratio = %.2f\n", what, *a / *b);
    };
    print("public seed compiled cold", "seed_compile_tavrin", "seed_compile_boost");
    print("store load at start", "store_load_tavrin", "store_load_boost");
  });
}
