/*
 * Checks how WindowCalls splits a command between the window thread and a worker, using hand-run
 * queues in place of real threads. Small arguments are read and their body run inside submit.
 * Large ones go to the worker to be read, back to the window queue for the body, then to the
 * worker again to be freed. Calls keep their arrival order, and oversized arguments are refused
 * before anything is queued.
 */
#include "app/window_calls.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using rozeviz::commands::CommandArgs;
using rozeviz::commands::kMaxWindowCommandArgsBytes;
using rozeviz::commands::kWindowThreadReadBytes;
using rozeviz::commands::WindowCalls;

// Both threads as queues the test runs by hand, so it sees which side does what.
struct Threads {
  // Declared before calls so the queues outlive it. Its lambdas capture this, so a Threads object
  // must stay where it was built.
  std::deque<WindowCalls::Task> worker, window;
  WindowCalls calls{[this](WindowCalls::Task t) { worker.push_back(std::move(t)); },
                    [this](WindowCalls::Task t) { window.push_back(std::move(t)); }};
  static void run_one(std::deque<WindowCalls::Task>& q) {
    // The task leaves the queue before it runs, because running it may push onto the same queue.
    auto t = std::move(q.front());
    q.pop_front();
    t();
  }
};

std::string text_args(std::size_t bytes) {
  // The JSON around the text takes 11 characters, 9 before and 2 after, so the result is exactly
  // bytes long. Anything below 11 would wrap the unsigned subtraction.
  return "{\"text\":\"" + std::string(bytes - 11, 'x') + "\"}";
}

TEST(WindowCalls, SmallArgumentsAreReadAndRunAtOnce) {
  Threads t;
  std::string got;
  ASSERT_TRUE(t.calls.submit("copy_to_clipboard", R"({"text":"PO 4471"})",
                             [&](const CommandArgs& a) { got = a.string("text").value(); }));
  EXPECT_EQ(got, "PO 4471");
  EXPECT_TRUE(t.worker.empty());
  EXPECT_TRUE(t.window.empty());
}

TEST(WindowCalls, LargeArgumentsAreReadOnAWorkerAndFreedThere) {
  Threads t;
  const std::string text = text_args(kWindowThreadReadBytes * 4);
  std::size_t got = 0;
  ASSERT_TRUE(t.calls.submit("copy_to_clipboard", text, [&](const CommandArgs& a) { got = a.string("text").value().size(); }));
  // Nothing was read on the window thread: the text went to the worker.
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(t.worker.size(), 1u);
  EXPECT_TRUE(t.window.empty());
  Threads::run_one(t.worker);  // reads
  EXPECT_EQ(got, 0u) << "the body runs on the window thread, not the worker";
  ASSERT_EQ(t.window.size(), 1u);
  Threads::run_one(t.window);  // the body
  EXPECT_EQ(got, text.size() - 11);
  ASSERT_EQ(t.worker.size(), 1u) << "the values are freed on the worker";
  Threads::run_one(t.worker);
  EXPECT_EQ(t.calls.pending(), 0u);
}

TEST(WindowCalls, BodiesRunInTheOrderTheCallsArrived) {
  Threads t;
  std::vector<std::string> order;
  ASSERT_TRUE(t.calls.submit("broadcast_load_fields", text_args(kWindowThreadReadBytes + 100),
                             [&](const CommandArgs&) { order.push_back("large"); }));
  // Small enough to run at once on its own, but it must queue behind the unread call; one window
  // task then runs both bodies.
  ASSERT_TRUE(t.calls.submit("reset_extraction", "{}", [&](const CommandArgs&) { order.push_back("small"); }));
  EXPECT_TRUE(order.empty()) << "the small call waits behind the large one";
  Threads::run_one(t.worker);
  Threads::run_one(t.window);
  EXPECT_EQ(order, (std::vector<std::string>{"large", "small"}));
}

TEST(WindowCalls, ArgumentsOverTheLimitAreRefusedWithASentence) {
  Threads t;
  bool ran = false;
  // The limit is inclusive: 1048576 bytes are accepted and wait on the worker, which this test
  // never runs, so ran stays false.
  auto at_limit = t.calls.submit("copy_to_clipboard", text_args(kMaxWindowCommandArgsBytes), [&](const CommandArgs&) { ran = true; });
  EXPECT_TRUE(at_limit);
  auto over = t.calls.submit("copy_to_clipboard", text_args(5'000'000), [&](const CommandArgs&) { ran = true; });
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(),
            "The arguments of copy_to_clipboard are 5000000 bytes; a command that runs on the window thread "
            "takes at most 1 MiB (1048576 bytes).");
  EXPECT_EQ(t.worker.size(), 1u) << "only the call at the limit was sent on";
  EXPECT_FALSE(ran);
}

}  // namespace
