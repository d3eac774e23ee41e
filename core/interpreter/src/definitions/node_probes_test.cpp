#include "core/interpreter/src/definitions/node_probes.h"

#include <gtest/gtest.h>

#include "core/interpreter/src/bundle/store/bundle_store.h"
#include "core/interpreter/src/bundle/store/public_seed.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"

namespace tavrin::interpreter::definitions {
namespace {

using compile::AdaptiveColor;
using compile::ColorPair;
using compile::CompiledProp;
using compile::Rgba;
using Props = compile::OrderedMap<CompiledProp>;

Props props_of(std::vector<std::pair<std::string, CompiledProp::Value>> members) {
  Props props;
  for (auto& [name, value] : members) props.insert(name, CompiledProp{std::move(value)});
  return props;
}

TEST(NodeProbes, PaintsVisibly) {
  const compile::Gradient pale{0, {{Rgba{250, 250, 250, 1}, 0}, {Rgba{255, 255, 255, 1}, 1}}};
  compile::Gradient red = pale;
  red.stops.push_back({Rgba{255, 0, 0, 1}, 1});
  struct Case {
    const char* name;
    Props props;
    bool visible;
  };
  const Case cases[] = {
      {"no props", Props(), false},
      {"white fill", props_of({{"fill", compile::ColorOrGradient{Rgba{255, 255, 255, 1}}}}), false},
      {"black at 0.1", props_of({{"fill", compile::ColorOrGradient{Rgba{0, 0, 0, 0.1}}}}), false},
      {"black at 0.2", props_of({{"fill", compile::ColorOrGradient{Rgba{0, 0, 0, 0.2}}}}), true},
      {"yellow", props_of({{"fill", compile::ColorOrGradient{Rgba{255, 255, 0, 1}}}}), true},
      {"dark pair", props_of({{"fill", compile::ColorOrGradient{ColorPair{Rgba{0, 0, 0, 1}, Rgba{255, 255, 255, 1}}}}}),
       true},
      {"adaptive", props_of({{"fill", compile::ColorOrGradient{AdaptiveColor{1}}}}), true},
      {"pale gradient", props_of({{"fill", compile::ColorOrGradient{pale}}}), false},
      {"red stop", props_of({{"fill", compile::ColorOrGradient{red}}}), true},
      {"bound fill", props_of({{"fill", compile::ColorOrGradient{compile::BoundExpression{}}}}), true},
      // A fill that is no paint is passed over for the stroke.
      {"text fill, bound stroke",
       props_of({{"fill", CompiledProp::Text{"x"}},
                 {"stroke_color", CompiledProp::ColorOrExpression{expression::ExpressionBox{}}}}),
       true},
      {"literal white stroke",
       props_of({{"stroke_color", CompiledProp::ColorOrExpression{compile::ColorValue{Rgba{255, 255, 255, 1}}}}}),
       false},
      {"stroke of another kind", props_of({{"stroke_color", 3.0}}), false},
      {"other props only", props_of({{"width", 3.0}}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(paints_visibly(c.props), c.visible) << c.name;
}

TEST(NodeProbes, TextCharset) {
  EXPECT_EQ(text_charset(props_of({{"charset", CompiledProp::Text{"hex"}}})), TextCharset::Hex);
  EXPECT_EQ(text_charset(props_of({{"charset", CompiledProp::Text{"alphanumeric"}}})), TextCharset::Alphanumeric);
  EXPECT_EQ(text_charset(props_of({{"charset", CompiledProp::Text{"HEX"}}})), TextCharset::Default);
  EXPECT_EQ(text_charset(props_of({{"charset", 1.0}})), TextCharset::Default);
  EXPECT_EQ(text_charset(Props()), TextCharset::Default);
}

TEST(NodeProbes, PlainScreensOfTheSeed) {
  auto seed = bundle::read_public_seed_text(bundle::public_seed_text()).value();
  auto vocabulary = vocabulary::parse_document(vocabulary::desktop_vocabulary_text()).value();
  auto definition =
      compile::compile_chunk_set(compile::ChunkSet{seed.manifest, seed.chunks}, {}, vocabulary, {}).value();
  EXPECT_TRUE(is_plain_screen(*definition, "update_required"));
  EXPECT_NE(plain_screen(*definition, "update_required"), nullptr);
  EXPECT_FALSE(is_plain_screen(*definition, "nowhere"));
  EXPECT_EQ(plain_screen(*definition, "nowhere"), nullptr);
}

}  // namespace
}  // namespace tavrin::interpreter::definitions
