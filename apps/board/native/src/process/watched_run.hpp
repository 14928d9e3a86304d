#pragma once
// A run whose exit is watched from the start, so that a background child of
// the program that keeps the pipes open cannot hold it: once the program
// itself has exited, the readers get a grace period, then take what is
// already waiting and end as if the streams had closed.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "process/child.hpp"
#include "process/program.hpp"

namespace board::process {

// One output stream of a run.
class OutputPipe {
 public:
  virtual ~OutputPipe() = default;
  // Up to `size` bytes; 0 at the stream's end (or once the grace period is
  // over and nothing more is waiting); or the system's description of a
  // failed read.
  virtual std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) = 0;
  // Done with the stream; later reads answer 0.
  virtual void close() = 0;
};

// Starts a thread for `body` (the caller's own, with its fault handling).
using ThreadStart = std::function<std::thread(std::function<void()>)>;

class WatchedRun {
 public:
  struct State;
  class Pipe;

  WatchedRun(std::shared_ptr<State> state, std::shared_ptr<Child> child);
  ~WatchedRun();
  WatchedRun(const WatchedRun&) = delete;
  WatchedRun& operator=(const WatchedRun&) = delete;

  OutputPipe& out();
  OutputPipe& err();
  // Waits for the exit and the watchers: the end (`limited` when its limit
  // ended it), or the system's description. Dropping the run without waiting
  // neither waits for the program nor stops it.
  std::expected<Exit, std::string> wait();
  // Ends the program (its output went over the limit); nothing once it has exited.
  void end_run();

  void watch(std::thread watcher) { watcher_ = std::move(watcher); }
  void watch_limit(std::thread watcher) { limit_watcher_ = std::move(watcher); }

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<Child> child_;
  std::unique_ptr<Pipe> out_, err_;
  std::thread watcher_, limit_watcher_;
};

// The error is the system's description of the start failure. With
// `spec.time_limit` (a long run) the program and what it started are ended
// once it has printed nothing for the idle limit, or at the ceiling.
std::expected<std::unique_ptr<WatchedRun>, std::string> start_watched_run(const Spec& spec,
                                                                          std::chrono::milliseconds grace,
                                                                          const ThreadStart& start_thread);

}  // namespace board::process
