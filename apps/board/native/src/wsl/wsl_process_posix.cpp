// Outside Windows the WSL programs are whatever the settings name (in tests,
// stand-in scripts), run through the shell's process runner.
#ifndef _WIN32
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "process/runner.hpp"
#include "wsl/wsl_process.hpp"

namespace board::wsl {

namespace {

// The runner prefixes its start errors with the program; the messages add
// their own names, so only the system's text is kept.
std::string system_text(const std::string& error, const std::string& program) {
  const std::string prefix = program + ": ";
  return error.starts_with(prefix) ? error.substr(prefix.size()) : error;
}

// A signal end is reported the way a shell shows it, so every started run
// has a code here as on Windows.
process::Exit process_end(const process::Exit& end) {
  if (end.code) return {*end.code, std::nullopt};
  if (end.signal) return {128 + *end.signal, end.signal};
  return {};
}

// The process and every process below it (from /proc), parent first.
void kill_tree(int pid) {
  std::multimap<int, int> children;  // parent -> child
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // "pid (comm) state ppid …": the name may hold blanks and parentheses.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    int parent = 0;
    if (rest >> state >> parent) children.emplace(parent, std::stoi(name));
  }
  std::vector<int> pending{pid};
  while (!pending.empty()) {
    const int next = pending.back();
    pending.pop_back();
    ::kill(next, SIGKILL);
    for (auto [it, end] = children.equal_range(next); it != end; ++it) pending.push_back(it->second);
  }
}

// Ends a run that passes its time limit, with what it started. The runner
// gives the pid once the program has started; the watch is called off as soon
// as the runner answers.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::milliseconds limit) : deadline_(std::chrono::steady_clock::now() + limit) {}
  ~Watchdog() { call_off(); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void arm(int pid) {
    thread_ = spawn_thread([this, pid] {
      std::unique_lock lock(mutex_);
      if (changed_.wait_until(lock, deadline_, [&] { return off_; })) return;
      fired_ = true;
      kill_tree(pid);
    });
  }

  // Whether the time limit ended the run.
  bool call_off() {
    {
      std::lock_guard lock(mutex_);
      off_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::chrono::steady_clock::time_point deadline_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool off_ = false;
  bool fired_ = false;
  std::thread thread_;
};

class PosixLaunched final : public Launched {
 public:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    std::optional<std::string> start_error;
    std::optional<process::Exit> end;
    int pid = 0;
  };

  PosixLaunched(std::shared_ptr<State> state, std::thread reader)
      : state_(std::move(state)), reader_(std::move(reader)) {}
  ~PosixLaunched() override {
    if (reader_.joinable()) reader_.detach();
  }

  std::expected<std::optional<process::Exit>, std::string> try_wait() override {
    std::lock_guard lock(state_->mutex);
    return state_->end;
  }

  void join_reader() override {
    if (reader_.joinable()) reader_.join();
  }

  void stop() override {
    std::lock_guard lock(state_->mutex);
    if (!state_->end) kill_tree(state_->pid);
  }

 private:
  std::shared_ptr<State> state_;
  std::thread reader_;
};

}  // namespace

std::expected<process::Captured, process::Failure> capture_process(const process::Spec& spec,
                                                                   std::chrono::milliseconds time_limit) {
  process::Captured run;
  auto end = stream_process(
      spec, {[&](process::Stream s, std::string_view bytes) { (s == process::Stream::out ? run.out : run.err).append(bytes); }, {}},
      time_limit);
  if (!end) return std::unexpected(std::move(end.error()));
  run.end = *end;
  return run;
}

std::expected<process::Exit, process::Failure> stream_process(const process::Spec& spec, const process::Sink& sink,
                                                              std::chrono::milliseconds time_limit) {
  Watchdog watch(time_limit);
  auto result = process::stream_program(spec, {sink.on_bytes}, [&](int pid) { watch.arm(pid); });
  if (watch.call_off()) {
    if (sink.on_end) {
      sink.on_end(process::Stream::out);
      sink.on_end(process::Stream::err);
    }
    return std::unexpected(process::Failure{process::Failure::time_limit, time_limit_text(time_limit)});
  }
  const bool over_limit = !result && result.error() == core::limits::output_limit_error(spec.program, spec.output_limit);
  if (!result && !over_limit)
    return std::unexpected(process::Failure{process::Failure::start, system_text(result.error(), spec.program)});
  if (sink.on_end) {
    sink.on_end(process::Stream::out);
    sink.on_end(process::Stream::err);
  }
  if (over_limit) return std::unexpected(process::Failure{process::Failure::output_limit, result.error()});
  return process_end(*result);
}

std::expected<std::unique_ptr<Launched>, std::string> launch_process(const process::Spec& spec,
                                                                     std::shared_ptr<SharedBytes> error_stream) {
  auto state = std::make_shared<PosixLaunched::State>();
  // The reader thread runs the program itself: the runner reads until both
  // streams close and then reaps the child.
  std::thread reader = spawn_thread([state, spec, error_stream] {
    std::string collected;
    auto result = process::stream_program(
        spec,
        {[&](process::Stream s, std::string_view chunk) {
          if (s == process::Stream::err)
            collected.append(chunk, 0, std::min(chunk.size(), core::limits::kErrorOutput - collected.size()));
        }},
        [&](int pid) {
          std::lock_guard lock(state->mutex);
          state->pid = pid;
          state->started = true;
          state->changed.notify_all();
        });
    const bool started = [&] {
      std::lock_guard lock(state->mutex);
      return state->started;
    }();
    if (!result && !started) {
      std::lock_guard lock(state->mutex);
      state->start_error = system_text(result.error(), spec.program);
      state->changed.notify_all();
      return;
    }
    if (!result) {
      // Started, then ended by the runner (past the output limit): it has
      // ended, with the code TerminateProcess gives, and the reason is the
      // end of its error stream.
      if (!collected.empty() && collected.back() != '\n') collected.push_back('\n');
      collected += result.error();
    }
    {
      std::lock_guard lock(state->mutex);
      state->end = result ? process_end(*result) : process::Exit{1, std::nullopt};
    }
    std::lock_guard lock(error_stream->mutex);
    error_stream->bytes = std::move(collected);
  });
  {
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return state->started || state->start_error.has_value(); });
    if (state->start_error) {
      auto error = *state->start_error;
      lock.unlock();
      reader.join();
      return std::unexpected(std::move(error));
    }
  }
  return std::make_unique<PosixLaunched>(state, std::move(reader));
}

}  // namespace board::wsl
#endif
