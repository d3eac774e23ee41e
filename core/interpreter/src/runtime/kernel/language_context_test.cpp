#include "core/interpreter/src/runtime/kernel/language_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::interpreter::kernel {
namespace {

TEST(KernelLanguageContext, EnglishHasNoFallbackAndEveryOtherFallsBackToEnglish) {
  const std::vector<std::string> codes{"en", "ko", "ja", "tr", "zh-Hant"};
  for (std::uint8_t index = 0; index < codes.size(); ++index) {
    const auto context = LanguageContext::for_language(index);
    EXPECT_EQ(context.code, codes[index]);
    EXPECT_EQ(context.language, index);
    EXPECT_EQ(context.tables.size(), app_language::Language::get(index).plural_rules().size());
    if (index == 0) {
      EXPECT_TRUE(context.fallbacks.empty());
    } else {
      ASSERT_EQ(context.fallbacks.size(), 1u) << codes[index];
      EXPECT_EQ(context.fallbacks[0].code, "en");
      EXPECT_EQ(context.fallbacks[0].plural_rules.size(), app_language::Language::get(0).plural_rules().size());
    }
  }
}

// Records which operation a request reached and what it was handed.
class RecordingPort final : public ActionPort {
 public:
  std::vector<std::string> calls;
  std::uint8_t request0(const PortRequest<0>&) override { return note(0, false); }
  std::uint8_t request1(const PortRequest<1>&, const std::shared_ptr<const void>& shared) override {
    return note(1, shared != nullptr);
  }
  std::uint8_t request2(const PortRequest<2>&, const std::shared_ptr<const void>& s, const json::JsonValue& v,
                        std::uint8_t f) override {
    return full(2, s, v, f);
  }
  std::uint8_t request3(const PortRequest<3>&, const std::shared_ptr<const void>& s, const json::JsonValue& v,
                        std::uint8_t f) override {
    return full(3, s, v, f);
  }
  std::uint8_t request4(const PortRequest<4>&) override { return note(4, false); }
  std::uint8_t request5(const PortRequest<5>&, const std::shared_ptr<const void>& s, const json::JsonValue& v,
                        std::uint8_t f) override {
    return full(5, s, v, f);
  }
  std::uint8_t request6(const PortRequest<6>&, const std::shared_ptr<const void>& s, const json::JsonValue& v,
                        std::uint8_t f) override {
    return full(6, s, v, f);
  }
  std::uint8_t request7(const PortRequest<7>&, const std::shared_ptr<const void>& s, const json::JsonValue& v,
                        std::uint8_t f) override {
    return full(7, s, v, f);
  }

 private:
  std::uint8_t note(int operation, bool shared) {
    calls.push_back(std::to_string(operation) + (shared ? " shared" : ""));
    return static_cast<std::uint8_t>(operation + 10);
  }
  std::uint8_t full(int operation, const std::shared_ptr<const void>& s, const json::JsonValue& v, std::uint8_t f) {
    calls.push_back(std::to_string(operation) + (s ? " shared" : "") + " " +
                    std::to_string(v.as_number().value_or(-1)) + " " + std::to_string(f));
    return static_cast<std::uint8_t>(operation + 10);
  }
};

TEST(KernelActionPort, EachKindReachesItsOwnOperation) {
  const std::vector<ActionPortRequest> requests = {
      {PortRequest<0>{}}, {PortRequest<1>{}}, {PortRequest<2>{}}, {PortRequest<3>{}},
      {PortRequest<4>{}}, {PortRequest<5>{}}, {PortRequest<6>{}}, {PortRequest<7>{}},
  };
  RecordingPort port;
  const auto shared = std::make_shared<int>(1);
  for (const auto& request : requests) {
    EXPECT_EQ(dispatch(request, port, shared, json::JsonValue::from_number(3), 4), request.kind() + 10);
  }
  EXPECT_EQ(port.calls, (std::vector<std::string>{"0", "1 shared", "2 shared 3.000000 4", "3 shared 3.000000 4", "4",
                                                   "5 shared 3.000000 4", "6 shared 3.000000 4",
                                                   "7 shared 3.000000 4"}));
}

}  // namespace
}  // namespace tavrin::interpreter::kernel
