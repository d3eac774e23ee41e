#include "desktop/CoreSession/core_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "desktop/Boundary/native_library.h"
#include "desktop/DrawingThread/drawing_thread.h"
#include "desktop/RenderTree/mirror_test_support.h"
#include "desktop/WireBytes/testing/cbor_builder.h"
#include "desktop/WireBytes/wire_bytes.h"
#include "tests/support/test_paths.h"

namespace tavrin::desktop::session {
namespace {

using desktop::testing::C;
using namespace render_tree::testing;
using Bytes = std::vector<std::uint8_t>;
using Work = std::function<void()>;

// A byte string holding `inner`'s bytes.
C byte_string(const C& inner) {
  Bytes bytes;
  wire_bytes::append_head(bytes, 0x40, inner.bytes().size());
  bytes.insert(bytes.end(), inner.bytes().begin(), inner.bytes().end());
  return C::raw(std::move(bytes));
}
C figure(std::uint64_t n) { return C::arr({C::u(30), C::u(n)}); }
C render(std::uint64_t window, std::uint64_t instance, const C& tree) {
  return C::arr({C::u(1), C::u(window), C::u(instance), byte_string(tree)});
}
C window_change(std::uint64_t window, const C& bytes) { return C::arr({C::u(2), C::u(window), byte_string(bytes)}); }
C gone(std::uint64_t window, std::uint64_t instance) { return C::arr({C::u(3), C::u(window), C::u(instance)}); }
Bytes batch(std::vector<C> messages, C answer = C::null()) {
  return C::arr({C::u(3), C::u(1), C::arr({std::move(answer), C::arr(messages)})}).bytes();
}
Bytes started_batch(std::vector<C> messages = {}) {
  return batch(std::move(messages), C::arr({C::u(1), C::arr({C::u(0), C::u(7), C::null(), C::u(0)})}));
}

// What a written message says, for the record: "fault: <text>" for a
// drawing fault, else "kind <n>".
std::string said(std::span<const std::uint8_t> message) {
  std::size_t at = 4;
  std::uint64_t kind = message[at] < 24 ? message[at] : message[at + 1];
  if (kind == 14) {
    std::size_t text_at = 6;
    std::uint64_t length = message[5] & 0x1F;
    if (length == 24) {
      length = message[6];
      text_at = 7;
    } else if (length == 25) {
      length = (std::uint64_t{message[6]} << 8) | message[7];
      text_at = 8;
    }
    return "fault: " + std::string(reinterpret_cast<const char*>(message.data() + text_at), length);
  }
  return "kind " + std::to_string(kind);
}

// The core's side played by the test: answers each send with the next
// scripted batch (an empty batch when none is left) and each take with the
// next scripted take.
class ScriptedCore final : public boundary::ICoreStarter {
 public:
  std::vector<std::string>* log = nullptr;
  Bytes start_answer = started_batch();
  std::deque<Bytes> answers;
  std::deque<Bytes> takes;
  std::optional<std::string> missing;
  Work woken;
  bool disposed = false;
  int starts = 0;

  std::optional<std::string> missing_library() override { return missing; }
  std::unique_ptr<boundary::ICoreChannel> start(const boundary::CoreBoundary::LaunchWriter& launch,
                                                const boundary::CoreBoundary::StartDecoder& started,
                                                Work wake) override {
    ++starts;
    launch(boundary::WakeAddress{5, boundary::kWakeMessage});
    started(start_answer);
    woken = std::move(wake);
    return std::make_unique<Channel>(*this);
  }
  void ask(boundary::BatchBytes, const boundary::CoreBoundary::BatchDecoder&) override {}

 private:
  class Channel final : public boundary::ICoreChannel {
   public:
    explicit Channel(ScriptedCore& core) : core_(core) {}
    void send(boundary::BatchBytes message, const boundary::CoreBoundary::BatchDecoder& reader) override {
      core_.log->push_back("sent " + said(message));
      Bytes answer = batch({});
      if (!core_.answers.empty()) {
        answer = std::move(core_.answers.front());
        core_.answers.pop_front();
      }
      reader(answer);
    }
    void take(const boundary::CoreBoundary::BatchDecoder& reader) override {
      Bytes taken = batch({});
      if (!core_.takes.empty()) {
        taken = std::move(core_.takes.front());
        core_.takes.pop_front();
      }
      reader(taken);
    }
    void dispose() override { core_.disposed = true; }

   private:
    ScriptedCore& core_;
  };
};

class RecordingSurface final : public IInstanceSurface {
 public:
  RecordingSurface(std::vector<std::string>& log, std::uint64_t instance) : log_(log), instance_(instance) {}
  ~RecordingSurface() override { log_.push_back("surface " + std::to_string(instance_) + " disposed"); }
  void apply(const MirrorOutcome&) override { log_.push_back("surface " + std::to_string(instance_) + " applied"); }
  void batch_applied() override { log_.push_back("surface " + std::to_string(instance_) + " heard the batch"); }

 private:
  std::vector<std::string>& log_;
  std::uint64_t instance_;
};

// The app windows as far as the session sees them: window 7 is open.
class RecordingWindows final : public DrawingPart {
 public:
  explicit RecordingWindows(std::vector<std::string>& log) : log_(log) {}
  std::unique_ptr<IInstanceSurface> stand(dw::WindowId window, dw::ScreenInstanceNumber instance, RenderMirror&,
                                          ScreenInstanceReports&) override {
    if (window.raw_value != 7) return nullptr;
    return std::make_unique<RecordingSurface>(log_, instance.raw_value);
  }
  void apply_window_change(dw::WindowId window, const render_wire::WindowChange&) override {
    log_.push_back("window change " + std::to_string(window.raw_value));
  }
  void bring_main_window_forward() override { log_.push_back("forward"); }
  void account_ended() override { log_.push_back("account ended"); }
  void received(const dw::ToDrawing& message) override { log_.push_back("windows got " + std::to_string(message.index())); }

 private:
  std::vector<std::string>& log_;
};

class CoreSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    thread_ = DrawingThread::of_calling_thread(context_);
    core_.log = &log_;
  }
  void TearDown() override {
    session_.reset();
    thread_.reset();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  CoreSession::Start start() {
    return CoreSession::start(
        core_, {}, windows_, [](Work work) { return DrawingThread::entry("the wake of the core", std::move(work)); },
        [this](Work work) { thread_->at_the_entrys_return(std::move(work)); },
        [](Work work) { DrawingThread::at_every_entrys_return(std::move(work)); });
  }
  // Starts inside an entry, so the start batch is applied at its return.
  void start_session() {
    DrawingThread::run("a test's start", [&] {
      auto outcome = start();
      ASSERT_TRUE(std::holds_alternative<CoreSession::Started>(outcome));
      session_ = std::move(std::get<CoreSession::Started>(outcome).session);
    });
  }
  void note_figures(std::initializer_list<std::uint64_t> figures) {
    for (std::uint64_t n : figures) {
      session_->vesk().on_changed(n, [this, n] { log_.push_back("figure " + std::to_string(n)); });
    }
  }

  GMainContext* context_ = nullptr;
  std::unique_ptr<DrawingThread> thread_;
  std::vector<std::string> log_;
  ScriptedCore core_;
  RecordingWindows windows_{log_};
  std::unique_ptr<CoreSession> session_;
};

TEST_F(CoreSessionTest, AMessageToldDuringABatchGoesOutAfterItsDispatchAndItsBatchWaitsItsTurn) {
  core_.start_answer = started_batch({render(7, 9, whole({child(node(1))})), figure(1), figure(2)});
  DrawingThread::run("a test's start", [&] {
    auto outcome = start();
    session_ = std::move(std::get<CoreSession::Started>(outcome).session);
    note_figures({2, 3, 4});
    session_->vesk().on_changed(1, [this] {
      log_.push_back("figure 1");
      session_->tell(session_->writer().drawing_fault("told in 1"));
      // A wake before the told message's batch came back: its batch is waiting first.
      core_.woken();
    });
    core_.answers.push_back(batch({figure(3)}));
    core_.takes.push_back(batch({figure(4)}));
  });
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "surface 9 applied", "figure 1", "figure 2", "sent fault: told in 1",
                      "surface 9 heard the batch", "figure 4", "surface 9 heard the batch", "figure 3",
                      "surface 9 heard the batch"}));
}

TEST_F(CoreSessionTest, AnAskAnswersAtOnceAndItsMessagesWaitForTheEntrysReturn) {
  start_session();
  note_figures({5});
  core_.answers.push_back(batch({figure(5)}, C::arr({C::u(28), C::b(true)})));
  DrawingThread::run("a press", [&] {
    dw::ScreenReports reports(session_->writer());
    const bool opened = session_->ask(reports.open_link(dw::ScreenTarget::standing(dw::ScreenInstanceNumber{9}),
                                                        dw::RenderNodeNumber{1}, "tavrin://x", "x"));
    log_.push_back(opened ? "answered true" : "answered false");
  });
  EXPECT_EQ(log_, (std::vector<std::string>{"sent kind 28", "answered true", "figure 5"}));
}

TEST_F(CoreSessionTest, EmptyBatchesQueueNothingButAnAskThenStillRunsItsWork) {
  start_session();
  DrawingThread::run("an edit", [&] {
    core_.answers.push_back(batch({}, C::arr({C::u(18), C::u(4)})));
    session_->ask_then<std::optional<std::uint32_t>>(
        dw::ScreenReports(session_->writer())
            .text_edited(dw::ScreenTarget::standing(dw::ScreenInstanceNumber{9}), dw::RenderNodeNumber{1}, "ab", 2),
        [this](std::optional<std::uint32_t> caret) { log_.push_back("caret " + std::to_string(caret.value_or(0))); });
    log_.push_back("asked");
    session_->tell(session_->writer().drawing_fault("plain"));
  });
  EXPECT_EQ(log_, (std::vector<std::string>{"sent kind 18", "asked", "sent fault: plain", "caret 4"}));
}

TEST_F(CoreSessionTest, AReportDuringABatchIsKeptAndItsRefusalToldRightAfterItsAnswer) {
  core_.start_answer = started_batch({figure(1), figure(2)});
  DrawingThread::run("a test's start", [&] {
    auto outcome = start();
    session_ = std::move(std::get<CoreSession::Started>(outcome).session);
    note_figures({2});
    session_->vesk().on_changed(1, [this] {
      log_.push_back("figure 1");
      ScreenInstanceReports reports(*session_, dw::ScreenTarget::protected_surface(3));
      reports.set_region(-1, 10);
    });
    // [19, [1, [0, 0, "-1"]]]: the width is no length.
    core_.answers.push_back(batch({}, C::arr({C::u(19), C::arr({C::u(1), C::arr({C::u(0), C::u(0), C::t("-1")})})})));
  });
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "figure 1", "figure 2", "sent kind 19",
                      "sent fault: the region of protected surface 3 was refused: its Width is no length (-1)"}));
}

TEST_F(CoreSessionTest, ARefusedRenderEndsTheInstanceUntilTheCoreSaysItIsGone) {
  start_session();
  core_.takes.push_back(batch({render(7, 9, transaction({}))}));
  core_.takes.push_back(batch({render(7, 9, whole({child(node(1))}))}));
  core_.takes.push_back(batch({gone(7, 9), gone(7, 40), render(7, 9, whole({child(node(1))}))}));
  for (int i = 0; i < 3; ++i) core_.woken();
  ASSERT_GE(log_.size(), 3u);
  EXPECT_EQ(log_[0], "surface 9 disposed");
  EXPECT_EQ(log_[1],
            "sent fault: screen instance 9 ended: its mirror refused an update of its tree for window 7: "
            "TransactionBeforeWholeTree { }");
  // The second render changed nothing; after the core's gone the number stands anew.
  EXPECT_EQ(std::vector<std::string>(log_.begin() + 2, log_.end()),
            (std::vector<std::string>{"surface 9 applied", "surface 9 heard the batch"}));
}

TEST_F(CoreSessionTest, AWindowChangeThatIsNoneIsToldAsNotApplied) {
  start_session();
  core_.takes.push_back(batch({window_change(7, whole({child(node(1))})), window_change(8, C::arr({C::u(27)})),
                               render(3, 11, whole({child(node(1))}))}));
  core_.woken();
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0], "sent fault: a change of window 7 was not applied: its bytes carry a whole tree");
  EXPECT_EQ(log_[1].rfind("sent fault: a change of window 8 was not applied: ", 0), 0u) << log_[1];
}

TEST_F(CoreSessionTest, AHandlerThatDisposesTheSessionStopsTheRestOfTheBatch) {
  start_session();
  note_figures({2});
  core_.takes.push_back(batch({render(7, 9, whole({child(node(1))})), figure(1), figure(2)}));
  session_->vesk().on_changed(1, [this] {
    session_->tell(session_->writer().drawing_fault("kept"));
    session_->dispose();
    session_->dispose();
    session_->tell(session_->writer().drawing_fault("after"));
  });
  core_.woken();
  EXPECT_EQ(log_, (std::vector<std::string>{"surface 9 applied", "surface 9 disposed"}));
  EXPECT_TRUE(core_.disposed);
}

TEST_F(CoreSessionTest, AMissingLibraryStartsNothingAndARefusedLaunchAppliesNothing) {
  core_.missing = "/opt/tavrin/libtavrin_native.so";
  auto missing = start();
  ASSERT_TRUE(std::holds_alternative<CoreSession::NoLibrary>(missing));
  EXPECT_EQ(std::get<CoreSession::NoLibrary>(missing).path, "/opt/tavrin/libtavrin_native.so");
  EXPECT_EQ(core_.starts, 0);

  core_.missing.reset();
  core_.start_answer = batch({C::u(5)}, C::arr({C::u(1), C::arr({C::u(1), C::arr({C::u(4), C::t("no")})})}));
  core_.start_answer = C::arr({C::u(3), C::u(1),
                        C::arr({C::arr({C::u(1), C::arr({C::u(1), C::arr({C::u(4), C::t("no")})})}),
                                C::arr({C::arr({C::u(5)})})})})
                    .bytes();
  DrawingThread::run("a refused start", [&] {
    auto refused = start();
    ASSERT_TRUE(std::holds_alternative<CoreSession::Refused>(refused));
    EXPECT_EQ(std::get<CoreSession::Refused>(refused).refusal, dw::StartRefusal(dw::NativeStartRefusal{"no"}));
    session_ = std::move(std::get<CoreSession::Refused>(refused).session);
  });
  EXPECT_TRUE(log_.empty()) << "the refused start's account-ended message was applied";
}

TEST(PureQuestions, TheRunningVersionIsAskedWithoutASession) {
  boundary::NativeLibrary::look_in(test_support::required_environment("TAVRIN_CORE_STAND_IN"));
  boundary::LibraryCore core(g_main_context_default());
  EXPECT_EQ(ask_running_version(core), "stand-in 1");
  EXPECT_EQ(ask_running_version(core), "stand-in 1");
}

// The real wake road: a stand-in library posts figure changes from its own
// thread as fast as it can; every one reaches the drawing thread, in order.
TEST(CoreSessionWithALibrary, EveryPostedBatchArrivesInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr std::uint64_t kPosts = 20000;
        setenv("TAVRIN_STAND_IN_POSTS", std::to_string(kPosts).c_str(), 1);
        boundary::NativeLibrary::look_in(test_support::required_environment("TAVRIN_CORE_STAND_IN"));
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        auto thread = DrawingThread::of_calling_thread(context);
        std::vector<std::string> log;
        RecordingWindows windows(log);
        boundary::LibraryCore core(context);
        std::unique_ptr<CoreSession> session;
        std::uint64_t next = 1;
        bool in_order = true;
        DrawingThread::run("a test's start", [&] {
          auto outcome = CoreSession::start(
              core, {}, windows, [](Work work) { return DrawingThread::entry("the wake of the core", std::move(work)); },
              [&](Work work) { thread->at_the_entrys_return(std::move(work)); },
              [](Work work) { DrawingThread::at_every_entrys_return(std::move(work)); });
          session = std::move(std::get<CoreSession::Started>(outcome).session);
          for (std::uint64_t n = 1; n <= kPosts; ++n) {
            session->vesk().on_changed(n, [&, n] {
              in_order = in_order && n == next;
              ++next;
            });
          }
        });
        while (next <= kPosts) g_main_context_iteration(context, TRUE);
        DrawingThread::run("the end", [&] { session->dispose(); });
        if (!in_order) std::fprintf(stderr, "out of order\n");
        _exit(in_order ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tavrin::desktop::session
