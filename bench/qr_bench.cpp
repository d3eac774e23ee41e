// QR symbols: encoding payloads of version 1, 10 and 40 size at level H
// against libqrencode's QRcode_encodeData on the same bytes, and reading a
// 1024 x 1024 grey picture holding one symbol against zbar's scanner on the
// same buffer. Reed-Solomon correction of a version-40 H symbol with 15
// errors in each of its 81 blocks is measured alone. After the runs it prints
// the time ratios (ours / peer).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <qrencode.h>

#include "bench/ratio_reporter.h"
#include "core/qr-symbol/qr_symbol.h"
#include "core/qr-symbol/src/reading/correction.h"
#include "core/qr-symbol/src/standard/words.h"
#include "core/qr-symbol/testing/qr_test_support.h"
#include "core/qr-symbol/testing/zbar_reader.h"

namespace {

using tavrin::qr::QrGreyPicture;
using tavrin::qr::QrSymbolEncoder;
using tavrin::qr::QrSymbolReader;

// Payload lengths that need versions 1, 10 and 40 at level H (the templates
// below name them as numbers, which the ratios look up).
constexpr std::int64_t kLengths[] = {7, 119, 1273};

std::vector<std::uint8_t> payload_of(std::int64_t length) {
  std::mt19937 random(static_cast<unsigned>(length));
  return tavrin::qr::testing::random_bytes(random, static_cast<std::size_t>(length));
}

template <std::int64_t Length>
void encode_tavrin(benchmark::State& state) {
  const auto payload = payload_of(Length);
  for (auto _ : state) benchmark::DoNotOptimize(QrSymbolEncoder::encode(payload));
}
BENCHMARK_TEMPLATE(encode_tavrin, 7);
BENCHMARK_TEMPLATE(encode_tavrin, 119);
BENCHMARK_TEMPLATE(encode_tavrin, 1273);

template <std::int64_t Length>
void encode_libqrencode(benchmark::State& state) {
  const auto payload = payload_of(Length);
  for (auto _ : state) {
    QRcode* code = QRcode_encodeData(static_cast<int>(payload.size()), payload.data(), 0, QR_ECLEVEL_H);
    benchmark::DoNotOptimize(code);
    QRcode_free(code);
  }
}
BENCHMARK_TEMPLATE(encode_libqrencode, 7);
BENCHMARK_TEMPLATE(encode_libqrencode, 119);
BENCHMARK_TEMPLATE(encode_libqrencode, 1273);

// A version-10 symbol, four pixels a module, in a 1024 x 1024 picture.
const QrGreyPicture& picture() {
  static const QrGreyPicture drawn = [] {
    const auto symbol = QrSymbolEncoder::encode(payload_of(kLengths[1]));
    return tavrin::qr::testing::draw(tavrin::qr::testing::grid_of(*symbol), 4, 4, 1024, 1024, 300, 200);
  }();
  return drawn;
}

void read_tavrin(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(QrSymbolReader::read(picture()));
}
BENCHMARK(read_tavrin);

void read_zbar(benchmark::State& state) {
  tavrin::qr::testing::ZbarReader zbar;
  for (auto _ : state) benchmark::DoNotOptimize(zbar.read(picture()));
}
BENCHMARK(read_zbar);

void correct_version_40_blocks(benchmark::State& state) {
  std::mt19937 random(40);
  const auto generator = tavrin::qr::standard::generator_polynomial(30);
  std::vector<std::vector<std::uint8_t>> damaged;
  for (int b = 0; b < 81; ++b) {
    auto block = tavrin::qr::testing::random_bytes(random, 15);
    const auto check = tavrin::qr::standard::block_ec_codewords(block, generator);
    block.insert(block.end(), check.begin(), check.end());
    for (int e = 0; e < 15; ++e) block[static_cast<std::size_t>(e * 3)] ^= 0x5A;
    damaged.push_back(std::move(block));
  }
  for (auto _ : state) {
    for (const auto& block : damaged) {
      auto copy = block;
      benchmark::DoNotOptimize(tavrin::qr::reading::correct_block(copy, 30));
    }
  }
}
BENCHMARK(correct_version_40_blocks);

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& times) {
    const char* versions[] = {"1", "10", "40"};
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string size = "<" + std::to_string(kLengths[i]) + ">";
      const auto ours = times.time_of("encode_tavrin" + size);
      const auto theirs = times.time_of("encode_libqrencode" + size);
      if (ours && theirs) {
        std::printf("QR encode, version %s at H: tavrin / libqrencode time ratio = %.3f\n", versions[i], *ours / *theirs);
      }
    }
    const auto read_ours = times.time_of("read_tavrin");
    const auto read_theirs = times.time_of("read_zbar");
    if (read_ours && read_theirs) {
      std::printf("QR read, 1024 x 1024 picture: tavrin / zbar time ratio = %.3f\n", *read_ours / *read_theirs);
    }
  });
}
