#pragma once
// The async runtime: a small pool of worker threads for tasks and a separate
// pool for blocking jobs. The blocking pool grows a thread whenever every
// thread is busy, so jobs that never end (a tool that hangs, an elevated
// install) cannot starve the others; threads beyond its base size end after
// a while idle. A job that throws ends only itself; its continuation receives
// the join failure instead of a value.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/fatal.hpp"

namespace board::shell {

class ThreadPool {
 public:
  // `threads` run for the pool's life; with `grow`, a post that finds no idle
  // thread starts one more, which ends after `idle_limit` without work.
  ThreadPool(std::string name, std::size_t threads, bool grow = false,
             std::chrono::milliseconds idle_limit = std::chrono::seconds(10));
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> work);

  // Threads alive now (base and grown).
  std::size_t thread_count();

 private:
  void loop(bool extra);
  std::string name_;
  bool grow_;
  std::chrono::milliseconds idle_limit_;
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
  std::string description;  // "cancelled" or "panicked with message ..."
};

class Runtime {
 public:
  Runtime(std::size_t workers = 4, std::size_t blocking = 16);

  // Runs a task on a worker thread.
  void spawn(std::function<void()> task);

  // Runs `job` on the blocking pool and hands its result (or its join failure)
  // to `done` on a worker thread, so no worker waits on the job.
  template <class T>
  void spawn_blocking(std::function<T()> job, std::function<void(std::expected<T, JoinError>)> done) {
    blocking_.post([this, job = std::move(job), done = std::move(done)]() mutable {
      std::expected<T, JoinError> result = run_guarded<T>(job);
      workers_.post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
  }

  // A job that raises a fatal error (or throws) has run the fatal-error hook
  // and ends; only its join fails.
  template <class T>
  static std::expected<T, JoinError> run_guarded(std::function<T()>& job) {
    std::optional<T> value;
    auto failure = run_catching_fatal([&] { value.emplace(job()); });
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
