#pragma once

// Test helpers: render-wire nodes with props, styles, gestures and children,
// built with the CBOR builder, for laying and hitting real mirrors.

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/RenderTree/mirror_test_support.h"
#include "desktop/RenderWire/render_tables.h"

namespace tavrin::desktop::render_tree::testing {

// Style keys of the render wire; a node declares the members its style
// carries by the same numbers.
enum StyleKey : std::uint64_t {
  kWidth = 4, kHeight = 5, kMaxWidthFill = 7, kFrameAlign = 10, kBackground = 12, kCornerRadius = 13, kShapeKind = 14,
  kHitDisabled = 22, kStrokeColor = 36, kStrokeWidth = 37, kStrokeAlign = 38, kHitShapeKind = 42, kHitInset = 43,
  kScale = 47
};
inline C colour(double alpha) { return C::arr({C::u(0), C::arr({C::u(10), C::u(20), C::u(30), C::f(alpha)})}); }

inline C num(double v) { return C::arr({C::u(1), C::f(v)}); }
inline C str(const char* s) { return C::arr({C::u(3), C::t(s)}); }

struct NodeDraft {
  std::uint64_t id;
  const char* atom;
  std::vector<std::pair<std::string, C>> props = {};
  std::vector<C> children = {};
  std::vector<std::pair<std::uint64_t, C>> style = {};
  std::vector<std::string> gestures = {};
};

inline C build(const NodeDraft& s) {
  std::vector<std::pair<std::uint64_t, C>> entries{{0, C::u(s.id)}, {1, C::t(s.atom)}};
  if (!s.props.empty()) {
    // Text keys go in the order of their encoded bytes: shorter first.
    auto props = s.props;
    std::sort(props.begin(), props.end(), [](const auto& a, const auto& b) {
      return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
    });
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(0xA0 + props.size())};
    for (const auto& [k, v] : props) {
      const auto kb = C::t(k).bytes();
      bytes.insert(bytes.end(), kb.begin(), kb.end());
      const auto vb = v.bytes();
      bytes.insert(bytes.end(), vb.begin(), vb.end());
    }
    entries.push_back({2, C::raw(bytes)});
  }
  if (!s.style.empty()) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(0xA0 + s.style.size())};
    for (const auto& [k, v] : s.style) {
      const auto kb = C::u(k).bytes();
      bytes.insert(bytes.end(), kb.begin(), kb.end());
      const auto vb = v.bytes();
      bytes.insert(bytes.end(), vb.begin(), vb.end());
    }
    entries.push_back({3, C::raw(bytes)});
  }
  if (!s.gestures.empty()) {
    std::vector<C> names;
    for (const auto& g : s.gestures) names.push_back(C::t(g));
    entries.push_back({5, C::arr(names)});
  }
  if (!s.children.empty()) {
    std::vector<C> items;
    for (const C& c : s.children) items.push_back(c);
    entries.push_back({12, C::arr(items)});
  }
  if (!s.style.empty()) {
    std::vector<std::uint64_t> keys;
    for (const auto& entry : s.style) {
      // Fill and fraction forms of a length share their member's number.
      const auto member = render_wire::schema::style_members(entry.first);
      if (member) keys.push_back(entry.first);
      if (entry.first == kMaxWidthFill) keys.push_back(render_wire::schema::style_key_of(RenderStyleMember::MaxWidth));
    }
    std::sort(keys.begin(), keys.end());
    std::vector<C> ms;
    for (auto k : keys) ms.push_back(C::u(k));
    entries.push_back({13, C::arr(ms)});
  }
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(0xA0 + entries.size())};
  for (const auto& [k, v] : entries) {
    const auto kb = C::u(k).bytes();
    bytes.insert(bytes.end(), kb.begin(), kb.end());
    const auto vb = v.bytes();
    bytes.insert(bytes.end(), vb.begin(), vb.end());
  }
  return C::raw(bytes);
}
inline C item(const NodeDraft& s) { return C::arr({C::u(0), build(s)}); }
inline C place_of(std::uint64_t id, std::uint64_t kind) { return C::arr({C::u(1), C::u(id), C::u(kind), C::null()}); }

inline NodeDraft sized(std::uint64_t id, double w, double h) {
  return {id, "stack", {{"axis", str("v")}}, {}, {{kWidth, C::f(w)}, {kHeight, C::f(h)}}};
}


}  // namespace tavrin::desktop::render_tree::testing
