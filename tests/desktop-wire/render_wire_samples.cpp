// Prints render-wire messages that the core's writer makes, one "name hex"
// line each, for the schema checker (render_wire_schema.py). Names sharing
// the part before "/" are the messages of one instance, in order.

#include <cstdio>
#include <string>

#include "tests/desktop-wire/render_wire_fixtures.h"

namespace {

namespace cbor = tavrin::render::wire::cbor;
using namespace tavrin::render_wire_fixtures;

void print(const char* name, const cbor::Output& bytes) {
  std::string hex;
  char digits[3];
  for (auto byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(byte));
    hex += digits;
  }
  std::printf("%s %s\n", name, hex.c_str());
}

}  // namespace

int main() {
  for (const auto& [name, bytes] : sample_messages()) print(name.c_str(), bytes);
  return 0;
}
