#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "shell/main_loop.hpp"

using namespace board::shell;
using namespace std::chrono_literals;

namespace {

// Iterates the default context on this thread until `done` or a generous limit.
void pump_default_until(const std::atomic<bool>& done) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!done && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
}

// Work posted from a worker while no loop runs (before the event loop starts,
// or after the window closed and it ended) waits for the loop's thread: run on
// the worker, it would touch GTK and WebKit off their thread.
TEST(PostToMainLoop, FromAnotherThreadWhileNoLoopRunsWaitsForTheLoopThread) {
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    post_to_main_loop([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  worker.join();
  EXPECT_FALSE(ran) << "the work ran on the posting thread";
  pump_default_until(ran);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// On the loop's own thread (a signal handler answering at once) the work runs
// before the post returns, in the caller's order.
TEST(PostToMainLoop, OnTheLoopThreadRunsAtOnce) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::vector<int> order;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* o = static_cast<std::vector<int>*>(data);
        o->push_back(1);
        post_to_main_loop([o] { o->push_back(2); });
        o->push_back(3);
        return G_SOURCE_REMOVE;
      },
      &order, nullptr);
  g_idle_add_full(
      G_PRIORITY_LOW, [](gpointer l) -> gboolean { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; },
      loop, nullptr);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
