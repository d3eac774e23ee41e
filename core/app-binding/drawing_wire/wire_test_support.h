#pragma once

// Test helpers of the drawing wire: messages whose bytes python3-cbor2 wrote
// from Python literals (an independent encoder), the fault text of a decode,
// and a strict cbor2 read of written values.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/to_core.h"

namespace tavrin::drawing_wire::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::string run_python(const std::string& script, const std::string& arguments) {
  const std::string path = ::testing::TempDir() + "/wire_test_script.py";
  std::ofstream(path) << script;
  FILE* pipe = popen(("/usr/bin/python3 " + path + " " + arguments + " 2>&1").c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

// The messages [3, 0, body] for each Python literal `body`, encoded by cbor2
// (floats as 64-bit floats, as the drawing wire writes them).
inline std::vector<Bytes> cbor2_messages(const std::vector<std::string>& bodies) {
  std::string script = "import cbor2\nbodies = [\n";
  for (const std::string& body : bodies) script += "  " + body + ",\n";
  script += "]\nfor b in bodies:\n  print(cbor2.dumps([3, 0, b]).hex())\n";
  const std::string output = run_python(script, "");
  std::vector<Bytes> out;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    const std::string line = output.substr(start, end - start);
    start = end == std::string::npos ? output.size() : end + 1;
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
    }
    out.push_back(std::move(bytes));
  }
  EXPECT_EQ(out.size(), bodies.size()) << output;
  out.resize(bodies.size());
  return out;
}

inline Bytes cbor2_message(const std::string& body) { return cbor2_messages({body})[0]; }

// "decoded", or the fault's display text.
inline std::string fault_of(const Bytes& bytes) {
  auto decoded = decode_message(bytes);
  return decoded ? "decoded" : decoded.error().display_text();
}

// The decoded feature message of `C`; fails the test when it is another.
template <class C>
C feature_of(const Bytes& bytes) {
  auto decoded = decode_message(bytes);
  EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error().display_text());
  if (!decoded) return C{};
  const C* typed = decoded->feature_if<C>();
  EXPECT_NE(typed, nullptr) << "kind " << decoded->kind();
  return typed ? *typed : C{};
}

// Each value, read by cbor2 strictly (one item, nothing left over) and
// printed by Python's repr, one line per value.
inline std::string cbor2_reprs(const std::vector<Bytes>& values) {
  std::string arguments;
  int index = 0;
  for (const Bytes& value : values) {
    const std::string path = ::testing::TempDir() + "/wire_value_" + std::to_string(index++);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(value.data()), static_cast<std::streamsize>(value.size()));
    arguments += " " + path;
  }
  return run_python(
      "import cbor2, io, sys\n"
      "for p in sys.argv[1:]:\n"
      "  f = io.BytesIO(open(p, 'rb').read())\n"
      "  v = cbor2.CBORDecoder(f).decode()\n"
      "  assert f.read() == b'', p\n"
      "  print(repr(v))\n",
      arguments);
}

}  // namespace tavrin::drawing_wire::testing
