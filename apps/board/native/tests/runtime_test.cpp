#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell/runtime.hpp"

namespace board::shell {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

TEST(ThreadPool, GrowsWhileBusyAndShrinksBackWhenIdle) {
  ThreadPool pool("test-blocking", 1, true, 50ms);
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int running = 0;
  for (int i = 0; i < 3; ++i) {
    pool.post([&] {
      std::unique_lock lock(mutex);
      ++running;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    });
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return running == 3; }));
  }
  EXPECT_EQ(pool.thread_count(), 3u);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  EXPECT_TRUE(eventually([&] { return pool.thread_count() == 1; }));
}

TEST(ThreadPool, FixedPoolQueuesInsteadOfGrowing) {
  ThreadPool pool("test-worker", 1);
  std::atomic<int> done = 0;
  for (int i = 0; i < 5; ++i) pool.post([&] { ++done; });
  EXPECT_TRUE(eventually([&] { return done == 5; }));
  EXPECT_EQ(pool.thread_count(), 1u);
}

}  // namespace
}  // namespace board::shell
