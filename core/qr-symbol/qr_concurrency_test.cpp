// The encoder and the reader on several threads at once, from the first use of
// the field tables in the process (this suite runs in a binary of its own
// entry, so no earlier test has filled them).

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/base/thread_name.h"
#include "core/qr-symbol/qr_symbol.h"
#include "core/qr-symbol/testing/qr_test_support.h"

namespace tavrin::qr {
namespace {

TEST(QrConcurrency, ThreadsEncodeAndReadAtOnce) {
  constexpr int kThreads = 4;
  std::vector<int> read(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &read] {
      base::set_current_thread_name("qr test " + std::to_string(t));
      std::mt19937 random(static_cast<unsigned>(t));
      for (int round = 0; round < 6; ++round) {
        const auto payload = testing::random_bytes(random, static_cast<std::size_t>(1 + 37 * round + t));
        const auto symbol = QrSymbolEncoder::encode(payload);
        if (!symbol) continue;
        const auto messages = QrSymbolReader::read(testing::draw(testing::grid_of(*symbol), 2));
        if (messages.size() == 1 && messages[0].segments.size() == 1 && messages[0].segments[0].bytes == payload) {
          ++read[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(read, std::vector<int>(kThreads, 6));
}

}  // namespace
}  // namespace tavrin::qr
