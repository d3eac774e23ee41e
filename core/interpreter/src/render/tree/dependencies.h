#pragma once

// What a planned node's rendering reads: dependency keys (paths into the
// bound data that stop before the first computed step), a 64-bit summary of
// the keys' root names, and clock thresholds, the moments at which a
// comparison against the device clock changes its outcome. Whoever decides
// which planned nodes to plan again compares changed paths with the keys and
// the root mask, and wakes a node when the clock passes one of its
// thresholds.
//
// Nothing here fails, on any expression. Owner: the interpreter kernel's
// thread, for one planning pass.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/interpreter/src/expression/evaluate.h"
#include "core/interpreter/src/expression/expression.h"

namespace tavrin::interpreter::render::tree {

// One segment of a dependency key: the four cases of a path step, owned.
struct PlanKey {
  struct Name {
    std::string name;
  };
  struct Index {
    std::uint64_t index = 0;
  };
  struct Computed {
    expression::ExpressionBox expression;
  };
  struct Value {
    json::JsonValue value;
  };
  std::variant<Name, Index, Computed, Value> segment;

  // Same case and: names by bytes, indexes by number, computed steps by
  // equal expressions, values by JSON equality (NaN equals nothing).
  friend bool operator==(const PlanKey& a, const PlanKey& b);
};

// A path into the bound data, in path order; it may be empty.
using DependencyKey = std::vector<PlanKey>;

// The root names met in one planning pass and their bits. Names are added,
// never removed or renumbered during a pass; the 64th and every later
// distinct name share bit 63.
class RootNameTable {
 public:
  // The name's bit, adding the name when it is new.
  unsigned bit_for(const std::string& name);
  // The name's bit, or none when the name was never added.
  [[nodiscard]] std::optional<unsigned> find(const std::string& name) const;
  [[nodiscard]] std::size_t size() const noexcept { return bits_.size(); }

 private:
  std::map<std::string, unsigned, std::less<>> bits_;
};

struct ClockThreshold {
  // An expression that does not read the clock.
  expression::ExpressionBox threshold;
  // The comparison changes only once the clock has passed the threshold,
  // rather than at the threshold itself.
  bool flips_after = false;

  struct Wake {
    bool pending = false;
    // Milliseconds since the epoch.
    std::int64_t time = 0;
    friend bool operator==(const Wake&, const Wake&) = default;
  };
  // The moment the threshold flips, read against the scope's device clock:
  // pending while the clock has not reached it.
  [[nodiscard]] Wake wake_time(const expression::EvaluationScope& scope) const;
};

struct DependencySet {
  // No two equal, in the order first added.
  std::vector<DependencyKey> keys;
  // In the order found; duplicates are kept.
  std::vector<ClockThreshold> thresholds;
  // Bit i: some key's first segment is the name the table maps to i.
  std::uint64_t root_mask = 0;

  void add_key(DependencyKey key, RootNameTable& table);
};

namespace dependencies {

// Adds every key and every clock threshold of one expression.
void collect(DependencySet& set, const expression::Expression& expression, RootNameTable& table);

}  // namespace dependencies

// Structural equality of expression trees (literals by JSON equality).
[[nodiscard]] bool expressions_equal(const expression::Expression& a, const expression::Expression& b);

}  // namespace tavrin::interpreter::render::tree

namespace tavrin::interpreter::expression {

// Appends the expression's clock thresholds to `out` and returns true when
// it reads the clock in a way no threshold describes (continuous use); a
// caller that gets true discards what was appended.
bool clock_thresholds(const Expression& expression, std::vector<render::tree::ClockThreshold>& out);
// True when the expression reads the device clock at all.
[[nodiscard]] bool reads_clock(const Expression& expression);

}  // namespace tavrin::interpreter::expression
