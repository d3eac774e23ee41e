// Parses and evaluates arbitrary expression texts against a small set of
// parameters; any text must give a value or a failure.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/composition/composition.h"
#include "platform/composition/expression.h"

using namespace tavrin::platform::composition;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Compositor compositor;
  static auto visual = compositor.create<SpriteVisual>();
  static auto animation = [] {
    auto a = std::make_shared<ExpressionAnimation>("0");
    a->set_reference_parameter("h0", visual);
    a->set_scalar_parameter("s", 2.5);
    a->set_vector3_parameter("v", {1, 2, 3});
    return a;
  }();
  auto e = Expression::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!e) return 0;
  ExpressionContext c;
  c.animation = animation.get();
  c.target = visual.get();
  c.starting_value = Value(Vector2{1, 2});
  (void)e->evaluate(c);
  return 0;
}
