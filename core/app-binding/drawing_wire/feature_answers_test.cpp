#include "core/app-binding/drawing_wire/feature_answers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/batch.h"

namespace tavrin::drawing_wire {
namespace {

std::string hex_of(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char pair[4];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02X ", byte);
    text += pair;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

std::string encoded(FeatureAnswer answer) {
  render::wire::cbor::Output out;
  encode_feature_answer(answer, out);
  return hex_of(out);
}

struct Case {
  FeatureAnswer answer;
  std::string bytes;
};

// Hand-made fixtures of every form.
const std::vector<Case>& cases() {
  using Picture = ImagePictureAnswer::Picture;
  static const std::vector<Case> kCases = {
      {{ClockTextAnswer{{"1:30", std::nullopt, 1000}}}, "82 82 00 64 31 3A 33 30 FB 40 8F 40 00 00 00 00 00"},
      {{ClockTextAnswer{{"in 01:05", " left", std::nullopt}}},
       "82 83 01 68 69 6E 20 30 31 3A 30 35 65 20 6C 65 66 74 F6"},
      {{RegionReportAnswer{true, {}}}, "82 00 F5"},
      {{RegionReportAnswer{std::nullopt, {false, 1, "x"}}}, "82 01 83 00 01 61 78"},
      {{GestureOutcomeAnswer{}}, "81 00"},
      {{GestureOutcomeAnswer{ReportError{true, 0, ""}}}, "82 01 81 01"},
      {{GestureOutcomeAnswer{ReportError{false, 2, "y"}}}, "82 01 83 00 02 61 79"},
      {{ImagePictureAnswer{}}, "F6"},
      {{ImagePictureAnswer{Picture{ImagePictureAnswer::Format::jpeg, ImagePictureAnswer::File{"/p", 3}}}},
       "82 01 83 00 62 2F 70 03"},
      {{ImagePictureAnswer{Picture{ImagePictureAnswer::Format::gif, std::vector<std::uint8_t>{0x47, 0x49}}}},
       "82 02 82 01 42 47 49"},
      {{ChatFeedOpenedAnswer{0, 0}}, "81 00"},
      {{ChatFeedOpenedAnswer{2, 1}}, "82 02 01"},
      {{CaseAnswer{1, 2}}, "01"},
      {{FigurePresentationAnswer{2, 1, 300}}, "83 02 01 19 01 2C"},
      {{StillImageAnswer{}}, "F6"},
      {{StillImageAnswer{StillImageAnswer::Image{1, 1, {1, 2, 3, 4}}}}, "83 01 01 44 01 02 03 04"},
      {{EmptyArrayAnswer{}}, "80"},
      {{HandOverAnswer{}}, "F6"},
      {{HandOverAnswer{HandOverAnswer::HandOver{9, std::monostate{}}}}, "09"},
      {{HandOverAnswer{HandOverAnswer::HandOver{9, std::uint64_t{2}}}}, "82 09 02"},
      {{HandOverAnswer{HandOverAnswer::HandOver{9, std::string("a/b")}}}, "82 09 63 61 2F 62"},
      {{OptionalU64Answer{}}, "F6"},
      {{OptionalU64Answer{24}}, "18 18"},
      {{OptionalTextListAnswer{}}, "F6"},
      {{OptionalTextListAnswer{std::vector<std::string>{"a", ""}}}, "82 61 61 60"},
      {{TextFoundAnswer{std::make_pair(std::uint64_t{1}, std::uint64_t{4})}}, "82 01 04"},
      {{ProtectedAttachAnswer{3, {}}}, "81 03"},
      {{ProtectedAttachAnswer{2, {false, 0, "w"}}}, "82 02 83 00 00 61 77"},
  };
  return kCases;
}

TEST(FeatureAnswers, EveryFormWritesItsFixture) {
  for (const Case& c : cases()) EXPECT_EQ(encoded(c.answer), c.bytes);
}

// python3-cbor2 reads every answer's batch as one well-formed item with no
// bytes left over.
TEST(FeatureAnswers, BatchesDecodeStrictlyWithCbor2) {
  const std::string folder = ::testing::TempDir();
  std::string arguments;
  int index = 0;
  for (const Case& c : cases()) {
    const auto batch = encode_batch(Batch{ToCoreAnswer(118, c.answer), {}});
    const std::string path = folder + "/feature_answer_" + std::to_string(index++);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(batch.data()),
                                                static_cast<std::streamsize>(batch.size()));
    arguments += " " + path;
  }
  const std::string script =
      "import cbor2,io,sys\n"
      "for p in sys.argv[1:]:\n"
      "  f=io.BytesIO(open(p,'rb').read()); v=cbor2.CBORDecoder(f).decode()\n"
      "  assert f.read()==b'', p\n"
      "  assert v[0]==3 and v[1]==1 and v[2][0][0]==118 and v[2][1]==[], p\n"
      "print('ok')\n";
  FILE* pipe = popen(("/usr/bin/python3 -c \"" + script + "\"" + arguments + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  EXPECT_EQ(output, "ok\n");
}

}  // namespace
}  // namespace tavrin::drawing_wire
