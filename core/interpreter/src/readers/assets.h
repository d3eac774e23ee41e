#pragma once

// Small readers of definitions and bundles: one asset entry of a
// definition's asset maps, and a bundle's tier word.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/readers/definition_fault.h"

namespace tavrin::interpreter {

struct AssetEntry {
  std::string hash;
  std::string ext;

  // "hash" then "ext", each a required text.
  [[nodiscard]] static Expected<AssetEntry, DefinitionFault> read(const json::JsonValue& value);
  friend bool operator==(const AssetEntry&, const AssetEntry&) = default;
};

enum class Tier : std::uint8_t { Public = 0, Account = 1 };
// "public" or "account", exact bytes.
[[nodiscard]] std::optional<Tier> parse_tier(std::string_view word);

}  // namespace tavrin::interpreter
