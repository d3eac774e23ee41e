#include "core/app-binding/protocol_port_adapters.h"
#include "core/app-binding/web_sign_in_offer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/block_on.h"
#include "core/runtime/runtime.h"

namespace tavrin::app_binding {
namespace {

using End = app_core::WebAuthenticationEnd;

// A web authentication port that answers each session with the next end of
// its script, and remembers what it was asked.
class ScriptedSignIn final : public app_core::WebAuthenticationPort {
 public:
  explicit ScriptedSignIn(std::vector<End> ends) : ends_(std::move(ends)) {}
  [[nodiscard]] std::string callback_scheme() const override { return "tavrin-desktop"; }
  void open_session(std::string address, std::string scheme, bool ephemeral,
                    std::function<void(End)> done) override {
    asked.push_back(address + " " + scheme + (ephemeral ? " ephemeral" : ""));
    End end = ends_.at(asked.size() - 1);
    done(end);
  }
  void end_session() override { ++ended; }
  std::vector<std::string> asked;
  int ended = 0;

 private:
  std::vector<End> ends_;
};

TEST(BrowserSignInAdapter, MapsEveryEndOfThePort) {
  auto runtime = runtime::Runtime::start(runtime::RuntimeOptions{"adapters-test", 1, 4, nullptr});
  ASSERT_TRUE(runtime);
  auto port = std::make_shared<ScriptedSignIn>(std::vector<End>{{End::Case::returned, "tavrin-desktop://sign-in/callback?c=1"},
                                                                {End::Case::closed, {}},
                                                                {End::Case::busy, {}},
                                                                {End::Case::callback_unsupported, {}},
                                                                {End::Case::failed, {}}});
  BrowserSignInAdapter adapter(port);
  const std::vector<BrowserSignInEnd> expected = {
      {BrowserSignInEnd::Kind::returned, "tavrin-desktop://sign-in/callback?c=1"},
      {BrowserSignInEnd::Kind::closed, {}},
      {BrowserSignInEnd::Kind::failed, {}},
      {BrowserSignInEnd::Kind::failed, {}},
      {BrowserSignInEnd::Kind::failed, {}}};
  for (const auto& want : expected) {
    const auto got = runtime::block_on((*runtime)->handle(),
                                       adapter.authenticate("https://id.example/a", "tavrin-desktop://sign-in/callback"));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, want);
  }
  EXPECT_EQ(port->asked.front(), "https://id.example/a tavrin-desktop");
  // A callback without ":" fails without opening a browser.
  const auto refused = runtime::block_on((*runtime)->handle(), adapter.authenticate("https://id.example/a", "nocolon"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, BrowserSignInEnd::Kind::failed);
  EXPECT_EQ(port->asked.size(), 5u);
  adapter.end();
  EXPECT_EQ(port->ended, 1);
}

TEST(WebSignInOffer, TheCallbackNoneOrAFailure) {
  auto runtime = runtime::Runtime::start(runtime::RuntimeOptions{"adapters-test", 1, 4, nullptr});
  ASSERT_TRUE(runtime);
  auto port = std::make_shared<ScriptedSignIn>(std::vector<End>{
      {End::Case::returned, "tavrin-desktop://sign-in/callback?code=7"}, {End::Case::closed, {}}, {End::Case::busy, {}}});
  WebSignInOffer offer(port);
  const auto open = [&] {
    return runtime::block_on((*runtime)->handle(), offer.open("https://id.example/a", "tavrin-desktop://sign-in/callback"));
  };
  const auto returned = open();
  ASSERT_TRUE(returned && *returned);
  EXPECT_EQ(**returned, std::optional<std::string>("tavrin-desktop://sign-in/callback?code=7"));
  const auto closed = open();
  ASSERT_TRUE(closed && *closed);
  EXPECT_EQ(**closed, std::nullopt);
  const auto busy = open();
  ASSERT_TRUE(busy);
  ASSERT_FALSE(*busy);
  EXPECT_EQ(busy->error().code, "failed");
  offer.end();
  EXPECT_EQ(port->ended, 1);
}

TEST(TextSinkAdapter, OnlyUtf8ReachesTheSink) {
  class Collecting final : public TextSink {
   public:
    std::uint8_t put(std::int32_t number, std::string text) override {
      seen.emplace_back(number, std::move(text));
      return 7;
    }
    std::vector<std::pair<std::int32_t, std::string>> seen;
  };
  auto sink = std::make_shared<Collecting>();
  TextSinkAdapter adapter(sink);
  const std::vector<std::uint8_t> good = {'o', 'k', 0xc3, 0xa9};
  const std::vector<std::uint8_t> bad = {'o', 0xc3};
  EXPECT_EQ(adapter.put(3, good), 7);
  EXPECT_FALSE(adapter.put(4, bad));
  ASSERT_EQ(sink->seen.size(), 1u);
  EXPECT_EQ(sink->seen[0], (std::pair<std::int32_t, std::string>{3, "ok\xc3\xa9"}));
}

}  // namespace
}  // namespace tavrin::app_binding
