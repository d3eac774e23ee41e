#pragma once

// Test helper: JSON text the test writes, parsed (null when it does not
// parse, with a failure recorded). Only tests include this.

#include <gtest/gtest.h>

#include <string_view>

#include "core/base/json_text.h"

namespace tavrin::client_protocol::testing {

inline json::JsonValue parsed_json(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json::JsonValue{};
}

}  // namespace tavrin::client_protocol::testing
