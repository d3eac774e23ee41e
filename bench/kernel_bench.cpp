// The interpreter kernel under load: a window whose screen has 200 nodes, 50
// of them bound to the screen's values. Each input goes through
// `Kernel::take_input` (thread rule, state lock, dispatcher, settle pass,
// output building, output queue and drain) and ends when the window's sink
// has the render message of the nodes it changed. Two loads: one bound
// value changed per input, and all 50 changed by one input. Printed after
// the runs: inputs per second, and the p50 and p99 time from input to
// output batch as a ratio to the 16.7 ms frame of a 60 Hz display.
//
// The render step is this program's own minimal builder (it walks the 200
// nodes, compares each bound value with the one last sent and writes the
// changed ones as one CBOR message), standing where the render-wire writer
// plugs into the kernel.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/base/cbor_writer.h"
#include "core/interpreter/src/runtime/kernel/kernel.h"

namespace {

namespace ik = tavrin::interpreter::kernel;
namespace cbor = tavrin::render::wire::cbor;
using tavrin::json::JsonValue;

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr std::uint64_t kWindow = 1;
constexpr std::uint64_t kScreen = 1000;
constexpr int kNodes = 200;
constexpr int kBound = 50;

std::map<std::string, std::vector<double>>& samples() {
  static std::map<std::string, std::vector<double>> s;
  return s;
}

const std::vector<std::string>& value_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kBound; ++i) out.push_back("v" + std::to_string(i));
    return out;
  }();
  return names;
}

// Counts the bytes the window received; the time of the last message.
class CountingSink final : public ik::RenderSink {
 public:
  void send(const std::vector<std::uint8_t>& bytes) override {
    bytes_ += bytes.size();
    ++messages_;
  }
  std::size_t bytes_ = 0;
  std::size_t messages_ = 0;
};

// The screen as the builder sees it: node i binds value i / 4 when i is a
// multiple of 4 below 200 (50 bound nodes), the others are static.
struct Screen {
  std::vector<JsonValue> sent = std::vector<JsonValue>(kNodes);
};

std::shared_ptr<ik::Kernel> make_kernel(const std::shared_ptr<CountingSink>& sink) {
  auto screen = std::make_shared<Screen>();
  ik::KernelSetup setup;
  setup.definition = std::make_shared<ik::DefinitionState>();
  setup.ports.first_render = [](const ik::Running&, std::uint64_t, const ik::WindowState&) {
    ik::WindowRender render;
    for (std::uint64_t node = 1; node <= kNodes; ++node) render.nodes.insert(node);
    render.slots.push_back(ik::SlotNode{kScreen, 6, {}});
    render.window_change = {0x82, 0x18, 28, 2};
    return std::optional<ik::WindowRender>(std::move(render));
  };
  setup.ports.build_messages = [screen, sink](ik::Running& running, const ik::InputContext& context,
                                              ik::InputEffects& effects, ik::PassBudget& budget) {
    running.settle(context, effects, budget);
    for (const auto id : effects.touched_instances) {
      auto instance = running.instances.find(id);
      if (instance == running.instances.end()) continue;
      cbor::Output bytes;
      std::vector<std::pair<int, const JsonValue*>> changed;
      for (int node = 0; node < kNodes; ++node) {
        if (node % 4 != 0) continue;
        const auto bound = instance->second.locals.find(value_names()[static_cast<std::size_t>(node / 4)]);
        if (bound == instance->second.locals.end() || bound->second == screen->sent[node]) continue;
        screen->sent[node] = bound->second;
        changed.emplace_back(node, &bound->second);
      }
      if (changed.empty()) continue;
      cbor::write_array_head(bytes, 3);
      cbor::write_uint(bytes, 28);
      cbor::write_uint(bytes, 1);
      cbor::write_array_head(bytes, changed.size());
      for (const auto& [node, value] : changed) {
        cbor::write_array_head(bytes, 2);
        cbor::write_uint(bytes, static_cast<std::uint64_t>(node));
        cbor::write_f64(bytes, value->as_number().value_or(0));
      }
      ik::out::InstanceRender render;
      render.bytes = std::move(bytes);
      render.sink = sink;
      effects.render_outputs.push_back(ik::KernelOutput{std::move(render)});
    }
  };
  auto kernel = ik::Kernel::create(std::move(setup));
  kernel->open_window(kWindow, ik::WindowRecord{{800, 600, {}, {}}, 0}, sink);
  kernel->edit([](ik::Running* running) {
    auto& screen_instance = running->instances[kScreen];
    screen_instance.window = kWindow;
    for (const auto& name : value_names()) screen_instance.locals.emplace(name, JsonValue::from_number(0));
  });
  return kernel;
}

template <class Input>
void timed(benchmark::State& state, const char* name, Input&& input) {
  auto sink = std::make_shared<CountingSink>();
  auto kernel = make_kernel(sink);
  auto& out = samples()[name];
  std::uint64_t turn = 0;
  for (auto _ : state) {
    ++turn;
    const auto before = sink->messages_;
    const auto start = std::chrono::steady_clock::now();
    const auto taken = input(*kernel, turn);
    out.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (taken != 1 || sink->messages_ != before + 1) state.SkipWithError("the input gave no render message");
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_input"] =
      benchmark::Counter(static_cast<double>(sink->bytes_) / static_cast<double>(std::max<std::uint64_t>(turn, 1)));
}

void BM_KernelOneBoundValuePerInput(benchmark::State& state) {
  timed(state, "one bound value per input", [](ik::Kernel& kernel, std::uint64_t turn) {
    ik::in::SetLocal set{value_names()[turn % kBound], JsonValue::from_number(static_cast<double>(turn)), kScreen, 0};
    return kernel.take_input(false, ik::KernelInput{std::move(set)});
  });
}
BENCHMARK(BM_KernelOneBoundValuePerInput);

void BM_KernelFiftyBoundValuesPerInput(benchmark::State& state) {
  timed(state, "fifty bound values per input", [](ik::Kernel& kernel, std::uint64_t turn) {
    // The values change outside an input (as a source would publish them);
    // the input asks the kernel to look at the instance again.
    kernel.edit([turn](ik::Running* running) {
      auto& locals = running->instances[kScreen].locals;
      for (const auto& name : value_names()) {
        locals.insert_or_assign(name, JsonValue::from_number(static_cast<double>(turn)));
      }
    });
    return kernel.take_input(false, ik::KernelInput{ik::in::SetInstanceVisibility{kScreen, 0}});
  });
}
BENCHMARK(BM_KernelFiftyBoundValuesPerInput);

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter&) {
    for (auto& [name, times] : samples()) {
      if (times.empty()) continue;
      std::sort(times.begin(), times.end());
      const auto at = [&times](double q) { return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))]; };
      double total = 0;
      for (const double t : times) total += t;
      const double per_second = total > 0 ? 1000.0 * static_cast<double>(times.size()) / total : 0;
      std::printf("%s: %.0f inputs/s; input to batch p50 %.4f ms (%.5f of a 16.7 ms frame), p99 %.4f ms (%.5f of a frame)\n",
                  name.c_str(), per_second, at(0.5), at(0.5) / kFrameMs, at(0.99), at(0.99) / kFrameMs);
    }
  });
}
