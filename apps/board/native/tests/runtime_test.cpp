/*
 * Checks how the thread pool grows, queues, shrinks and refuses work, and how a runtime answers a
 * blocking job that gets no thread. Jobs are parked on a condition variable so that each one holds
 * its thread, which makes the thread count predictable. A test waits until the expected number of
 * jobs is running, reads the count, then opens the gate and polls until the pool settles. State
 * shared with the jobs is guarded by a mutex or atomic and declared before the pool.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <atomic>
#include <thread>

#include "shell/runtime.hpp"

namespace board::shell {
namespace {

using namespace std::chrono_literals;

// Polls about every 10 ms for roughly two seconds, then asks once more for the result. The
// predicate is therefore called again after it first succeeds, so it must stay true and have no
// side effects.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

TEST(ThreadPool, GrowsWhileBusyAndShrinksBackWhenIdle) {
  // What the jobs use is declared before the pool, so the pool's threads are
  // joined before it goes.
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int running = 0;
  ThreadPool pool("test-blocking", 1, 8, 50ms);
  for (int i = 0; i < 3; ++i) {
    pool.post([&] {
      std::unique_lock lock(mutex);
      ++running;
      // Wakes the test as well as the jobs already parked here; those recheck `release` and go
      // back to sleep.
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
  std::atomic<int> done = 0;
  ThreadPool pool("test-worker", 1);
  for (int i = 0; i < 5; ++i) pool.post([&] { ++done; });
  EXPECT_TRUE(eventually([&] { return done == 5; }));
  EXPECT_EQ(pool.thread_count(), 1u);
}

// Holds every job it is given until released.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int running = 0;
  // The job keeps a pointer to this gate, so the gate must be declared before the pool that runs
  // it.
  std::function<void()> job() {
    return [this] {
      std::unique_lock lock(mutex);
      ++running;
      changed.notify_all();
      changed.wait(lock, [&] { return open; });
    };
  }
  bool wait_running(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return running == n; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(ThreadPool, GrowsOnlyToItsLimitAndQueuesTheRest) {
  Gate gate;
  ThreadPool pool("test-bounded", 1, 3, 50ms);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.post(gate.job()));
  ASSERT_TRUE(gate.wait_running(3));
  // Gives a wrongly started fourth thread time to show up before the count is read.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(pool.thread_count(), 3u);
  {
    std::lock_guard lock(gate.mutex);
    EXPECT_EQ(gate.running, 3);
  }
  // The queued two run once threads come free.
  gate.release();
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(gate.mutex);
    return gate.running == 5;
  }));
}

TEST(ThreadPool, AThreadThatCannotStartRefusesOnlyWorkNoThreadIsFreeFor) {
  // Throws what std::thread throws when the system has no thread to give.
  const ThreadStarter refuse = [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  Gate gate;
  std::atomic<bool> ran = false;
  ThreadPool pool("test-refusing", 1, 4, 50ms, refuse);
  // The base thread is idle: the first job needs no new thread.
  ASSERT_TRUE(pool.post(gate.job()));
  ASSERT_TRUE(gate.wait_running(1));
  auto refused = pool.post([] { ADD_FAILURE() << "a refused job ran"; });
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("could not start a thread: ")) << refused.error();
  gate.release();
  // Once the base thread is free again, work is taken without a new thread.
  bool accepted = false;
  // Opening the gate only lets the first job finish. Until its thread is idle again a post can
  // still be refused, hence the retries.
  for (int i = 0; i < 200 && !accepted; ++i) {
    accepted = pool.post([&] { ran = true; }).has_value();
    if (!accepted) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(Runtime, AJobWithNoThreadIsAnsweredWithAJoinFailure) {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::expected<int, JoinError>> answer;
  Runtime runtime(1, 0, 4, [](std::function<void()>) { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
  runtime.spawn_blocking<int>([] { return 1; }, [&](std::expected<int, JoinError> r) {
    std::lock_guard lock(mutex);
    answer = std::move(r);
    changed.notify_all();
  });
  // Taken only after spawn_blocking has returned: the callback locks the same mutex, and this
  // order works even if it runs inside that call.
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return answer.has_value(); }));
  ASSERT_FALSE(answer->has_value());
  EXPECT_FALSE(answer->error().started);
  EXPECT_TRUE(answer->error().description.starts_with("could not start a thread: ")) << answer->error().description;
}

}  // namespace
}  // namespace board::shell
