// The canonical CBOR reader and writer against libcbor, on the same bytes.
//
// The batch is a render-like transaction: a few hundred node records of
// nested maps, arrays, texts, floats and flags. Each pair does the same work:
//   decode/*   bytes → typed node structs (ours: record readers; libcbor:
//              cbor_load, then a walk of its item tree)
//   skip/*     one pass over the bytes checking them without building values
//              (ours also checks UTF-8, shortest forms and the subset; libcbor's
//              streaming decoder does not)
//   encode/*   node structs → bytes (ours: RenderRecordWriter, which learns
//              each record's count at its end; libcbor: its streaming encoders
//              into a buffer, counts known ahead)
// After the runs the program prints libcbor's time over ours for each pair
// (above 1 means ours is faster).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <cbor.h>

#include "bench/ratio_reporter.h"
#include "core/base/cbor_reader.h"
#include "core/base/cbor_writer.h"

namespace {

namespace rd = tavrin::drawing_wire::cbor;
namespace wr = tavrin::render::wire::cbor;
using tavrin::drawing_wire::Result;

struct Frame {
  double x = 0, y = 0, width = 0, height = 0;
};

struct Style {
  double color[4] = {0, 0, 0, 0};
  std::string font_family;
  std::uint64_t weight = 400;
  double opacity = 1;
};

struct Node {
  std::uint64_t id = 0;
  std::uint64_t kind = 0;
  std::string label;
  Frame frame;
  std::vector<std::uint64_t> children;
  bool visible = true;
  Style style;
  std::optional<std::string> hint;
};

constexpr int kNodes = 300;

std::vector<Node> make_nodes() {
  static const char* const kLabels[] = {"Send", "Message", "Caf\u00e9 au lait", "\uc548\ub155\ud558\uc138\uc694",
                                        "A longer label that wraps onto two lines", "\u2603 snow"};
  static const char* const kFamilies[] = {"Inter", "Noto Sans KR", "JetBrains Mono"};
  std::vector<Node> nodes;
  for (int i = 0; i < kNodes; ++i) {
    Node n;
    n.id = 1000 + static_cast<std::uint64_t>(i) * 37;
    n.kind = static_cast<std::uint64_t>(i % 19);
    n.label = kLabels[i % 6];
    n.frame = {i * 1.5, i * 24.0 + 0.25, 320.0 - i % 7, 44.5};
    for (int c = 0; c < i % 6; ++c) n.children.push_back(n.id + static_cast<std::uint64_t>(c) + 1);
    n.visible = i % 5 != 0;
    n.style.color[0] = (i % 255) / 255.0;
    n.style.color[1] = 0.5;
    n.style.color[2] = 0.25;
    n.style.color[3] = 1.0;
    n.style.font_family = kFamilies[i % 3];
    n.style.weight = 100 * static_cast<std::uint64_t>(1 + i % 9);
    n.style.opacity = 0.875;
    if (i % 3 == 0) n.hint = "Double-tap to open";
    nodes.push_back(std::move(n));
  }
  return nodes;
}

// --- Ours -------------------------------------------------------------------

void encode_ours(const std::vector<Node>& nodes, wr::Output& out) {
  wr::write_array_head(out, 3);
  wr::write_uint(out, 28);
  wr::write_uint(out, 0);
  wr::write_array_head(out, nodes.size());
  for (const Node& n : nodes) {
    auto record = wr::RenderRecordWriter::begin(out);
    wr::write_uint(record.key(0), n.id);
    wr::write_uint(record.key(1), n.kind);
    wr::write_text(record.key(2), n.label);
    {
      auto frame = wr::RenderRecordWriter::begin(record.key(3));
      wr::write_f64(frame.key(0), n.frame.x);
      wr::write_f64(frame.key(1), n.frame.y);
      wr::write_f64(frame.key(2), n.frame.width);
      wr::write_f64(frame.key(3), n.frame.height);
      frame.finish();
    }
    auto& children = record.key(4);
    wr::write_array_head(children, n.children.size());
    for (const std::uint64_t c : n.children) wr::write_uint(children, c);
    wr::write_bool(record.key(5), n.visible);
    {
      auto style = wr::RenderRecordWriter::begin(record.key(6));
      auto& color = style.key(0);
      wr::write_array_head(color, 4);
      for (const double c : n.style.color) wr::write_f64(color, c);
      wr::write_text(style.key(1), n.style.font_family);
      wr::write_uint(style.key(2), n.style.weight);
      wr::write_f64(style.key(3), n.style.opacity);
      style.finish();
    }
    if (n.hint) record.optional_text(7, *n.hint);
    record.finish();
  }
}

Result<Frame> read_frame(rd::Reader& r) {
  Frame f;
  TAVRIN_TRY(rd::read_record(r, [&](std::uint64_t key) -> Result<rd::KeyRead> {
    double* const slots[] = {&f.x, &f.y, &f.width, &f.height};
    if (key > 3) return rd::KeyRead::unknown;
    TAVRIN_TRY_ASSIGN(*slots[key], r.read_finite());
    return rd::KeyRead::read;
  }));
  return f;
}

Result<Style> read_style(rd::Reader& r) {
  Style s;
  TAVRIN_TRY(rd::read_record(r, [&](std::uint64_t key) -> Result<rd::KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(const rd::Container color, r.enter_array());
        for (std::uint64_t i = 0; i < color.count; ++i) {
          TAVRIN_TRY_ASSIGN(const double c, r.read_finite());
          if (i < 4) s.color[i] = c;
        }
        r.leave();
        return rd::KeyRead::read;
      }
      case 1: {
        TAVRIN_TRY_ASSIGN(s.font_family, r.read_font_family());
        return rd::KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(s.weight, r.read_font_weight());
        return rd::KeyRead::read;
      }
      case 3: {
        TAVRIN_TRY_ASSIGN(s.opacity, r.read_finite());
        return rd::KeyRead::read;
      }
      default:
        return rd::KeyRead::unknown;
    }
  }));
  return s;
}

Result<Node> read_node(rd::Reader& r) {
  Node n;
  TAVRIN_TRY_ASSIGN(const rd::RecordKeys keys, rd::read_record(r, [&](std::uint64_t key) -> Result<rd::KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(n.id, r.read_unsigned());
        return rd::KeyRead::read;
      }
      case 1: {
        TAVRIN_TRY_ASSIGN(n.kind, r.read_unsigned());
        return rd::KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(const std::string_view label, r.read_text());
        n.label = label;
        return rd::KeyRead::read;
      }
      case 3: {
        TAVRIN_TRY_ASSIGN(n.frame, read_frame(r));
        return rd::KeyRead::read;
      }
      case 4: {
        TAVRIN_TRY_ASSIGN(n.children, rd::read_list(r, &rd::Reader::read_unsigned));
        return rd::KeyRead::read;
      }
      case 5: {
        TAVRIN_TRY_ASSIGN(n.visible, r.read_bool());
        return rd::KeyRead::read;
      }
      case 6: {
        TAVRIN_TRY_ASSIGN(n.style, read_style(r));
        return rd::KeyRead::read;
      }
      case 7: {
        TAVRIN_TRY_ASSIGN(const std::string_view hint, r.read_text());
        n.hint = std::string(hint);
        return rd::KeyRead::read;
      }
      default:
        return rd::KeyRead::unknown;
    }
  }));
  TAVRIN_TRY(keys.require(0, "the key ID of a node"));
  return n;
}

Result<std::vector<Node>> decode_ours(std::span<const std::uint8_t> bytes) {
  rd::Reader r(bytes);
  TAVRIN_TRY(r.enter_array());
  TAVRIN_TRY(r.read_unsigned());
  TAVRIN_TRY(r.read_unsigned());
  TAVRIN_TRY_ASSIGN(auto nodes, rd::read_list(r, read_node));
  r.leave();
  return nodes;
}

// --- libcbor ----------------------------------------------------------------

struct LibcborOut {
  std::vector<std::uint8_t> buffer;
  std::size_t at = 0;
  unsigned char* here() { return buffer.data() + at; }
  std::size_t room() const { return buffer.size() - at; }
  void add(std::size_t n) { at += n; }
  void raw(const std::string& s) {
    std::memcpy(here(), s.data(), s.size());
    at += s.size();
  }
};

void encode_libcbor(const std::vector<Node>& nodes, LibcborOut& o) {
  o.at = 0;
  o.add(cbor_encode_array_start(3, o.here(), o.room()));
  o.add(cbor_encode_uint(28, o.here(), o.room()));
  o.add(cbor_encode_uint(0, o.here(), o.room()));
  o.add(cbor_encode_array_start(nodes.size(), o.here(), o.room()));
  for (const Node& n : nodes) {
    o.add(cbor_encode_map_start(n.hint ? 8 : 7, o.here(), o.room()));
    o.add(cbor_encode_uint(0, o.here(), o.room()));
    o.add(cbor_encode_uint(n.id, o.here(), o.room()));
    o.add(cbor_encode_uint(1, o.here(), o.room()));
    o.add(cbor_encode_uint(n.kind, o.here(), o.room()));
    o.add(cbor_encode_uint(2, o.here(), o.room()));
    o.add(cbor_encode_string_start(n.label.size(), o.here(), o.room()));
    o.raw(n.label);
    o.add(cbor_encode_uint(3, o.here(), o.room()));
    o.add(cbor_encode_map_start(4, o.here(), o.room()));
    const double frame[] = {n.frame.x, n.frame.y, n.frame.width, n.frame.height};
    for (std::uint64_t k = 0; k < 4; ++k) {
      o.add(cbor_encode_uint(k, o.here(), o.room()));
      o.add(cbor_encode_double(frame[k], o.here(), o.room()));
    }
    o.add(cbor_encode_uint(4, o.here(), o.room()));
    o.add(cbor_encode_array_start(n.children.size(), o.here(), o.room()));
    for (const std::uint64_t c : n.children) o.add(cbor_encode_uint(c, o.here(), o.room()));
    o.add(cbor_encode_uint(5, o.here(), o.room()));
    o.add(cbor_encode_bool(n.visible, o.here(), o.room()));
    o.add(cbor_encode_uint(6, o.here(), o.room()));
    o.add(cbor_encode_map_start(4, o.here(), o.room()));
    o.add(cbor_encode_uint(0, o.here(), o.room()));
    o.add(cbor_encode_array_start(4, o.here(), o.room()));
    for (const double c : n.style.color) o.add(cbor_encode_double(c, o.here(), o.room()));
    o.add(cbor_encode_uint(1, o.here(), o.room()));
    o.add(cbor_encode_string_start(n.style.font_family.size(), o.here(), o.room()));
    o.raw(n.style.font_family);
    o.add(cbor_encode_uint(2, o.here(), o.room()));
    o.add(cbor_encode_uint(n.style.weight, o.here(), o.room()));
    o.add(cbor_encode_uint(3, o.here(), o.room()));
    o.add(cbor_encode_double(n.style.opacity, o.here(), o.room()));
    if (n.hint) {
      o.add(cbor_encode_uint(7, o.here(), o.room()));
      o.add(cbor_encode_string_start(n.hint->size(), o.here(), o.room()));
      o.raw(*n.hint);
    }
  }
}

std::string libcbor_text(cbor_item_t* item) {
  return std::string(reinterpret_cast<const char*>(cbor_string_handle(item)), cbor_string_length(item));
}

bool decode_libcbor(std::span<const std::uint8_t> bytes, std::vector<Node>& nodes) {
  cbor_load_result result;
  cbor_item_t* root = cbor_load(bytes.data(), bytes.size(), &result);
  if (root == nullptr) return false;
  bool ok = cbor_isa_array(root) && cbor_array_size(root) == 3;
  if (ok) {
    cbor_item_t* list = cbor_array_handle(root)[2];
    const std::size_t count = cbor_array_size(list);
    nodes.clear();
    nodes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      cbor_item_t* record = cbor_array_handle(list)[i];
      Node n;
      const cbor_pair* pairs = cbor_map_handle(record);
      for (std::size_t p = 0; p < cbor_map_size(record); ++p) {
        cbor_item_t* v = pairs[p].value;
        switch (cbor_get_int(pairs[p].key)) {
          case 0: n.id = cbor_get_int(v); break;
          case 1: n.kind = cbor_get_int(v); break;
          case 2: n.label = libcbor_text(v); break;
          case 3: {
            const cbor_pair* f = cbor_map_handle(v);
            double* const slots[] = {&n.frame.x, &n.frame.y, &n.frame.width, &n.frame.height};
            for (std::size_t k = 0; k < cbor_map_size(v) && k < 4; ++k) *slots[cbor_get_int(f[k].key)] = cbor_float_get_float8(f[k].value);
            break;
          }
          case 4:
            for (std::size_t c = 0; c < cbor_array_size(v); ++c) n.children.push_back(cbor_get_int(cbor_array_handle(v)[c]));
            break;
          case 5: n.visible = cbor_get_bool(v); break;
          case 6: {
            const cbor_pair* s = cbor_map_handle(v);
            for (std::size_t k = 0; k < cbor_map_size(v); ++k) {
              cbor_item_t* sv = s[k].value;
              switch (cbor_get_int(s[k].key)) {
                case 0:
                  for (std::size_t c = 0; c < 4; ++c) n.style.color[c] = cbor_float_get_float8(cbor_array_handle(sv)[c]);
                  break;
                case 1: n.style.font_family = libcbor_text(sv); break;
                case 2: n.style.weight = cbor_get_int(sv); break;
                case 3: n.style.opacity = cbor_float_get_float8(sv); break;
              }
            }
            break;
          }
          case 7: n.hint = libcbor_text(v); break;
        }
      }
      nodes.push_back(std::move(n));
    }
  }
  cbor_decref(&root);
  return ok;
}

bool skip_libcbor(std::span<const std::uint8_t> bytes) {
  // The streaming decoder reads one head (or scalar) per call.
  std::size_t at = 0;
  while (at < bytes.size()) {
    const cbor_decoder_result r =
        cbor_stream_decode(bytes.data() + at, bytes.size() - at, &cbor_empty_callbacks, nullptr);
    if (r.status != CBOR_DECODER_FINISHED) return false;
    at += r.read;
  }
  return true;
}

// --- Shared data and benchmarks ----------------------------------------------

const std::vector<Node>& nodes() {
  static const std::vector<Node> n = make_nodes();
  return n;
}

bool same_nodes(const std::vector<Node>& a, const std::vector<Node>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Node& x = a[i];
    const Node& y = b[i];
    if (x.id != y.id || x.kind != y.kind || x.label != y.label || x.frame.height != y.frame.height ||
        x.children != y.children || x.visible != y.visible || x.style.font_family != y.style.font_family ||
        x.style.weight != y.style.weight || x.style.color[0] != y.style.color[0] || x.hint != y.hint) {
      return false;
    }
  }
  return true;
}

// Both encoders must write the same bytes and both decoders must see the same
// nodes, or the comparison means nothing.
const wr::Output& batch_check(const wr::Output& bytes) {
  static const bool checked = [&] {
    LibcborOut theirs;
    theirs.buffer.resize(bytes.size() + 64);
    encode_libcbor(nodes(), theirs);
    if (theirs.at != bytes.size() || std::memcmp(theirs.buffer.data(), bytes.data(), bytes.size()) != 0) {
      std::fprintf(stderr, "the two encoders disagree\n");
      std::abort();
    }
    std::vector<Node> decoded;
    const auto ours = decode_ours(bytes);
    if (!ours || !decode_libcbor(bytes, decoded) || !same_nodes(*ours, nodes()) || !same_nodes(decoded, nodes())) {
      std::fprintf(stderr, "the two decoders disagree\n");
      std::abort();
    }
    std::printf("batch: %d nodes, %zu bytes\n", kNodes, bytes.size());
    return true;
  }();
  static_cast<void>(checked);
  return bytes;
}

const wr::Output& batch() {
  static const wr::Output bytes = [] {
    wr::Output out;
    encode_ours(nodes(), out);
    return out;
  }();
  return batch_check(bytes);
}

void BM_decode_tavrin(benchmark::State& state) {
  const auto& bytes = batch();
  for (auto _ : state) {
    auto decoded = decode_ours(bytes);
    if (!decoded) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_decode_libcbor(benchmark::State& state) {
  const auto& bytes = batch();
  std::vector<Node> decoded;
  for (auto _ : state) {
    if (!decode_libcbor(bytes, decoded)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_skip_tavrin(benchmark::State& state) {
  const auto& bytes = batch();
  for (auto _ : state) {
    rd::Reader r{std::span(bytes)};
    if (!r.skip_value()) state.SkipWithError("skip failed");
    benchmark::DoNotOptimize(r.offset());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_skip_libcbor(benchmark::State& state) {
  const auto& bytes = batch();
  for (auto _ : state) {
    if (!skip_libcbor(bytes)) state.SkipWithError("skip failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_encode_tavrin(benchmark::State& state) {
  wr::Output out;
  for (auto _ : state) {
    out.clear();
    encode_ours(nodes(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

void BM_encode_libcbor(benchmark::State& state) {
  LibcborOut o;
  o.buffer.resize(batch().size() + 64);
  for (auto _ : state) {
    encode_libcbor(nodes(), o);
    benchmark::DoNotOptimize(o.buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * o.at));
}

BENCHMARK(BM_decode_tavrin);
BENCHMARK(BM_decode_libcbor);
BENCHMARK(BM_skip_tavrin);
BENCHMARK(BM_skip_libcbor);
BENCHMARK(BM_encode_tavrin);
BENCHMARK(BM_encode_libcbor);

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& times) {
    using Clock = tavrin::bench::RatioReporter::Clock;
    for (const char* pair : {"decode", "skip", "encode"}) {
      const std::string ours = std::string("BM_") + pair + "_tavrin";
      const std::string peer = std::string("BM_") + pair + "_libcbor";
      const auto real = times.ratio(peer, ours, Clock::real);
      const auto cpu = times.ratio(peer, ours, Clock::cpu);
      const auto fastest = times.fastest_ratio(peer, ours);
      if (!real || !cpu || !fastest) continue;
      std::printf("%-7s libcbor time / tavrin time = %s, processor time %s (median [spread]), fastest runs %.2f\n",
                  pair, tavrin::bench::spread_text(*real).c_str(), tavrin::bench::spread_text(*cpu).c_str(),
                  *fastest);
    }
  });
}
