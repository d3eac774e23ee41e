// The render wire's writer byte for byte: envelopes, whole trees,
// transactions, changes, nodes, updates, values, paints, curves and styles.

#include "core/interpreter/src/render/wire/render_wire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

namespace cbor = tavrin::render::wire::cbor;
namespace rw = tavrin::interpreter::render::wire;
namespace ir = tavrin::interpreter::render;
namespace compile = tavrin::interpreter::compile;
namespace motion = tavrin::interpreter::motion;
using tavrin::json::JsonObject;
using tavrin::json::JsonValue;

std::string hex(const cbor::Output& bytes) {
  std::string out;
  char buffer[3];
  for (auto byte : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(byte));
    out += buffer;
  }
  return out;
}

std::string hex_of(const std::function<void(cbor::Output&)>& write) {
  cbor::Output out;
  write(out);
  return hex(out);
}

// "spacer" and friends as the hex of their text items.
std::string text_hex(std::string_view text) {
  cbor::Output out;
  cbor::write_text(out, text);
  return hex(out);
}

rw::NodeRef node(std::uint64_t id, std::string atom, std::function<void(rw::EmittedNode&)> fill = {}) {
  auto made = std::make_shared<rw::EmittedNode>();
  made->id = id;
  made->atom = std::move(atom);
  if (fill) fill(*made);
  return made;
}

rw::WireValue value(ir::RenderValue::Value v) { return rw::WireValue{ir::RenderValue{std::move(v)}}; }

motion::MotionCurve ease_out(double seconds) {
  return motion::MotionCurve{std::nullopt, motion::Ease{motion::EaseKind::EaseOut, seconds}, motion::Repeat::None};
}

constexpr const char* kZero = "FB0000000000000000";
constexpr const char* kOne = "FB3FF0000000000000";

struct Golden {
  const char* name;
  std::function<void(cbor::Output&)> write;
  std::string expected;
};

void expect_goldens(const std::vector<Golden>& goldens) {
  for (const auto& golden : goldens) {
    EXPECT_EQ(hex_of(golden.write), golden.expected) << golden.name;
  }
}

TEST(RenderWireMessages, EnvelopesTreesTransactionsAndChanges) {
  rw::WholeTree quiet;
  rw::Transaction still;
  still.animated = false;
  still.changes.push_back(rw::ChangeRemove{4, std::nullopt});
  rw::Transaction scoped;
  scoped.scopes = {{2, std::nullopt}, {3, ease_out(0.25)}};
  scoped.content_visibility = 1;
  scoped.scroll = rw::ScrollToTop{7};
  const std::string plain_node = "A2" "0009" "01" + text_hex("x");
  expect_goldens({
      {"empty whole tree", [&](auto& o) { o = cbor::whole_tree_message(quiet); }, "83181C03A10300"},
      {"whole tree without animation",
       [&](auto& o) {
         rw::WholeTree tree;
         tree.without_animation = true;
         tree.content_visibility = 1;
         o = cbor::whole_tree_message(tree);
       },
       "83181C03A202010301"},
      {"empty transaction", [&](auto& o) { o = cbor::transaction_message(rw::Transaction{}); }, "83181C00A0"},
      {"transaction without animation", [&](auto& o) { o = cbor::transaction_message(still); },
       "83181C00A2" "0081" "830604F6" "048101"},
      {"scoped transaction", [&](auto& o) { o = cbor::transaction_message(scoped); },
       std::string("83181C00A3") + "03820107" + "0482008282" "02F6" "8203" "A1008301" "01FB3FD0000000000000" +
           "0501"},
      {"remove without exit", [&](auto& o) { cbor::write_change(o, rw::ChangeRemove{9, std::nullopt}); }, "830609F6"},
      {"insert into the overlay roots",
       [&](auto& o) { cbor::write_change(o, rw::ChangeInsert{rw::ParentOverlay{}, 0, node(9, "x")}); },
       "84078101008200" + plain_node},
      {"move under node 12", [&](auto& o) { cbor::write_change(o, rw::ChangeMove{5, rw::ParentNode{12}, 3}); },
       "840505" "82020C" "03"},
      {"move to the region roots", [&](auto& o) { cbor::write_change(o, rw::ChangeMove{5, rw::ParentRegion{}, 0}); },
       "84050581" "0000"},
      {"scroll to top", [&](auto& o) { cbor::write_scroll_request(o, rw::ScrollToTop{7}); }, "820107"},
      {"scroll to node", [&](auto& o) { cbor::write_scroll_request(o, rw::ScrollToNode{7, 1, 0.0}); },
       std::string("84000701") + kZero},
      {"empty gate", [&](auto& o) { cbor::write_tree_item(o, rw::Gate{3, 1, nullptr}); }, "84010301F6"},
  });
}

TEST(RenderWireNodes, NodeRecords) {
  expect_goldens({
      {"spacer", [](auto& o) { cbor::write_node(o, *node(5, "spacer")); }, "A20005" "01" + text_hex("spacer")},
      {"props in canonical order",
       [](auto& o) {
         cbor::write_node(o, *node(1, "t", [](rw::EmittedNode& n) {
           n.props = {{"ab", value(true)}, {"z", value(false)}, {"aa", value(std::string("q"))}};
         }));
       },
       "A30001" "01" + text_hex("t") + "02A3" + text_hex("z") + "8200F4" + text_hex("aa") + "8203" + text_hex("q") +
           text_hex("ab") + "8200F5"},
      {"empty style and regular weight are left out",
       [](auto& o) { cbor::write_node(o, *node(1, "t", [](rw::EmittedNode& n) { n.style.font_weight = 0; })); },
       "A20001" "01" + text_hex("t")},
      {"loading with bones drawn flat",
       [](auto& o) {
         cbor::write_node(o, *node(1, "t", [](rw::EmittedNode& n) { n.loading = {true, true, true}; }));
       },
       "A30001" "01" + text_hex("t") + "08A300F501F502F5"},
      {"declared press motion and press tint",
       [](auto& o) {
         cbor::write_node(o, *node(1, "t", [](rw::EmittedNode& n) {
           n.style_members = (std::uint64_t{1} << 28) | (std::uint64_t{1} << 29);
         }));
       },
       "A30001" "01" + text_hex("t") + "0D82182C183B"},
      {"names sorted and distinct, flags and element",
       [](auto& o) {
         cbor::write_node(o, *node(1, "t", [](rw::EmittedNode& n) {
           n.names = {"bb", "a", "bb", "c"};
           n.first_flag = true;
           n.second_flag = true;
           n.element = rw::AccessibilityElement{1, 0, std::string()};
         }));
       },
       "A60001" "01" + text_hex("t") + "0583" + text_hex("a") + text_hex("c") + text_hex("bb") +
           "0EF5" "10F5" "11A200010100"},
      {"children and entrance",
       [](auto& o) {
         cbor::write_node(o, *node(1, "stack", [](rw::EmittedNode& n) {
           n.entrance.play = rw::TransitionPlay{rw::TransitionShape{}, ease_out(0.25)};
           n.children = {node(2, "x")};
         }));
       },
       "A40001" "01" + text_hex("stack") + "0BA100A2" "00A400" + kOne + "0104" "02" + kZero + "03" + kZero +
           "01A1008301" "01FB3FD0000000000000" + "0C8182" "00A20002" "01" + text_hex("x")},
  });
}

TEST(RenderWireNodes, UpdatesClearAndRemove) {
  rw::NodeUpdate update;
  update.props = {{"gone", std::nullopt}, {"n", value(3.0)}};
  update.style = rw::WireStyle{};
  update.motion = std::optional<rw::WireMotion>{};
  update.gesture = std::optional<rw::Gesture>{rw::GestureCarousel{2}};
  update.loading = rw::Loading{};
  update.element = std::optional<rw::AccessibilityElement>{};
  EXPECT_EQ(hex_of([&](auto& o) { cbor::write_node_update(o, update); }),
            "A6" "00A2" + text_hex("n") + "8201FB4008000000000000" + text_hex("gone") + "F6" + "01A0" + "02F6" +
                "03820202" + "04A0" + "07F6");
  EXPECT_EQ(hex_of([&](auto& o) { cbor::write_node_update(o, rw::NodeUpdate{}); }), "A0");
}

TEST(RenderWireValues, EveryKind) {
  compile::Rgba white{255, 255, 255, 1};
  ir::RenderTextRun both;
  both.text = "a";
  both.underline = true;
  both.strikethrough = true;
  ir::RenderTextRun none;
  none.text = "a";
  ir::RenderMenuRow row;
  row.label = "m";
  row.checked = false;
  row.action_id = 4;
  JsonObject object;
  object.insert("zz", JsonValue::from_number(2));
  object.insert("a", JsonValue::from_vec({JsonValue::null(), JsonValue::from_bool(true)}));
  const std::string white_hex = std::string("820084") + "18FF18FF18FF" + kOne;
  expect_goldens({
      {"number 3", [](auto& o) { cbor::write_prop_value(o, value(3.0)); }, "8201FB4008000000000000"},
      {"number list", [](auto& o) { cbor::write_prop_value(o, value(std::vector<double>{0.0, -0.0})); },
       std::string("820282") + kZero + kZero},
      {"colour", [&](auto& o) { cbor::write_prop_value(o, value(compile::ColorValue{white})); }, "8204" + white_hex},
      {"fill of a vertical gradient",
       [&](auto& o) {
         compile::Gradient gradient{0, {{white, 0.0}}};
         cbor::write_prop_value(o, value(ir::RenderFill{gradient}));
       },
       std::string("820582") + "01A3" "0082FB3FE0000000000000" + kZero + "0182FB3FE0000000000000" + kOne +
           "0281" "82" + white_hex + kZero},
      {"offset", [](auto& o) { cbor::write_prop_value(o, value(std::pair<double, double>{1.0, 0.0})); },
       std::string("820682") + kOne + kZero},
      {"JSON with sorted keys and float numbers",
       [&](auto& o) { cbor::write_prop_value(o, value(JsonValue::from_object(object))); },
       "8208A2" + text_hex("a") + "82F6F5" + text_hex("zz") + "FB4000000000000000"},
      {"params map", [](auto& o) {
         cbor::write_prop_value(o, value(ir::RenderParams{{"k", JsonValue::from_number(2)}}));
       },
       "8212A1" + text_hex("k") + "FB4000000000000000"},
      {"runs with and without decorations",
       [&](auto& o) { cbor::write_prop_value(o, value(std::vector<ir::RenderTextRun>{both, none})); },
       "820A82" "A300" + text_hex("a") + "04F505F5" "A100" + text_hex("a")},
      {"menu row", [&](auto& o) { cbor::write_prop_value(o, value(std::vector<ir::RenderMenuRow>{row})); },
       "820C81A300" + text_hex("m") + "03F40504"},
      {"segments", [](auto& o) {
         cbor::write_prop_value(o, value(std::vector<ir::RenderSegment>{{"v", "l"}}));
       },
       "820B8182" + text_hex("v") + text_hex("l")},
      {"format", [](auto& o) {
         ir::RenderFormat format;
         format.kind = 3;
         format.prefix = "p";
         format.bare_seconds = false;
         cbor::write_prop_value(o, value(format));
       },
       "820FA2" "0003" "02" + text_hex("p")},
      {"named press", [](auto& o) { cbor::write_prop_value(o, value(ir::RenderPress{"soft"})); },
       "82108200" + text_hex("soft")},
      {"text input display", [](auto& o) { cbor::write_prop_value(o, rw::WireValue{rw::TextInputDisplay{"ab", {0, 1}}}); },
       "8313" + text_hex("ab") + "820001"},
      {"node value", [](auto& o) { cbor::write_prop_value(o, rw::WireValue{rw::TreeItem{node(3, "x")}}); },
       "82148200A20003" "01" + text_hex("x")},
      {"images", [](auto& o) {
         cbor::write_prop_value(o, rw::WireValue{rw::WireImage{2, 300}});
         cbor::write_prop_value(o, rw::WireValue{rw::WireImage{3, 0}});
       },
       "8215820219012C" "82158103"},
      {"destinations without step", [](auto& o) {
         rw::Destinations destinations;
         destinations.entries = {{"home", node(8, "x")}};
         cbor::write_prop_value(o, rw::WireValue{destinations});
       },
       "830D8182" + text_hex("home") + "A20008" "01" + text_hex("x") + "F6"},
  });
}

TEST(RenderWireValues, QrSymbolCarriesItsPackedModules) {
  rw::QrSymbol symbol;
  symbol.size = 21;
  symbol.modules.assign(56, 0x80);
  symbol.first_paint = {1, std::nullopt};
  symbol.second_paint = {2, 300};
  symbol.text = "t";
  const auto bytes = hex_of([&](auto& o) { cbor::write_prop_value(o, rw::WireValue{symbol}); });
  std::string modules = "9838";
  for (int i = 0; i < 56; ++i) modules += "1880";
  EXPECT_EQ(bytes, "8216A5" "0015" "01" + modules + "02A10001" "03A2000201" "19012C" "04" + text_hex("t"));
}

TEST(RenderWirePaints, ColoursCurvesPlaysAndStyles) {
  rw::TransitionShape plain;
  rw::TransitionShape moving;
  moving.edge = 3;
  moving.fades = true;
  moving.distance = 0.5;
  rw::WireStyle fraction;
  fraction.width = rw::WidthFraction{0.5, std::nullopt};
  rw::WireStyle edges;
  edges.edges = std::vector<std::uint8_t>{3, 0, 3};
  rw::WireStyle mixed;
  mixed.padding_top = 1;
  mixed.max_width = rw::MaxWidthFill{};
  mixed.font_weight = 2;
  mixed.hit_disabled = true;
  mixed.clip = true;
  mixed.text_scale = 1;
  auto style_hex = [](const rw::WireStyle& style) {
    return hex_of([&](auto& o) {
      auto record = cbor::RenderRecordWriter::begin(o);
      cbor::write_style(record, style);
      record.finish();
    });
  };
  expect_goldens({
      {"white in both appearances", [](auto& o) { cbor::write_color(o, compile::Rgba{255, 255, 255, 1}); },
       "82008418FF18FF18FFFB3FF0000000000000"},
      {"pair and adaptive",
       [](auto& o) {
         cbor::write_color(o, compile::ColorPair{{1, 2, 3, 1}, {4, 5, 6, 0}});
         cbor::write_color(o, compile::AdaptiveColor{0.5});
       },
       std::string("830184010203") + kOne + "84040506" + kZero + "8202FB3FE0000000000000"},
      {"ease out", [](auto& o) { cbor::write_curve(o, ease_out(0.25)); }, "A1008301" "01FB3FD0000000000000"},
      {"repeat forever, reversing",
       [](auto& o) {
         auto curve = ease_out(0.25);
         curve.repeat = motion::Repeat::Autoreverse;
         cbor::write_curve(o, curve);
         curve.repeat = motion::Repeat::Forward;
         curve.delay = 0.0;
         cbor::write_curve(o, curve);
       },
       std::string("A3008301" "01FB3FD0000000000000" "02F5" "03F5") + "A3008301" "01FB3FD0000000000000" "01" +
           kZero + "02F5"},
      {"spring and timing curve",
       [](auto& o) {
         cbor::write_curve(o, motion::MotionCurve{std::nullopt, motion::Spring{1, 0, 0}, motion::Repeat::None});
         cbor::write_curve(o,
                           motion::MotionCurve{std::nullopt, motion::TimingCurve{0, 0, 0, 0, 1}, motion::Repeat::None});
       },
       std::string("A1008402") + kOne + kZero + kZero + "A1008600" + kZero + kZero + kZero + kZero + kOne},
      {"plain transition shape",
       [&](auto& o) { cbor::write_transition_play(o, rw::TransitionPlay{plain, ease_out(0.25)}); },
       std::string("A200A400") + kOne + "0104" "02" + kZero + "03" + kZero + "01A1008301" "01FB3FD0000000000000"},
      {"moving, fading shape with a distance",
       [&](auto& o) { cbor::write_transition_play(o, rw::TransitionPlay{moving, ease_out(0.25)}); },
       std::string("A200A700") + kOne + "0104" "02" + kZero + "03" + kZero + "0403" "05F5" "06FB3FE0000000000000" +
           "01A1008301" "01FB3FD0000000000000"},
  });
  EXPECT_EQ(style_hex(rw::WireStyle{}), "A0");
  EXPECT_EQ(style_hex(fraction), "A11818FB3FE0000000000000");
  EXPECT_EQ(style_hex(edges), "A118348200" "03");
  EXPECT_EQ(style_hex(mixed), std::string("A600") + kOne + "07F5" "1202" "16F5" "17F5" "1839" + kOne);
  EXPECT_EQ(rw::style_members_of(mixed),
            (std::uint64_t{1} << 0) | (std::uint64_t{1} << 7) | (std::uint64_t{1} << 44) | (std::uint64_t{1} << 45));
}

TEST(RenderWirePaints, MotionAtomsSortTheirNamesAndMotionsCarryTheirSettings) {
  rw::MotionAtomRecord atom;
  atom.kind = 16;
  atom.curves = {{"main", ease_out(0.25)}, {"b", ease_out(0.25)}};
  atom.scalars = {{"scale", 0.5}, {"to", 1}};
  atom.name = "press-scale";
  atom.reduce_motion = 1;
  atom.phases = {{true, 0.5, std::nullopt}, {false, 1, std::nullopt}};
  const std::string curve = "A1008301" "01FB3FD0000000000000";
  const std::string atom_hex = "A6" "0010" "01A2" + text_hex("b") + curve + text_hex("main") + curve + "02A2" +
                               text_hex("to") + kOne + text_hex("scale") + "FB3FE0000000000000" + "03" +
                               text_hex("press-scale") + "0401" + "0582" "8201FB3FE0000000000000" "8300" + kOne + "F6";
  EXPECT_EQ(hex_of([&](auto& o) { cbor::write_motion_atom(o, atom); }), atom_hex);

  rw::WireMotion motion;
  motion.atom = rw::MotionAtomRecord{};
  motion.haptic = false;
  motion.play_level = 2;
  motion.animate_on = JsonValue::from_number(1);
  EXPECT_EQ(hex_of([&](auto& o) { cbor::write_motion(o, motion); }),
            std::string("A500A10000" "04") + kOne + "0BF4" "0CF5" "0DF5");
  motion.haptic = true;
  motion.play_level = 1;
  motion.animate_on.reset();
  EXPECT_EQ(hex_of([&](auto& o) { cbor::write_motion(o, motion); }), "A300A10000" "0AF5" "0CF5");
}

TEST(RenderWireValues, JsonDeeperThanTheFormatAllowsIsCut) {
  JsonValue deep = JsonValue::from_number(1);
  for (int i = 0; i < 200; ++i) deep = JsonValue::from_vec({deep});
  cbor::Output out;
  cbor::write_json(out, deep);
  // 128 one-element arrays, then null where the 129th would open.
  ASSERT_EQ(out.size(), 129u);
  EXPECT_EQ(out[127], 0x81);
  EXPECT_EQ(out[128], 0xF6);
}

TEST(RenderWireNodesDeathTest, NestingBeyondTheFormatEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  rw::NodeRef deep = node(0, "x");
  for (std::uint64_t id = 1; id <= 128; ++id) {
    deep = node(id, "x", [&](rw::EmittedNode& n) { n.children = {deep}; });
  }
  EXPECT_DEATH(
      {
        cbor::Output out;
        cbor::write_node(out, *deep);
      },
      "");
}

}  // namespace
