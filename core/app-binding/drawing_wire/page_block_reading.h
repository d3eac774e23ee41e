#pragma once

// Reading an agent page's blocks out of its JSON definition: the answer of
// the pure question of kind 129. The backend writes a page as an array of
// block objects; each readable one becomes a `PageBlock`, every unreadable
// block, item, stat, point, scale or row is left out silently, so reading
// never fails as a whole.
//
// Pure functions of their arguments; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app-binding/drawing_wire/page_blocks.h"
#include "core/base/json_value.h"

namespace tavrin::drawing_wire::page_reading {

// What a page is read with: its key (the control path), which is also the
// context text of its prompt actions, and the page's control values (the
// local values of its controls, by control id).
struct PageContext {
  std::optional<std::string> context;
  const json::JsonObject* control_values = nullptr;
};

// The context of kind 129: the page's control-state object is the value of
// `control_values` under the page key, when that value is an object. The
// context points into `control_values`, which must outlive it.
[[nodiscard]] PageContext page_context(const std::optional<json::JsonValue>& control_values,
                                       const std::optional<std::string>& control_path);

// The blocks of a page: every object of the array that reads, in order. A
// value that is not an array has no blocks.
[[nodiscard]] std::vector<PageBlock> decode_page(const json::JsonValue& blocks, const PageContext& context);
[[nodiscard]] std::optional<PageBlock> decode_block(const json::JsonObject& block, const PageContext& context);

// A picture of a page, loaded apart from its blocks: a figure's media (kind
// 0) or a collection item's (kind 1), by the block's index among the readable
// blocks and the item's among the kept items.
struct PagePictureEntry {
  std::uint8_t kind = 0;
  PagePicturePlace place;
  std::string media;
  friend bool operator==(const PagePictureEntry&, const PagePictureEntry&) = default;
};
// Every picture of a page in block order, and within a collection in item
// order. The items' controls are read without stored values, so an item
// keeps the index it has in the blocks.
[[nodiscard]] std::vector<PagePictureEntry> pictures(const json::JsonValue& blocks, const PageContext& context);

// --- The readers the blocks are built from ---

// A whole number below 10^15 in magnitude as its integer, any other number
// in the shortest positional decimal that reads back the same.
[[nodiscard]] std::string number_text(double value);
// A whole rank below 2^53 in magnitude with its English ordinal ending.
[[nodiscard]] std::optional<std::string> rank_text(double rank);
// **strong** runs take emphasis 1, *soft* runs emphasis 2.
[[nodiscard]] PageText split_runs(std::string_view text);
[[nodiscard]] std::vector<PageProseSegment> read_prose(std::string_view markdown);

// The title, id and context text a tap's prompt is sent with.
struct TapContext {
  std::string title;
  std::optional<std::string> id;
  std::optional<std::string> context;
};
[[nodiscard]] std::optional<PageAction> read_tap(const json::JsonObject& props, const TapContext& context);
[[nodiscard]] std::optional<PageLabeledAction> read_labeled_action(const json::JsonObject& props,
                                                                   const std::optional<std::string>& context);
[[nodiscard]] std::optional<PageHeroStat> read_hero_stat(const json::JsonObject& props);
[[nodiscard]] std::optional<PageScale> read_scale(const json::JsonObject& props);
[[nodiscard]] std::optional<PageScatterPoint> read_point(const json::JsonObject& props);
// The control of an item's "control" object; `stored` replaces its "value".
[[nodiscard]] std::optional<PageControl> read_control(const json::JsonObject& control, const json::JsonValue* stored);

// The rows of a grid of `count` items in two columns: [0, r mod 2] pairs and
// a last single row (none in the list) when the count is odd.
[[nodiscard]] std::vector<std::optional<std::uint8_t>> grid_rows(std::size_t count);

// A tap's target names a page of the product: a text of 1 to 1024 bytes with
// no white space or control character.
[[nodiscard]] bool is_page_reference(std::string_view text);

}  // namespace tavrin::drawing_wire::page_reading
