#pragma once
// The async runtime: a small pool of worker threads for tasks and a separate
// pool for blocking jobs. The blocking pool grows a thread whenever every
// thread is busy, so jobs that never end (a tool that hangs, an elevated
// install) cannot starve the others, up to a bound beyond which jobs wait in
// its queue; threads beyond its base size end after a while idle. A job that
// throws ends only itself; its continuation receives the join failure instead
// of a value, as does a job for which no thread could be started.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/fatal.hpp"

namespace board::shell {

// Starts a detached thread running `body`; throws (std::system_error) when
// the system has none to give.
using ThreadStarter = std::function<void(std::function<void()>)>;

class ThreadPool {
 public:
  // `threads` run for the pool's life. While fewer than `limit` threads are
  // alive, a post that finds no idle thread starts one more, which ends after
  // `idle_limit` without work; at the limit the work waits in the queue.
  // A `limit` of `threads` or less is a fixed pool.
  ThreadPool(std::string name, std::size_t threads, std::size_t limit = 0,
             std::chrono::milliseconds idle_limit = std::chrono::seconds(10), ThreadStarter start = {});
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues `work`. Fails, with `work` dropped, only when no thread is free to
  // take it and none could be started for it, so it would otherwise wait on
  // jobs that may never end.
  std::expected<void, std::string> post(std::function<void()> work);

  // Threads alive now (base and grown).
  std::size_t thread_count();

 private:
  void loop(bool extra);
  std::string name_;
  std::size_t limit_;
  std::chrono::milliseconds idle_limit_;
  ThreadStarter start_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable extras_done_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::size_t idle_;
  std::size_t extras_ = 0;
  std::vector<std::thread> threads_;
};

// Why a blocking job could not be joined.
struct JoinError {
  std::string description;  // "cancelled", "panicked with message ..." or why it could not start
  bool started = true;      // false: no thread could be started for the job, which never ran
};

class Runtime {
 public:
  // The blocking pool keeps `blocking` threads and grows to `blocking_limit`.
  Runtime(std::size_t workers = 4, std::size_t blocking = 16, std::size_t blocking_limit = 64,
          ThreadStarter start = {});

  // Runs a task on a worker thread.
  void spawn(std::function<void()> task);

  // Runs `job` on the blocking pool and hands its result (or its join failure)
  // to `done` on a worker thread, so no worker waits on the job.
  template <class T>
  void spawn_blocking(std::function<T()> job, std::function<void(std::expected<T, JoinError>)> done) {
    auto finish = std::make_shared<std::function<void(std::expected<T, JoinError>)>>(std::move(done));
    auto posted = blocking_.post([this, job = std::move(job), finish]() mutable {
      std::expected<T, JoinError> result = run_guarded<T>(job);
      (void)workers_.post([finish, result = std::move(result)]() mutable { (*finish)(std::move(result)); });
    });
    if (!posted)
      (void)workers_.post([finish, failure = JoinError{posted.error(), false}]() mutable {
        (*finish)(std::unexpected(std::move(failure)));
      });
  }

  // A job that raises a fatal error (or throws) has run the fatal-error hook
  // and ends; only its join fails.
  template <class T>
  static std::expected<T, JoinError> run_guarded(std::function<T()>& job) {
    std::optional<T> value;
    auto failure = core::run_catching_fatal([&] { value.emplace(job()); });
    if (!failure) return std::move(*value);
    if (!failure->has_message) return std::unexpected(JoinError{"task panicked"});
    return std::unexpected(JoinError{"task panicked with message \"" + failure->message + "\""});
  }

  static Runtime& global();

  std::size_t blocking_threads() { return blocking_.thread_count(); }

 private:
  ThreadPool workers_;
  ThreadPool blocking_;
};

}  // namespace board::shell
