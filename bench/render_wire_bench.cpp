// The render wire's writer on a screen of 1,000 nodes (a stack of text rows,
// each with props, a style and its declared members) against libcbor's
// streaming encoders writing the same records, counts known ahead. Both give
// the same bytes (checked before the runs). After the runs the program
// prints libcbor's time over ours (above 1 means ours is faster) and our
// time per node. Beside it, planning a compiled screen of the same 1,000
// nodes (each row with a visible condition and a bound text) is timed per
// node.

#include <benchmark/benchmark.h>
#include <cbor.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/interpreter/src/render/tree/plan.h"
#include "core/interpreter/src/render/wire/render_wire.h"

namespace {

namespace cbor = tavrin::render::wire::cbor;
namespace rw = tavrin::interpreter::render::wire;
namespace ir = tavrin::interpreter::render;
namespace compile = tavrin::interpreter::compile;

constexpr int kRows = 999;
const compile::Rgba kInk{20, 20, 24, 1};

rw::WholeTree make_screen() {
  auto root = std::make_shared<rw::EmittedNode>();
  root->id = 1;
  root->atom = "stack";
  for (int i = 0; i < kRows; ++i) {
    auto row = std::make_shared<rw::EmittedNode>();
    row->id = 2 + static_cast<std::uint64_t>(i);
    row->atom = "text";
    row->props = {{"text", rw::WireValue{ir::RenderValue{std::string("Message number ") + std::to_string(i)}}},
                  {"lines", rw::WireValue{ir::RenderValue{2.0}}},
                  {"selectable", rw::WireValue{ir::RenderValue{i % 2 == 0}}}};
    row->style.padding_top = 8;
    row->style.padding_bottom = 8;
    row->style.font_size = 15;
    row->style.text_color = kInk;
    row->style_members = rw::style_members_of(row->style);
    root->children.push_back(row);
  }
  rw::WholeTree tree;
  tree.region_roots = {rw::NodeRef(root)};
  return tree;
}

struct LibcborOut {
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(1 << 20);
  std::size_t at = 0;
  unsigned char* here() { return buffer.data() + at; }
  std::size_t room() const { return buffer.size() - at; }
  void add(std::size_t n) { at += n; }
  void uint(std::uint64_t v) { add(cbor_encode_uint(v, here(), room())); }
  void f64(double v) { add(cbor_encode_double(v + 0.0, here(), room())); }
  void text(const std::string& s) {
    add(cbor_encode_string_start(s.size(), here(), room()));
    std::memcpy(here(), s.data(), s.size());
    add(s.size());
  }
  void array(std::size_t n) { add(cbor_encode_array_start(n, here(), room())); }
  void map(std::size_t n) { add(cbor_encode_map_start(n, here(), room())); }
};

// The same records as `write_node`: props sorted by (length, bytes), the
// style's keys ascending, the declared members' keys ascending.
void encode_libcbor(const rw::WholeTree& tree, LibcborOut& o) {
  o.at = 0;
  o.array(3);
  o.uint(28);
  o.uint(3);
  o.map(2);
  o.uint(0);
  o.array(1);
  const auto& root = *std::get<rw::NodeRef>(tree.region_roots[0]);
  o.array(2);
  o.uint(0);
  o.map(3);
  o.uint(0);
  o.uint(root.id);
  o.uint(1);
  o.text(root.atom);
  o.uint(12);
  o.array(root.children.size());
  for (const auto& child : root.children) {
    const auto& row = *std::get<rw::NodeRef>(child);
    o.array(2);
    o.uint(0);
    o.map(5);
    o.uint(0);
    o.uint(row.id);
    o.uint(1);
    o.text(row.atom);
    o.uint(2);
    o.map(3);
    o.text("text");
    o.array(2);
    o.uint(3);
    o.text(std::get<std::string>(std::get<ir::RenderValue>(row.props[0].second.value).value));
    o.text("lines");
    o.array(2);
    o.uint(1);
    o.f64(std::get<double>(std::get<ir::RenderValue>(row.props[1].second.value).value));
    o.text("selectable");
    o.array(2);
    o.uint(0);
    o.add(cbor_encode_bool(std::get<bool>(std::get<ir::RenderValue>(row.props[2].second.value).value), o.here(),
                           o.room()));
    o.uint(3);
    o.map(4);
    o.uint(0);
    o.f64(*row.style.padding_top);
    o.uint(1);
    o.f64(*row.style.padding_bottom);
    o.uint(16);
    o.array(2);
    o.uint(0);
    o.array(4);
    const auto& ink = std::get<compile::Rgba>(*row.style.text_color);
    o.uint(ink.red);
    o.uint(ink.green);
    o.uint(ink.blue);
    o.f64(ink.alpha);
    o.uint(17);
    o.f64(*row.style.font_size);
    o.uint(13);
    o.array(4);
    for (std::uint64_t key : {0, 1, 16, 17}) o.uint(key);
  }
  o.uint(3);
  o.uint(0);
}

void BM_RenderWireOurs(benchmark::State& state) {
  const auto tree = make_screen();
  for (auto _ : state) {
    auto bytes = cbor::whole_tree_message(tree);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * (kRows + 1));
}
BENCHMARK(BM_RenderWireOurs);

void BM_RenderWireLibcbor(benchmark::State& state) {
  const auto tree = make_screen();
  LibcborOut out;
  for (auto _ : state) {
    encode_libcbor(tree, out);
    benchmark::DoNotOptimize(out.buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * (kRows + 1));
}
BENCHMARK(BM_RenderWireLibcbor);

compile::NodeBox make_compiled_screen() {
  auto root = std::make_shared<compile::CompiledNode>();
  root->atom = "screen";
  for (int i = 0; i < kRows; ++i) {
    auto row = std::make_shared<compile::CompiledNode>();
    row->atom = "text";
    row->visible = *tavrin::interpreter::expression::parse("data.rows[" + std::to_string(i) + "].shown");
    row->props.insert("content",
                      compile::CompiledProp{compile::CompiledProp::Template{
                          *tavrin::interpreter::expression::parse("data.rows[" + std::to_string(i) + "].text")}});
    row->props.insert("lines", compile::CompiledProp{2.0});
    root->children.push_back(row);
  }
  return root;
}

void BM_PlanScreen(benchmark::State& state) {
  namespace tree = tavrin::interpreter::render::tree;
  const auto screen = make_compiled_screen();
  for (auto _ : state) {
    tree::PlanContext context;
    auto planned = tree::plan_node(screen, context, tree::instance_root_flags(*screen));
    benchmark::DoNotOptimize(planned.get());
  }
  state.SetItemsProcessed(state.iterations() * (kRows + 1));
}
BENCHMARK(BM_PlanScreen);

}  // namespace

int main(int argc, char** argv) {
  const auto tree = make_screen();
  const auto ours = cbor::whole_tree_message(tree);
  LibcborOut theirs;
  encode_libcbor(tree, theirs);
  if (theirs.at != ours.size() || std::memcmp(theirs.buffer.data(), ours.data(), ours.size()) != 0) {
    std::fprintf(stderr, "libcbor wrote other bytes than the render wire's writer\n");
    return 1;
  }
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& reporter) {
    const auto mine = reporter.time_of("BM_RenderWireOurs");
    const auto peer = reporter.time_of("BM_RenderWireLibcbor");
    if (mine && peer) {
      std::printf("render wire encode, libcbor/ours: %.2f\n", *peer / *mine);
      std::printf("render wire encode, ours per node: %.3f us\n", *mine / 1000.0 / (kRows + 1));
    }
    if (const auto planning = reporter.time_of("BM_PlanScreen")) {
      std::printf("render tree planning, per node: %.3f us\n", *planning / 1000.0 / (kRows + 1));
    }
  });
}
