#include "core/client-protocol/framed_body.h"

#include <gtest/gtest.h>

#include <numeric>

namespace tavrin::client_protocol {
namespace {

// A source over counting bytes that fails every read from `fail_from` on.
class CountingSource final : public BodySource {
 public:
  CountingSource(std::uint64_t size, std::uint64_t fail_from) : size_(size), fail_from_(fail_from) {}
  [[nodiscard]] std::uint64_t size() const override { return size_; }
  [[nodiscard]] bool read_at(std::uint64_t offset, std::span<std::uint8_t> into) const override {
    if (offset + into.size() > fail_from_) return false;
    for (std::size_t i = 0; i < into.size(); ++i) into[i] = static_cast<std::uint8_t>(offset + i);
    return true;
  }

 private:
  std::uint64_t size_;
  std::uint64_t fail_from_;
};

TEST(FramedBodyTest, FramesOfAtMost64KiBWithExactHintsAndOneStampEach) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(150'000);
  std::iota(bytes->begin(), bytes->end(), std::uint8_t{0});
  int stamps = 0;
  FramedBody body(std::make_shared<BytesBodySource>(bytes), [&stamps] { ++stamps; });
  std::vector<std::uint8_t> buffer(100'000);
  std::vector<std::uint8_t> sent;
  std::vector<std::uint64_t> hints;
  std::vector<std::size_t> frames;
  while (true) {
    hints.push_back(body.size_hint());
    auto n = body.next_frame(buffer);
    ASSERT_TRUE(n.has_value());
    if (*n == 0) break;
    frames.push_back(*n);
    sent.insert(sent.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
  }
  EXPECT_EQ(frames, (std::vector<std::size_t>{65'536, 65'536, 18'928}));
  EXPECT_EQ(hints, (std::vector<std::uint64_t>{150'000, 84'464, 18'928, 0}));
  EXPECT_EQ(sent, *bytes);
  EXPECT_EQ(stamps, 3);
  EXPECT_TRUE(body.is_end());

  // A rewind sends the same bytes again; the HTTP client's smaller buffer
  // makes smaller frames.
  ASSERT_TRUE(body.seek(149'990));
  std::vector<std::uint8_t> small(4);
  EXPECT_EQ(body.next_frame(small), 4u);
  EXPECT_EQ(small[0], (*bytes)[149'990]);
  EXPECT_EQ(body.size_hint(), 6u);
  EXPECT_FALSE(body.seek(150'001));
}

TEST(FramedBodyTest, AnEmptyBodyEndsAtOnceWithoutAStamp) {
  int stamps = 0;
  FramedBody body(std::make_shared<BytesBodySource>(std::make_shared<std::vector<std::uint8_t>>()),
                  [&stamps] { ++stamps; });
  EXPECT_TRUE(body.is_end());
  EXPECT_EQ(body.size_hint(), 0u);
  std::vector<std::uint8_t> buffer(16);
  EXPECT_EQ(body.next_frame(buffer), 0u);
  EXPECT_EQ(stamps, 0);
}

TEST(FramedBodyTest, ASourceThatCannotBeReadFailsTheFrameAndKeepsItsPlace) {
  FramedBody body(std::make_shared<CountingSource>(200'000, 100'000), nullptr);
  std::vector<std::uint8_t> buffer(65'536);
  EXPECT_EQ(body.next_frame(buffer), 65'536u);
  EXPECT_EQ(body.next_frame(buffer), std::nullopt);
  EXPECT_EQ(body.size_hint(), 200'000u - 65'536u);
}

}  // namespace
}  // namespace tavrin::client_protocol
