#include "core/client-protocol/event_stream_decoder.h"

#include <gtest/gtest.h>

namespace tavrin::client_protocol {
namespace {

// Feeds the bytes and collects what came out, with the index of the byte that
// gave each result other than "more bytes needed".
struct Fed {
  std::vector<std::pair<std::size_t, DecodeResult>> results;
};

Fed feed(EventStreamDecoder& decoder, std::string_view bytes) {
  Fed fed;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    DecodeResult r = decoder.push_byte(static_cast<std::uint8_t>(bytes[i]));
    if (!std::holds_alternative<NeedMore>(r)) fed.results.emplace_back(i, std::move(r));
  }
  return fed;
}

std::vector<StreamEvent> events(std::string_view bytes) {
  EventStreamDecoder decoder;
  std::vector<StreamEvent> out;
  for (auto& [at, r] : feed(decoder, bytes).results) {
    if (auto* e = std::get_if<StreamEvent>(&r)) out.push_back(*e);
  }
  return out;
}

TEST(EventStreamDecoder, EventComesOnTheBlankLinesLastByte) {
  EventStreamDecoder decoder;
  const std::string bytes = "event: a\ndata: x\n\n";
  const Fed fed = feed(decoder, bytes);
  ASSERT_EQ(fed.results.size(), 1u);
  EXPECT_EQ(fed.results[0].first, bytes.size() - 1);
  EXPECT_EQ(std::get<StreamEvent>(fed.results[0].second), (StreamEvent{"a", "x"}));
}

TEST(EventStreamDecoder, FieldRules) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<StreamEvent> expected;
  };
  const Case cases[] = {
      {"no name", "data: x\n\n", {}},
      {"no data", "event: a\n\n", {}},
      {"two data lines", "event: e\ndata: 1\ndata: 2\n\n", {{"e", "1\n2"}}},
      {"no space", "event:a\ndata:x\n\n", {{"a", "x"}}},
      {"one space dropped", "event:  a\ndata: x\n\n", {{" a", "x"}}},
      {"crlf", "event: a\r\ndata: x\r\n\r\n", {{"a", "x"}}},
      {"lone cr", "event: a\rdata: x\n\n", {}},
      {"comment", ": hi\nevent: a\ndata: x\n\n", {{"a", "x"}}},
      {"id ignored", "id: 5\nevent: a\ndata: x\n\n", {{"a", "x"}}},
      {"field without colon", "event: a\ndata\n\n", {{"a", ""}}},
      {"empty name", "event:\ndata: x\n\n", {{"", "x"}}},
      {"name replaced, data kept", "data: x\nevent: a\nevent: b\n\n", {{"b", "x"}}},
      {"two events", "event: a\ndata: 1\n\nevent: b\ndata: 2\n\n", {{"a", "1"}, {"b", "2"}}},
      {"invalid utf8", "event: a\ndata: \xFF\n\n", {{"a", "\xEF\xBF\xBD"}}},
      {"spoiled name drops the event", "event: " + std::string(65, 'n') + "\ndata: x\nevent: a\n\n"
                                       "event: b\ndata: y\n\n", {{"b", "y"}}},
      {"64-byte name", "event: " + std::string(64, 'n') + "\ndata: x\n\n", {{std::string(64, 'n'), "x"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(events(c.bytes), c.expected) << c.what;
}

TEST(EventStreamDecoder, RetryHint) {
  EventStreamDecoder decoder;
  (void)feed(decoder, "retry: 2500\n");
  ASSERT_TRUE(decoder.retry_hint());
  EXPECT_DOUBLE_EQ(*decoder.retry_hint(), 2.5);
  (void)feed(decoder, "retry: -1\nretry: 2.5\nretry:\nretry: 1e3\n");
  EXPECT_DOUBLE_EQ(*decoder.retry_hint(), 2.5);
  (void)feed(decoder, "retry: 0\n");
  EXPECT_DOUBLE_EQ(*decoder.retry_hint(), 0.0);
  (void)feed(decoder, "retry: " + std::string(400, '9') + "\n");
  EXPECT_DOUBLE_EQ(*decoder.retry_hint(), 0.0);
}

TEST(EventStreamDecoder, DataLimitIsExactAndTheFaultRepeats) {
  EventStreamDecoder decoder;
  const std::string half(kEventStreamMaxDataBytes / 2, 'a');
  // Two lines joined by one line feed: exactly the limit.
  const std::string first(kEventStreamMaxDataBytes / 2 - 1, 'a');
  const auto exact = feed(decoder, "event: e\ndata: " + first + "\ndata: " + half + "\n\n");
  ASSERT_EQ(exact.results.size(), 1u);
  EXPECT_EQ(std::get<StreamEvent>(exact.results[0].second).data.size(), kEventStreamMaxDataBytes);

  const auto over = feed(decoder, "event: e\ndata: " + first + "\ndata: " + half + "b\n");
  ASSERT_EQ(over.results.size(), 1u);
  EXPECT_EQ(std::get<StreamFault>(over.results[0].second), StreamFault::data_too_large);
  EXPECT_TRUE(decoder.failed());
  EXPECT_EQ(std::get<StreamFault>(decoder.push_byte('x')), StreamFault::data_too_large);
  EXPECT_EQ(std::get<StreamFault>(decoder.push_byte('\n')), StreamFault::data_too_large);
}

TEST(EventStreamDecoder, OneDataLineOverTheLimit) {
  EventStreamDecoder decoder;
  const auto fed = feed(decoder, "data:" + std::string(kEventStreamMaxDataBytes + 1, 'a') + "\n");
  ASSERT_EQ(fed.results.size(), 1u);
  EXPECT_EQ(std::get<StreamFault>(fed.results[0].second), StreamFault::data_too_large);
}

TEST(EventStreamDecoder, LineLimit) {
  EventStreamDecoder decoder;
  const std::string longest(kEventStreamMaxLineBytes, 'x');
  EXPECT_TRUE(feed(decoder, longest).results.empty());
  // A line feed is still taken; the line is an unknown field.
  EXPECT_TRUE(feed(decoder, "\n").results.empty());
  EXPECT_TRUE(feed(decoder, longest).results.empty());
  EXPECT_EQ(std::get<StreamFault>(decoder.push_byte('x')), StreamFault::line_too_long);
  EXPECT_EQ(std::get<StreamFault>(decoder.push_byte('\n')), StreamFault::line_too_long);
}

}  // namespace
}  // namespace tavrin::client_protocol
