// The setup's process outside Windows: posix_spawn with pipes, and a thread
// that reaps the setup and, a grace period after its exit, tells readers
// still waiting on a stream held open by a background child to stop.
#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/provision_process.hpp"
#include "shell/posix_spawn.hpp"

namespace board::lib {

namespace {

// Reads past the stop signal are capped, so a child that never stops
// writing cannot keep a reader going.
constexpr int kReadsAfterStop = 16;

std::string errno_text(int code) { return std::strerror(code); }

using Fd = shell::UniqueFd;

// What the readers and the exit watcher share.
struct State {
  std::mutex mutex;
  std::condition_variable changed;
  int open_streams = 2;
  std::optional<std::expected<wsl::ProcessEnd, std::string>> end;
  bool exited = false;  // set before the setup is reaped, so its pid is never signalled after
  Fd stop_read, stop_write;  // readable once the grace period is over
};

class PosixPipe final : public SetupPipe {
 public:
  PosixPipe(std::shared_ptr<State> state, Fd fd) : state_(std::move(state)), fd_(std::move(fd)) {}
  ~PosixPipe() override { close(); }

  std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) override {
    if (fd_.get() < 0 || reads_after_stop_ >= kReadsAfterStop) return 0;
    for (;;) {
      pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {state_->stop_read.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno_text(errno));
      }
      const bool stopped = fds[1].revents != 0;
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t got = ::read(fd_.get(), buffer, size);
        if (got < 0) {
          if (errno == EINTR || errno == EAGAIN) continue;
          return std::unexpected(errno_text(errno));
        }
        if (stopped) ++reads_after_stop_;
        return static_cast<std::size_t>(got);
      }
      if (stopped) return 0;
    }
  }

  void close() override {
    if (fd_.get() < 0) return;
    fd_.reset();
    std::lock_guard lock(state_->mutex);
    --state_->open_streams;
    state_->changed.notify_all();
  }

 private:
  std::shared_ptr<State> state_;
  Fd fd_;
  int reads_after_stop_ = 0;
};

std::expected<wsl::ProcessEnd, std::string> reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno_text(errno));
  }
  // A signal end gets the code a shell shows for it.
  if (WIFEXITED(status)) return wsl::ProcessEnd{WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return wsl::ProcessEnd{128 + WTERMSIG(status)};
  return wsl::ProcessEnd{};
}

void watch_exit(const std::shared_ptr<State>& state, pid_t pid, std::chrono::milliseconds grace) {
  // Seen to exit but not yet reaped: until `exited` is set the pid is still ours to signal.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(state->mutex);
    state->exited = true;
  }
  auto end = reap(pid);
  std::unique_lock lock(state->mutex);
  const bool exited = end.has_value();
  state->end = std::move(end);
  state->changed.notify_all();
  // When waiting failed nothing says the setup is gone: the streams are
  // then read to their end as usual.
  if (!exited) return;
  if (state->changed.wait_for(lock, grace, [&] { return state->open_streams == 0; })) return;
  const char byte = 1;
  while (::write(state->stop_write.get(), &byte, 1) < 0 && errno == EINTR) {
  }
}

class PosixSetupProcess final : public SetupProcess {
 public:
  PosixSetupProcess(std::shared_ptr<State> state, pid_t pid, Fd out, Fd err)
      : state_(state), pid_(pid), out_(state, std::move(out)), err_(state, std::move(err)) {}
  ~PosixSetupProcess() override {
    // Not waited for: the watcher goes on alone and reaps the setup.
    if (watcher_.joinable()) watcher_.detach();
  }

  void watch(std::thread watcher) { watcher_ = std::move(watcher); }

  SetupPipe& out() override { return out_; }
  SetupPipe& err() override { return err_; }

  std::expected<wsl::ProcessEnd, std::string> wait() override {
    if (watcher_.joinable()) watcher_.join();
    std::lock_guard lock(state_->mutex);
    if (!state_->end) return std::unexpected(std::string("the exit watcher ended early"));
    return *state_->end;
  }

  void end_run() override {
    std::lock_guard lock(state_->mutex);
    if (!state_->exited) ::kill(pid_, SIGKILL);
  }

 private:
  std::shared_ptr<State> state_;
  pid_t pid_;
  PosixPipe out_, err_;
  std::thread watcher_;
};

}  // namespace

std::expected<std::unique_ptr<SetupProcess>, std::string> start_setup_process(const wsl::ProcessSpec& spec,
                                                                              std::chrono::milliseconds grace) {
  auto stop = shell::make_pipe();
  if (!stop) return std::unexpected(stop.error());
  auto child = shell::spawn_piped({spec.program, spec.args, {}, std::nullopt, spec.stdin_null});
  if (!child) return std::unexpected(child.error());
  const pid_t pid = child->pid;

  auto state = std::make_shared<State>();
  state->stop_read = std::move(stop->first);
  state->stop_write = std::move(stop->second);
  auto process = std::make_unique<PosixSetupProcess>(state, pid, std::move(child->out), std::move(child->err));
  process->watch(wsl::spawn_thread([state, pid, grace] { watch_exit(state, pid, grace); }));
  return process;
}

}  // namespace board::lib
#endif
