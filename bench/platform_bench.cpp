// The drawing stand-in on one core, headless: a 1,000-node scene repainted
// per frame, a 400 × 300 backdrop blur at σ 20, 500 concurrent key-frame
// plays composed per frame, and the memory of 1,000 visuals. Each frame
// cost is printed at p50 and p99 and as a ratio to the 16.7 ms frame of a
// 60 Hz display.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/composition/composition.h"
#include "platform/hosts/headless_host.h"

namespace {

using namespace tavrin::platform;
using namespace std::chrono_literals;
using composition::Color;

constexpr double kFrameMs = 1000.0 / 60.0;

std::map<std::string, std::vector<double>>& samples() {
  static std::map<std::string, std::vector<double>> s;
  return s;
}

struct Frames {
  composition::FrameTime now{0};
  hosts::HeadlessHost host;
  explicit Frames(double w, double h) : host({w, h}, [this] { return now; }) {}
};

template <class F>
void timed(benchmark::State& state, const char* name, F&& frame) {
  auto& out = samples()[name];
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    out.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_Repaint1000Nodes(benchmark::State& state) {
  Frames f(800, 600);
  auto& c = f.host.compositor();
  auto panel = std::make_shared<elements::FramePanel>(c);
  auto holder = c.create<composition::ContainerVisual>();
  panel->set_element_child_visual(holder);
  std::vector<std::shared_ptr<composition::CompositionObject>> keep;
  for (int i = 0; i < 1000; ++i) {
    auto s = c.create<composition::SpriteVisual>();
    s->set_offset({double(i % 40) * 20, double(i / 40) * 24, 0});
    s->set_size({18, 20});
    if (i % 3 == 0) {
      auto g = c.create<composition::CompositionLinearGradientBrush>();
      g->color_stops = {{0, Color{255, 200, 40, 40}}, {1, Color{255, 40, 40, 200}}};
      s->brush = g;
      keep.push_back(g);
    } else {
      auto b = c.create<composition::CompositionColorBrush>();
      b->set_color({255, std::uint8_t(i * 7), std::uint8_t(i * 13), std::uint8_t(i * 3)});
      s->brush = b;
      keep.push_back(b);
    }
    if (i % 10 == 0) s->set_opacity(0.5);
    if (i % 7 == 0) s->set_rotation_angle_in_degrees(15);
    holder->children().insert_at_top(s);
  }
  f.host.root().set_content(panel);
  timed(state, "BM_Repaint1000Nodes", [&] {
    f.now += 16ms;
    f.host.tick();
  });
}
BENCHMARK(BM_Repaint1000Nodes)->Unit(benchmark::kMillisecond);

void BM_BackdropBlur400x300Sigma20(benchmark::State& state) {
  Frames f(400, 300);
  auto& c = f.host.compositor();
  auto panel = std::make_shared<elements::FramePanel>(c);
  auto holder = c.create<composition::ContainerVisual>();
  panel->set_element_child_visual(holder);
  std::vector<std::shared_ptr<composition::CompositionObject>> keep;
  for (int i = 0; i < 40; i += 2) {
    auto s = c.create<composition::SpriteVisual>();
    s->set_offset({i * 10.0, 0, 0});
    s->set_size({10, 300});
    auto b = c.create<composition::CompositionColorBrush>();
    b->set_color({255, 0, 0, 0});
    s->brush = b;
    keep.push_back(b);
    holder->children().insert_at_top(s);
  }
  auto e = composition::EffectDescription::gaussian_blur("Blur", 20, composition::EffectBorderMode::Hard,
                                                         composition::EffectDescription::parameter("Backdrop"));
  auto brush = c.create_effect_factory(e).create_brush();
  brush->set_source_parameter("Backdrop", c.create<composition::CompositionBackdropBrush>());
  auto glass = c.create<composition::SpriteVisual>();
  glass->set_size({400, 300});
  glass->brush = brush;
  holder->children().insert_at_top(glass);
  f.host.root().set_content(panel);
  timed(state, "BM_BackdropBlur400x300Sigma20", [&] {
    f.now += 16ms;
    f.host.tick();
  });
}
BENCHMARK(BM_BackdropBlur400x300Sigma20)->Unit(benchmark::kMillisecond);

void BM_Compose500KeyFramePlays(benchmark::State& state) {
  composition::Compositor c;
  std::vector<std::shared_ptr<composition::SpriteVisual>> visuals;
  auto move = std::make_shared<composition::KeyFrameAnimation>(composition::AnimationKind::Vector3);
  move->insert_key_frame(0, composition::Vector3{0, 0, 0});
  move->insert_key_frame(1, composition::Vector3{100, 50, 0},
                         std::make_shared<composition::CubicBezierEasingFunction>(composition::Vector2{0.1, 0.9},
                                                                                 composition::Vector2{0.2, 1}));
  move->duration = 1s;
  move->iteration_behavior = composition::AnimationIterationBehavior::Forever;
  for (int i = 0; i < 500; ++i) {
    auto v = c.create<composition::SpriteVisual>();
    v->start_animation("Offset", move);
    visuals.push_back(v);
  }
  composition::FrameTime now{0};
  timed(state, "BM_Compose500KeyFramePlays", [&] {
    now += 16ms;
    c.compose(now);
  });
}
BENCHMARK(BM_Compose500KeyFramePlays)->Unit(benchmark::kMicrosecond);

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_MemoryOf1000Visuals(benchmark::State& state) {
  for (auto _ : state) {
    composition::Compositor c;
    auto root = c.create<composition::ContainerVisual>();
    const long before = resident_kib();
    for (int i = 0; i < 20000; ++i) {
      auto s = c.create<composition::SpriteVisual>();
      s->set_offset({double(i), 0, 0});
      root->children().insert_at_top(s);
    }
    const long after = resident_kib();
    state.counters["KiB_per_1000_visuals"] = double(after - before) / 20.0;
  }
}
BENCHMARK(BM_MemoryOf1000Visuals)->Iterations(1)->Unit(benchmark::kMillisecond);

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter&) {
    for (const auto& [name, v] : samples()) {
      const double p50 = percentile(v, 0.5), p99 = percentile(v, 0.99);
      std::printf("%s: p50 %.3f ms (%.3f of a 16.7 ms frame), p99 %.3f ms (%.3f of a frame)\n", name.c_str(), p50,
                  p50 / kFrameMs, p99, p99 / kFrameMs);
    }
  });
}
