#include "core/base/expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/panic.h"
#include "core/base/thread_name.h"

namespace tavrin {
namespace {

Expected<int> parse_digit(char c) {
  if (c < '0' || c > '9') return fail("invalid_argument", "digit is not 0-9");
  return c - '0';
}

Expected<int> sum_of_two(char a, char b) {
  TAVRIN_TRY_ASSIGN(int first, parse_digit(a));
  TAVRIN_TRY_ASSIGN(int second, parse_digit(b));
  return first + second;
}

Expected<void> check_digit(char c) {
  TAVRIN_TRY(parse_digit(c));
  return ok();
}

Expected<std::unique_ptr<int>> boxed(int v) { return std::make_unique<int>(v); }

Expected<int> unbox(int v) {
  TAVRIN_TRY_ASSIGN(auto box, boxed(v));  // move-only values pass through
  return *box;
}

TEST(Expected, TryAssignPropagatesTheFirstFailure) {
  EXPECT_EQ(sum_of_two('3', '4'), 7);
  const auto failed = sum_of_two('3', 'x');
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (Failure{"invalid_argument", "digit is not 0-9"}));
  EXPECT_TRUE(check_digit('1'));
  EXPECT_EQ(check_digit('a').error().code, "invalid_argument");
  EXPECT_EQ(unbox(5), 5);
}

struct OwnError {
  int offset;
};

Expected<int, OwnError> own(int v) {
  if (v < 0) return tl::unexpected(OwnError{v});
  return v;
}

Expected<int, OwnError> twice(int v) {
  TAVRIN_TRY_ASSIGN(int once, own(v));
  return once * 2;
}

TEST(Expected, MacrosWorkForAnyErrorType) {
  EXPECT_EQ(twice(4), 8);
  EXPECT_EQ(twice(-3).error().offset, -3);
}

TEST(ThreadName, KeepsTheFullNameAndCutsTheKernelName) {
  base::set_current_thread_name("app-binding-runtime-worker");
  EXPECT_EQ(base::current_thread_name(), "app-binding-runtime-worker");
  char kernel[32] = {};
  ASSERT_EQ(pthread_getname_np(pthread_self(), kernel, sizeof kernel), 0);
  EXPECT_STREQ(kernel, "app-binding-run");
  // A cut never splits a UTF-8 sequence: "é" is two bytes at 14..15.
  base::set_current_thread_name("abcdefghijklmn\xC3\xA9z");
  ASSERT_EQ(pthread_getname_np(pthread_self(), kernel, sizeof kernel), 0);
  EXPECT_STREQ(kernel, "abcdefghijklmn");
}

}  // namespace
}  // namespace tavrin

namespace tavrin::base {
namespace {

TEST(Panic, TextNamesTheCallersPlace) {
  EXPECT_EQ(panic_text("broken", PanicPlace{"core/x.cpp", 12, 5}),
            "panicked at core/x.cpp:12:5:\nbroken");
  EXPECT_DEATH(panic("the invariant broke"),
               "panicked at .*core/base/expected_test.cpp:[0-9]+:[0-9]+: the invariant broke");
}

}  // namespace
}  // namespace tavrin::base
