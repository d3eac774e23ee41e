// Render updates into the desktop's mirror against libcbor on the same bytes.
//
// The input is about 1 MB of render-wire updates: one whole tree, then
// transactions that each insert a card of twelve nodes (texts, runs, colours,
// styles), update a standing node's props and remove the card inserted two
// transactions before, so the mirror stays near one size.
//   apply/tavrin    every update decoded strictly and applied to a fresh mirror
//   load/libcbor    every update loaded by cbor_load into its generic item tree
// After the runs the program prints libcbor's time over ours (above 1 means
// ours is faster) and both throughputs are in the table as bytes per second.

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <cbor.h>

#include "bench/ratio_reporter.h"
#include "desktop/RenderTree/render_mirror.h"
#include "desktop/WireBytes/testing/cbor_builder.h"

namespace {

using tavrin::desktop::testing::C;
using Bytes = std::vector<std::uint8_t>;

C rgba(double alpha) { return C::arr({C::u(0), C::arr({C::u(30), C::u(144), C::u(255), C::f(alpha)})}); }

C card_node(std::uint64_t id, int i) {
  // Keys in the order of their encoded bytes: shorter first, then bytewise.
  C props = C::names({{"runs", C::arr({C::u(10), C::arr({C::map({{0, C::t("bold part")}, {3, C::u(3)}}),
                                                         C::map({{0, C::t(" and the rest")}, {1, rgba(0.8)}})})})},
                      {"text", C::arr({C::u(3), C::t("Message number " + std::to_string(i) + " of the feed")})},
                      {"_local", C::arr({C::u(8), C::names({{"n", C::f(i)}, {"seen", C::b(true)}})})},
                      {"opacity", C::arr({C::u(1), C::f(0.75)})}});
  C style = C::map({{0, C::f(8)}, {1, C::f(8)}, {12, rgba(1)}, {13, C::f(12)}, {15, C::f(0.9)}, {17, C::f(15)}});
  return C::map({{0, C::u(id)}, {1, C::t("text")}, {2, props}, {3, style},
                 {13, C::arr({C::u(0), C::u(1), C::u(12), C::u(13), C::u(15), C::u(17)})}});
}

std::vector<Bytes> make_updates() {
  std::vector<Bytes> updates;
  updates.push_back(C::arr({C::u(28), C::u(3),
                            C::map({{0, C::arr({C::arr({C::u(0), C::map({{0, C::u(1)}, {1, C::t("scroll")}})})})},
                                    {3, C::u(0)}})})
                        .bytes());
  std::size_t total = updates[0].size();
  std::uint64_t next = 2;
  std::vector<std::uint64_t> cards;
  for (int t = 0; total < (1u << 20); ++t) {
    std::vector<C> children;
    const std::uint64_t card = next++;
    for (int i = 0; i < 11; ++i) children.push_back(C::arr({C::u(0), card_node(next++, t * 11 + i)}));
    C card_map = C::map({{0, C::u(card)}, {1, C::t("stack")}, {12, C::arr(children)}});
    std::vector<C> changes;
    changes.push_back(C::arr({C::u(7), C::arr({C::u(2), C::u(1)}), C::u(0), C::arr({C::u(0), card_map})}));
    if (!cards.empty()) {
      changes.push_back(C::arr({C::u(3), C::u(cards.back() + 1),
                                C::map({{0, C::names({{"text", C::arr({C::u(3), C::t("edited")})}})}})}));
    }
    if (cards.size() >= 2) changes.push_back(C::arr({C::u(6), C::u(cards[cards.size() - 2]), C::null()}));
    cards.push_back(card);
    Bytes bytes = C::arr({C::u(28), C::u(0), C::map({{0, C::arr(changes)}})}).bytes();
    total += bytes.size();
    updates.push_back(std::move(bytes));
  }
  return updates;
}

const std::vector<Bytes>& updates() {
  static const auto* all = new std::vector<Bytes>(make_updates());
  return *all;
}

std::size_t total_bytes() {
  std::size_t n = 0;
  for (const auto& u : updates()) n += u.size();
  return n;
}

void BM_apply_tavrin(benchmark::State& state) {
  for (auto _ : state) {
    tavrin::desktop::render_tree::RenderMirror mirror;
    for (const auto& u : updates()) {
      auto outcome = mirror.apply(u);
      if (!outcome.faults.empty()) {
        state.SkipWithError(("an update was refused: " + tavrin::desktop::render_tree::to_string(outcome.faults[0])).c_str());
        return;
      }
      benchmark::DoNotOptimize(outcome);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes()));
}

void BM_load_libcbor(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& u : updates()) {
      cbor_load_result result;
      cbor_item_t* item = cbor_load(u.data(), u.size(), &result);
      if (item == nullptr) {
        state.SkipWithError("libcbor refused an update");
        return;
      }
      benchmark::DoNotOptimize(item);
      cbor_decref(&item);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes()));
}

BENCHMARK(BM_apply_tavrin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_libcbor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& times) {
    const auto ours = times.time_of("BM_apply_tavrin");
    const auto theirs = times.time_of("BM_load_libcbor");
    if (ours && theirs && *ours > 0) {
      std::printf("render updates (%zu bytes): libcbor time / tavrin time = %.2f\n", total_bytes(), *theirs / *ours);
    }
  });
}
