#include "process/watched_run.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace board::process {

namespace {

// Reads past the grace period are capped, so a child that never stops
// writing cannot keep a reader going.
constexpr int kReadsAfterStop = 16;
// A cancel that comes just before a reader enters its read can be lost, so
// it is repeated until both readers have ended.
constexpr std::chrono::milliseconds kCancelRetry{50};

}  // namespace

// What the readers and the exit watcher share.
struct WatchedRun::State {
  std::mutex mutex;
  std::condition_variable changed;
  int open_streams = 2;
  std::optional<std::expected<Exit, std::string>> end;
  std::chrono::steady_clock::time_point last_output = std::chrono::steady_clock::now();
  Limited limited = Limited::no;
};

class WatchedRun::Pipe final : public OutputPipe {
 public:
  Pipe(std::shared_ptr<State> state, std::shared_ptr<Child> child, Stream stream)
      : state_(std::move(state)), child_(std::move(child)), stream_(stream) {}
  ~Pipe() override { close(); }

  std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) override {
    if (closed_ || reads_after_stop_ >= kReadsAfterStop) return 0;
    auto got = child_->read(stream_, buffer, size);
    if (!got) return std::unexpected(std::move(got.error()));
    if (got->after_cancel) ++reads_after_stop_;
    if (got->bytes > 0) {
      std::lock_guard lock(state_->mutex);
      state_->last_output = std::chrono::steady_clock::now();
    }
    return got->bytes;
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    child_->close(stream_);
    std::lock_guard lock(state_->mutex);
    --state_->open_streams;
    state_->changed.notify_all();
  }

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<Child> child_;
  Stream stream_;
  bool closed_ = false;
  int reads_after_stop_ = 0;
};

namespace {

void watch_exit(const std::shared_ptr<WatchedRun::State>& state, const std::shared_ptr<Child>& child,
                std::chrono::milliseconds grace) {
  auto end = child->wait();
  std::unique_lock lock(state->mutex);
  const bool exited = end.has_value();
  state->end = std::move(end);
  state->changed.notify_all();
  // When waiting failed nothing says the program is gone: the streams are
  // then read to their end as usual.
  if (!exited) return;
  if (state->changed.wait_for(lock, grace, [&] { return state->open_streams == 0; })) return;
  while (state->open_streams > 0) {
    child->cancel_reads();
    state->changed.wait_for(lock, kCancelRetry, [&] { return state->open_streams == 0; });
  }
}

// Ends the program once it has been silent for the idle limit, or at the
// ceiling; nothing once it has exited.
void watch_limit(const std::shared_ptr<WatchedRun::State>& state, const std::shared_ptr<Child>& child,
                 const TimeLimit& limit) {
  std::unique_lock lock(state->mutex);
  while (!state->end) {
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = std::min(limit.at, state->last_output + limit.idle);
    if (now >= deadline) {
      state->limited = now < limit.at ? Limited::went_idle : Limited::timed_out;
      child->kill();
      return;
    }
    state->changed.wait_until(lock, deadline);
  }
}

}  // namespace

WatchedRun::WatchedRun(std::shared_ptr<State> state, std::shared_ptr<Child> child)
    : state_(state),
      child_(child),
      out_(std::make_unique<Pipe>(state, child, Stream::out)),
      err_(std::make_unique<Pipe>(state, child, Stream::err)) {}

WatchedRun::~WatchedRun() {
  // Not waited for: the watchers go on alone and reap the program.
  if (watcher_.joinable()) watcher_.detach();
  if (limit_watcher_.joinable()) limit_watcher_.detach();
}

OutputPipe& WatchedRun::out() { return *out_; }
OutputPipe& WatchedRun::err() { return *err_; }

std::expected<Exit, std::string> WatchedRun::wait() {
  if (watcher_.joinable()) watcher_.join();
  if (limit_watcher_.joinable()) limit_watcher_.join();
  std::lock_guard lock(state_->mutex);
  if (!state_->end) return std::unexpected(std::string("the exit watcher ended early"));
  if (state_->limited != Limited::no && *state_->end) return Exit{std::nullopt, std::nullopt, state_->limited};
  return *state_->end;
}

void WatchedRun::end_run() { child_->kill(); }

std::expected<std::unique_ptr<WatchedRun>, std::string> start_watched_run(const Spec& spec,
                                                                          std::chrono::milliseconds grace,
                                                                          const ThreadStart& start_thread) {
  auto child = start_child(spec);
  if (!child) return std::unexpected(std::move(child.error()));
  auto state = std::make_shared<WatchedRun::State>();
  auto run = std::make_unique<WatchedRun>(state, *child);
  run->watch(start_thread([state, child = *child, grace] { watch_exit(state, child, grace); }));
  if (spec.time_limit)
    run->watch_limit(start_thread([state, child = *child, limit = *spec.time_limit] { watch_limit(state, child, limit); }));
  return run;
}

}  // namespace board::process
