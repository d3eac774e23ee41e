#include "core/app-binding/drawing_wire/pure_questions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/base/cbor_test_support.h"

namespace tavrin::drawing_wire {
namespace {

using Bytes = std::vector<std::uint8_t>;
using cbor_test::hex;

// One question and the answer value it must get, both written by Python's
// cbor2 from the Python literals below (floats as 64-bit floats).
struct Case {
  std::string question;  // [kind, places ...]
  std::string answer;    // the answer's one value
};

// cbor2 writes NaN and the infinities as 16-bit floats; the wire's numbers
// are 64-bit floats, so those two are wrapped and written whole.
constexpr std::string_view kPythonPrelude =
    "import cbor2, struct\n"
    "class F64:\n"
    "  def __init__(self, value): self.value = value\n"
    "def write_f64(encoder, number): encoder.write(b'\\xfb' + struct.pack('>d', number.value))\n"
    "inf = F64(float('inf'))\n"
    "nan = F64(float('nan'))\n"
    "def dumps(value): return cbor2.dumps(value, default=write_f64)\n";

// Runs every case through the core's decoder and pure answers; returns the
// answer value bytes, or the decoder's fault.
std::string answer_hex(const Bytes& message) {
  auto decoded = decode_message(message);
  if (!decoded) return "fault: " + decoded.error().display_text();
  auto answer = pure_answer(*decoded);
  if (!answer) return "unanswered";
  render::wire::cbor::Output out;
  answer->encode_fields(out);
  return cbor_test::to_hex(out);
}

void expect_answers(const std::vector<Case>& cases) {
  std::ostringstream script;
  script << kPythonPrelude << "cases = [\n";
  for (const Case& c : cases) script << "  (" << c.question << ", " << c.answer << "),\n";
  script << "]\nfor q, a in cases:\n"
            "  print(dumps([3, 0, q]).hex(), dumps(a).hex())\n";
  int status = -1;
  const std::string output = cbor_test::run_python(script.str(), {}, &status);
  ASSERT_EQ(status, 0) << script.str();
  std::istringstream lines(output);
  for (const Case& c : cases) {
    std::string question_hex;
    std::string expected_hex;
    lines >> question_hex >> expected_hex;
    EXPECT_EQ(answer_hex(hex(question_hex)), cbor_test::to_hex(hex(expected_hex))) << c.question;
  }
}

TEST(PureQuestions, ImagePixelSideFollowsTheLadder) {
  expect_answers({
      {"[112, 9]", "10"},
      {"[112, 1]", "4"},
      {"[112, 4097]", "5120"},
      {"[112, 0]", "None"},
      {"[112, 4294967295]", "3758096384"},
  });
}

// The placeholder disc of edge n, drawn by Python from the same formula.
constexpr std::string_view kDisc =
    "(lambda n, m, c, r: [n, n, bytes(v for i in range(n) for j in range(n) for v in "
    "(lambda x, y: (lambda a: [0, 0, 0, 0] if a == 0 else "
    "[r(c(0.9886 - 0.0113*x + 0.0083*x*x - 0.0171*y + 0.0002*y*y - 0.0307*x*y) * a * 255), "
    "r(c(0.953 + 0.0117*x + 0.0225*x*x - 0.0135*y + 0.0093*y*y - 0.0228*x*y) * a * 255), "
    "r(c(0.9849 + 0.0115*x - 0.0244*x*x + 0.034*y - 0.0164*y*y + 0.0094*x*y) * a * 255), r(a * 255)])"
    "(c((1 - m.sqrt(x*x + y*y)) * n * 0.5 + 0.5)))((j + 0.5) / n * 2 - 1, (i + 0.5) / n * 2 - 1))])"
    "(N, __import__('math'), lambda v: min(max(v, 0.0), 1.0), lambda v: min(max(int(v + 0.5), 0), 255))";

std::string disc(int edge) {
  std::string text(kDisc);
  text.replace(text.find('N', text.rfind("(N,")), 1, std::to_string(edge));
  return text;
}

TEST(PureQuestions, TheUnassignedFigureStillIsThePlaceholderDisc) {
  expect_answers({
      {"[67, 0]", disc(16)},
      {"[67, 1]", disc(16)},
      {"[67, 17]", disc(32)},
      {"[67, 40]", disc(48)},
  });
}

TEST(PureQuestions, TheUnassignedFigureStillStopsAtThePictureSideBound) {
  for (const std::uint32_t side : {4096U, 4097U, 4294967295U}) {
    ToCore question(67, FeatureMessage{VeskUnassignedImage{side}});
    const auto answer = pure_answer(question);
    ASSERT_TRUE(answer.has_value()) << side;
    const auto& still = std::get<StillImageAnswer>(std::get<FeatureAnswer>(answer->value()).value);
    ASSERT_TRUE(still.image.has_value());
    EXPECT_EQ(still.image->width, 4096U) << side;
    EXPECT_EQ(still.image->height, 4096U) << side;
  }
}

TEST(PureQuestions, ModalCardPlacement) {
  expect_answers({
      // A natural body of 300 with head 50 and foot 40 makes a 390-high card.
      {"[23, [400.0, 1000.0], 50.0, [0, 300.0], 40.0]",
       "[390.0, [0.0, 0.0, 400.0, 50.0], [0.0, 50.0, 400.0, 300.0], [0.0, 350.0, 400.0, 40.0]]"},
      {"[23, [400.0, 200.0], 50.0, [0, 300.0], 40.0]",
       "[200.0, [0.0, 0.0, 400.0, 50.0], [0.0, 50.0, 400.0, 110.0], [0.0, 160.0, 400.0, 40.0]]"},
      {"[23, [320.0, 700.0], None, [1], None]", "[700.0, None, [0.0, 0.0, 320.0, 700.0], None]"},
  });
}

TEST(PureQuestions, CenteredColumn) {
  expect_answers({
      {"[194, [800.0, 1000.0], [200.0, 50.0], [300.0, 400.0], [100.0, 60.0], "
       "{0: 20.0, 1: 8.0, 2: 30.0, 3: 40.0, 4: 10.0, 9: 'later'}, None]",
       "[[250.0, 235.0, 300.0, 50.0], [250.0, 285.0, 300.0, 400.0], [250.0, 705.0, 300.0, 60.0]]"},
      {"[194, [800.0, 300.0], None, [300.0, 400.0], None, {}, nan]",
       "[None, [250.0, 0.0, 300.0, 300.0], None]"},
      {"[195, [1], None, [300.0, 400.0], None, {3: 100.0, 4: 10.0, 5: 1e12}, None]", "500.0"},
      {"[195, [0, 350.0], None, [300.0, 400.0], None, {3: 100.0, 4: 10.0, 5: 50.0}, None]", "410.0"},
      {"[195, [0, 350.0], None, [300.0, 400.0], None, {}, 120.0]", "120.0"},
  });
}

TEST(PureQuestions, MalformedAndNonFiniteQuestionsAreRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[23, [400.0, 1000.0], -1.0, [1], None]", "a length: a number that is finite and not negative"},
      {"[23, [400.0, inf], None, [1], None]", "a length: a number that is finite and not negative"},
      {"[23, [400.0, 1000.0], None, [2], None]", "a case of the modal body"},
      {"[23, [400.0, 1000.0], None, [0, nan], None]", "a length: a number that is finite and not negative"},
      {"[23, [400.0, 1000.0], None]", "an array that holds every place of its form"},
      {"[194, [800.0, 1000.0], None, [300.0, 400.0], None, {0: inf}, None]", "a finite number"},
      {"[194, [800.0, 1000.0], None, [300.0, 400.0], None, {1: 2.0, 0: 1.0}, None]", "ascending"},
      {"[195, [7], None, [300.0, 400.0], None, {}, None]", "a case of the proposed frame width"},
      {"[195, [0, -5.0], None, [300.0, 400.0], None, {}, None]", "a length"},
  };
  std::ostringstream script;
  script << kPythonPrelude;
  for (const auto& [question, phrase] : cases) script << "print(dumps([3, 0, " << question << "]).hex())\n";
  int status = -1;
  const std::string output = cbor_test::run_python(script.str(), {}, &status);
  ASSERT_EQ(status, 0);
  std::istringstream lines(output);
  for (const auto& [question, phrase] : cases) {
    std::string question_hex;
    lines >> question_hex;
    const std::string got = answer_hex(hex(question_hex));
    EXPECT_TRUE(got.starts_with("fault: ")) << question << " → " << got;
    EXPECT_NE(got.find(phrase), std::string::npos) << question << " → " << got;
  }
}

}  // namespace
}  // namespace tavrin::drawing_wire
