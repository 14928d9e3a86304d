// Outside Windows the WSL programs are whatever the settings name (in tests,
// stand-in scripts), run through the program runner within its limits.
#ifndef _WIN32
#include <algorithm>
#include <condition_variable>

#include "process/runner.hpp"
#include "wsl/wsl_process.hpp"
#include "wsl/wsl_settings.hpp"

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

class PosixLaunched final : public Launched {
 public:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    std::optional<std::string> start_error;
    std::optional<process::Exit> end;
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

 private:
  std::shared_ptr<State> state_;
  std::thread reader_;
};

}  // namespace

std::expected<process::Captured, process::Failure> capture_process(const process::Spec& spec) {
  process::Spec limited = spec;
  if (!limited.time_limit) limited.time_limit = wsl_answer_limit();
  process::Captured run;
  auto end = stream_process(
      limited, {[&](process::Stream s, std::string_view bytes) { (s == process::Stream::out ? run.out : run.err).append(bytes); }, {}});
  if (!end) return std::unexpected(std::move(end.error()));
  run.end = *end;
  return run;
}

std::expected<process::Exit, process::Failure> stream_process(const process::Spec& spec, const process::Sink& sink) {
  process::Spec limited = spec;
  if (!limited.time_limit) limited.time_limit = wsl_long_run_limit();
  auto result = process::stream_program(limited, {sink.on_bytes});
  const bool over_limit = !result && result.error() == core::limits::output_limit_error(spec.program, spec.output_limit);
  if (!result && !over_limit)
    return std::unexpected(process::Failure{process::Failure::start, system_text(result.error(), spec.program)});
  if (sink.on_end) {
    sink.on_end(process::Stream::out);
    sink.on_end(process::Stream::err);
  }
  if (over_limit) return std::unexpected(process::Failure{process::Failure::output_limit, result.error()});
  if (result->limited != process::Limited::no) return std::unexpected(limit_failure(*limited.time_limit, result->limited));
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
        [&](int) {
          std::lock_guard lock(state->mutex);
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
