#pragma once

// Test helpers: render-wire updates built with the CBOR builder, and an
// outcome summarised as short lines ("Stood 5 @0", "Gone 7", ...).

#include <string>
#include <vector>

#include "desktop/RenderTree/render_mirror.h"
#include "desktop/WireBytes/testing/cbor_builder.h"

namespace tavrin::desktop::render_tree::testing {

using desktop::testing::C;

inline C node(std::uint64_t id, std::vector<C> children = {}, const char* atom = "flow") {
  std::vector<C> items;
  for (auto& c : children) items.push_back(C::arr({C::u(0), c}));
  if (items.empty()) return C::map({{0, C::u(id)}, {1, C::t(atom)}});
  return C::map({{0, C::u(id)}, {1, C::t(atom)}, {12, C::arr(items)}});
}
inline C with_props(std::uint64_t id, C props, const char* atom = "flow") {
  return C::map({{0, C::u(id)}, {1, C::t(atom)}, {2, std::move(props)}});
}
inline C child(C n) { return C::arr({C::u(0), std::move(n)}); }
inline C gate(std::uint64_t id, std::optional<C> n = std::nullopt) {
  return C::arr({C::u(1), C::u(id), C::u(0), n ? *n : C::null()});
}
inline C whole(std::vector<C> regions, std::vector<C> overlays = {}, C visibility = C::u(0)) {
  return C::arr({C::u(28), C::u(3), C::map({{0, C::arr(regions)}, {1, C::arr(overlays)}, {3, visibility}})});
}
inline C transaction(std::vector<C> changes) {
  return C::arr({C::u(28), C::u(0), C::map({{0, C::arr(changes)}})});
}
inline C region() { return C::arr({C::u(0)}); }
inline C overlay() { return C::arr({C::u(1)}); }
inline C under(std::uint64_t id) { return C::arr({C::u(2), C::u(id)}); }
inline C insert(C parent, std::uint64_t index, C child_item) {
  return C::arr({C::u(7), std::move(parent), C::u(index), std::move(child_item)});
}
inline C curve(double duration) { return C::map({{0, C::arr({C::u(1), C::u(3), C::f(duration)})}}); }
inline C exit_play(double duration) {
  C shape = C::map({{0, C::f(1)}, {1, C::u(4)}, {2, C::f(0)}, {3, C::f(0)}});
  return C::map({{0, shape}, {1, curve(duration)}});
}
inline C remove(std::uint64_t id, std::optional<C> exit = std::nullopt) {
  return C::arr({C::u(6), C::u(id), exit ? *exit : C::null()});
}
inline C move(std::uint64_t id, C parent, std::uint64_t index) {
  return C::arr({C::u(5), C::u(id), std::move(parent), C::u(index)});
}
inline C update(std::uint64_t id, C map) { return C::arr({C::u(3), C::u(id), std::move(map)}); }

inline std::string line(const MirrorStep& s) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, step::Stood>) {
          return "Stood " + std::to_string(id_of(x.member).raw_value) +
                 (x.position ? " @" + std::to_string(*x.position) : std::string());
        } else if constexpr (std::is_same_v<T, step::Gone>) {
          return "Gone " + std::to_string(id_of(x.member).raw_value);
        } else if constexpr (std::is_same_v<T, step::Leaving>) {
          return "Leaving " + std::to_string(x.place->id.raw_value) + " " + std::to_string(x.node->id.raw_value);
        } else if constexpr (std::is_same_v<T, step::Moved>) {
          return "Moved " + std::to_string(id_of(x.member).raw_value) + " " + std::to_string(x.from) + "->" +
                 std::to_string(x.to);
        } else if constexpr (std::is_same_v<T, step::Updated>) {
          return "Updated " + std::to_string(x.node->id.raw_value);
        } else {
          return "PathChanged " + std::to_string(x.owner->id.raw_value) + " before " +
                 (x.before ? std::to_string(x.before->id.raw_value) : std::string("none"));
        }
      },
      s);
}

inline std::vector<std::string> lines(const MirrorOutcome& o) {
  std::vector<std::string> out;
  for (const auto& s : o.steps) out.push_back(line(s));
  for (const auto& f : o.faults) out.push_back(to_string(f));
  return out;
}

inline std::vector<std::uint64_t> standing_ids(const RenderMirror& mirror) {
  std::vector<std::uint64_t> out;
  for (const auto& n : mirror.standing_nodes()) out.push_back(n->id.raw_value);
  return out;
}

}  // namespace tavrin::desktop::render_tree::testing
