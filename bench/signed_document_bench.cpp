// Verifying a signed update feed (one signature, four trusted keys, the
// signing key last so every key is tried) against `openssl dgst -verify` on
// the same message and signature. The peer's time is one whole command run
// (process start included), the best of twenty; after the runs the program
// prints the time ratio (ours / peer).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "bench/ratio_reporter.h"
#include "core/client-protocol/room_key.h"
#include "core/client-protocol/signed_document.h"

namespace {

namespace signed_document = tavrin::client_protocol::signed_document;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string base64(const std::string& bytes) {
  return tavrin::client_protocol::room_key::base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Four keys, a 4 KiB feed payload signed by the last, all made by openssl.
struct Fixture {
  std::string dir;
  std::string envelope;
  std::optional<signed_document::TrustedKeys> keys;

  Fixture() {
    char pattern[] = "/tmp/tavrin-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
    std::string keys_json = R"({"public_keys":[)";
    for (int i = 0; i < 4; ++i) {
      const std::string key = dir + "/key" + std::to_string(i);
      const std::string command = "openssl ecparam -name prime256v1 -genkey -noout -out " + key +
                                  ".pem && openssl ec -in " + key + ".pem -pubout -outform DER -out " + key +
                                  ".der 2>/dev/null && openssl ec -in " + key + ".pem -pubout -out " + key +
                                  ".pub.pem 2>/dev/null";
      if (std::system(command.c_str()) != 0) return;
      keys_json += (i > 0 ? ",\"" : "\"") + base64(read_file(key + ".der")) + "\"";
    }
    keys_json += "]}";
    keys = signed_document::TrustedKeys::from_json(keys_json, 1, 8);
    const std::string payload = R"({"serial":1,"notes":")" + std::string(4096, 'n') + "\"}";
    {
      std::ofstream out(dir + "/message", std::ios::binary);
      out << signed_document::kUpdateFeed.tag_line << payload;
    }
    const std::string sign = "openssl dgst -sha256 -sign " + dir + "/key3.pem -out " + dir + "/sig " + dir + "/message";
    if (std::system(sign.c_str()) != 0) return;
    envelope = R"({"payload":")" + base64(payload) + R"(","signatures":[")" + base64(read_file(dir + "/sig")) + "\"]}";
  }
  ~Fixture() { (void)std::system(("rm -rf " + dir).c_str()); }
};

Fixture& fixture() {
  static Fixture made;
  return made;
}

void verify_tavrin(benchmark::State& state) {
  const Fixture& f = fixture();
  if (!f.keys) {
    state.SkipWithError("openssl did not make the keys");
    return;
  }
  for (auto _ : state) {
    auto opened = signed_document::open(f.envelope, signed_document::kUpdateFeed, *f.keys);
    if (!opened) state.SkipWithError("the feed did not verify");
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(verify_tavrin);

// Nanoseconds of one `openssl dgst -verify` run: the best of twenty.
std::optional<double> openssl_time_ns() {
  const Fixture& f = fixture();
  const std::string command = "openssl dgst -sha256 -verify " + f.dir + "/key3.pub.pem -signature " + f.dir +
                              "/sig " + f.dir + "/message > /dev/null";
  std::optional<double> best;
  for (int i = 0; i < 20; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return std::nullopt;
    const double took = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (!best || took < *best) best = took;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& times) {
    const auto ours = times.time_of("verify_tavrin");
    if (!ours) return;
    if (const auto peer = openssl_time_ns()) {
      std::printf("verifying a signed feed (1 signature, 4 keys): tavrin / openssl dgst -verify time ratio = %.4f\n",
                  *ours / *peer);
    } else {
      std::printf("openssl did not run\n");
    }
  });
}
