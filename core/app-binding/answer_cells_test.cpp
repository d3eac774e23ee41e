#include "core/app-binding/answer_cells.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/runtime/block_on.h"
#include "core/runtime/runtime.h"

namespace tavrin::app_binding {
namespace {

TEST(AnswerCells, TheFirstAnswerStandsAndWakesOnce) {
  OutcomeCell cell;
  auto watcher = cell.watch();
  cell.answer(0);
  EXPECT_TRUE(watcher.has_changed());
  EXPECT_EQ(watcher.get_and_update(), 0);
  cell.answer(3);  // dropped: no new version
  EXPECT_FALSE(watcher.has_changed());
  EXPECT_EQ(*watcher.borrow(), 0);
  // Abandon after an answer replaces it and wakes; abandoning again does not.
  cell.abandon();
  EXPECT_TRUE(watcher.has_changed());
  EXPECT_EQ(watcher.get_and_update(), OutcomeCell::kAbandoned);
  cell.abandon();
  EXPECT_FALSE(watcher.has_changed());
}

TEST(AnswerCells, TextCellsKeepTheirFirstOutcome) {
  TextCell cell;
  auto watcher = cell.watch();
  TextCellPort& port = cell;
  port.answer_second();
  port.answer_text("late");
  port.answer_first();
  EXPECT_EQ(watcher.get_and_update(), TextAnswer{TextAnswer::Second{}});
  EXPECT_FALSE(watcher.has_changed());

  ResultCell<int> result;
  auto result_watcher = result.watch();
  result.answer_result(4);
  result.answer_result(5);
  EXPECT_EQ(result_watcher.get_and_update(), 4);
}

TEST(AnswerCells, DroppingTheCellWakesAWaitingWatcherClosed) {
  auto runtime = runtime::Runtime::start(runtime::RuntimeOptions{"answer-cells-test", 1, 4, nullptr});
  ASSERT_TRUE(runtime);
  auto cell = std::make_unique<OutcomeCell>();
  auto watcher = cell->watch();
  std::thread dropper([&cell] { cell.reset(); });
  const auto changed = runtime::block_on((*runtime)->handle(), [](runtime::WatchReceiver<std::uint8_t> w)
                                                                   -> runtime::Async<bool> { co_return co_await w.changed(); }(watcher));
  dropper.join();
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed);
  EXPECT_TRUE(watcher.is_closed());
}

}  // namespace
}  // namespace tavrin::app_binding
