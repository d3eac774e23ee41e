#pragma once

// The two records every definition compiler works against. `CompileContext`
// is one per definition being compiled: what the definition may use (the
// vocabulary, its design tokens, style presets and motion atoms, routes,
// overlays, lookups) and what it gathers (the reads record of the node being
// compiled, the table of read source fields, the armed read of an overlay).
// `CompileScope` is what is bound around the place being compiled; a parent
// hands a copy to its children and never sees their changes.
//
// Owner: one compiling thread at a time. `FieldReads` is the only member
// shared beyond the compile; it takes its lock on every update.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/interpreter/src/compile/compiler/motion.h"
#include "core/interpreter/src/vocabulary/ordered_map.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

namespace tavrin::interpreter::compile {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;
using vocabulary::OrderedMap;
using vocabulary::OrderedSet;
using vocabulary::VocabularyDocument;

// A colour of the definitions: one colour, a light and a dark colour, or the
// adaptive colour the desktop picks, with an opacity.
struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0;
  double alpha = 1;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};
struct ColorPair {
  Rgba light, dark;
  friend bool operator==(const ColorPair&, const ColorPair&) = default;
};
struct AdaptiveColor {
  double alpha = 1;
  friend bool operator==(const AdaptiveColor&, const AdaptiveColor&) = default;
};
// Case 0 single, 1 pair, 2 adaptive.
using ColorValue = std::variant<Rgba, ColorPair, AdaptiveColor>;

struct ShadowLayer {
  ColorValue color;
  double radius = 0, x = 0, y = 0, spread = 0;
};
using ShadowLayers = std::shared_ptr<const std::vector<ShadowLayer>>;

// A typography style: its size and weight (regular 0, medium 1, semibold 2,
// bold 3).
struct TypographyStyle {
  double size = 0;
  std::uint8_t weight = 0;
};

// A glass variant of the tokens' "glass" table.
struct GlassVariant {
  // 0 ultra_thin, 1 regular.
  std::uint8_t material_kind = 0;
  std::optional<double> material_opacity;
  std::optional<ColorValue> tint;
  struct Border {
    ColorValue color;
    double width = 0;
  };
  std::optional<Border> border;
  struct DropFill {
    ColorValue color;
    double blur = 0;
    double y = 0;
  };
  std::optional<DropFill> drop_fill;
  struct Native {
    // 0 clear, 1 regular.
    std::uint8_t style = 0;
    bool interactive = true;
    bool material = false;
  };
  std::optional<Native> native;
  std::vector<ShadowLayer> shadows;
};

// The definition's "tokens" section as the tokens reader filled it; the
// compilers only look names up (exact bytes).
struct DesignTokens {
  OrderedMap<ColorValue> colors;
  OrderedMap<TypographyStyle> typography;
  OrderedMap<double> tracking;
  OrderedMap<double> radius;
  OrderedMap<double> border;
  OrderedMap<double> spacing;
  OrderedMap<ShadowLayers> shadows;
  OrderedMap<std::shared_ptr<const GlassVariant>> glass;
  // The section as written.
  json::JsonValue source;
};

// The definition being compiled (a screen, a component, an overlay), as far
// as the compilers check names against it.
struct DefinitionOwner {
  // Declared locals with their types; none when the definition has no table
  // (then every local name passes).
  std::optional<OrderedMap<vocabulary::LocalType>> locals;
  OrderedSet anchors;
  // Names that the "destinations" props anywhere in the screen's tree declare.
  OrderedSet destinations;
  OrderedSet overlays;
  OrderedSet routes;
};

// For each binding-source head, the fields read anywhere in a definition.
class FieldReads {
 public:
  void add(std::string_view head, std::string_view field);
  [[nodiscard]] std::map<std::string, std::set<std::string>> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::set<std::string>, std::less<>> fields_;
};

// Where the screen clock may be read: 0 a node kept true to the clock (only
// as a threshold), 1 an action (no rule), 2 anywhere else (never).
enum class ClockMode : std::uint8_t { Node = 0, Action = 1, Reactive = 2 };

// What one node reads while it compiles.
struct ReadsRecord {
  enum class State : std::uint8_t { Active = 0, ReadsData = 1, Inactive = 2 };
  OrderedSet data_names;
  OrderedSet sources;
  State state = State::Inactive;

  [[nodiscard]] bool active() const noexcept { return state != State::Inactive; }
};

struct CompileContext {
  std::shared_ptr<const VocabularyDocument> vocabulary;
  std::shared_ptr<const DesignTokens> tokens = std::make_shared<DesignTokens>();
  // The definition's "styles" section: preset name → value.
  std::shared_ptr<const JsonObject> presets = std::make_shared<JsonObject>();
  std::shared_ptr<const motion::MotionAtoms> motion_atoms = std::make_shared<motion::MotionAtoms>();
  // Routes known to the definition compiler beyond the owner's own.
  OrderedSet routes;
  std::optional<std::string> overlay_name;
  OrderedSet overlay_registry;
  OrderedSet lookups;
  ReadsRecord reads;
  std::shared_ptr<FieldReads> field_reads = std::make_shared<FieldReads>();
  bool armed_read = false;
  ClockMode clock_place = ClockMode::Reactive;
  ClockMode clock_node = ClockMode::Node;

  void set_lookups(OrderedSet names) { lookups = std::move(names); }
  // A shared reference to the named motion atom that keeps the definition's
  // atoms alive; null when there is none.
  [[nodiscard]] std::shared_ptr<const motion::MotionAtom> motion_atom(std::string_view name) const;
};

// Restores the members a step changes for the time of one node or action,
// on every exit.
class SavedPlace {
 public:
  explicit SavedPlace(CompileContext& context)
      : context_(context), reads_(context.reads), clock_place_(context.clock_place) {}
  SavedPlace(const SavedPlace&) = delete;
  SavedPlace& operator=(const SavedPlace&) = delete;
  ~SavedPlace() {
    context_.reads = std::move(reads_);
    context_.clock_place = clock_place_;
  }

 private:
  CompileContext& context_;
  ReadsRecord reads_;
  ClockMode clock_place_;
};

struct CompileScope {
  // Names bound around the place: repeat items with their derived names,
  // items of node-valued props and run groups.
  OrderedSet names;
  // The bound names whose values come from the screen data.
  OrderedSet data_names;
  std::shared_ptr<const DefinitionOwner> owner = std::make_shared<DefinitionOwner>();
  bool reads_data = false;
  bool in_protected_panel = false;

  // A copy that binds the item name and "<item>_index", "<item>_first",
  // "<item>_last".
  [[nodiscard]] CompileScope with_item(std::string_view item) const;
};

// The four names an item binds, in order.
[[nodiscard]] std::vector<std::string> item_names(std::string_view item);

// `scope::check_local`: with no locals table any name passes; otherwise the
// name must be declared ("<context>: undeclared local <name>") and, when a
// type is required, be of it ("<context>: local <name> must be <type>").
[[nodiscard]] std::optional<std::string> check_local(const CompileScope& scope, std::string_view context,
                                                     std::string_view name,
                                                     std::optional<vocabulary::LocalType> type);

// Not empty, an ASCII letter or "_" first, then ASCII letters, digits or "_".
[[nodiscard]] bool is_identifier(std::string_view text) noexcept;

// Unknown member names sorted by their bytes, written `["a", "z"]`.
[[nodiscard]] std::string debug_list(std::vector<std::string> names);
// The member names of `object` that `allowed` refuses, unsorted.
template <class Allowed>
[[nodiscard]] std::vector<std::string> unknown_keys(const JsonObject& object, Allowed&& allowed) {
  std::vector<std::string> unknown;
  for (const auto& member : object) {
    if (!allowed(std::string_view(member.key))) unknown.push_back(member.key);
  }
  return unknown;
}

}  // namespace tavrin::interpreter::compile
