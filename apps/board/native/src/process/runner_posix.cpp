// Running a program outside Windows: both streams read on the calling
// thread, within the run's time limit when it has one.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "process/child_posix.hpp"
#include "process/runner.hpp"

namespace board::process {

std::vector<std::string> take_lines(std::string& pending, std::string_view chunk) {
  pending.append(chunk);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    auto nl = pending.find('\n', start);
    if (nl == std::string::npos) break;
    std::string line = pending.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = nl + 1;
  }
  pending.erase(0, start);
  return lines;
}

namespace {

using Clock = std::chrono::steady_clock;

// A descriptor that becomes readable when the program exits, or none where
// the system has no such thing (the loop then looks every 100 ms).
UniqueFd exit_notice(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return UniqueFd(static_cast<int>(fd));
#endif
  (void)pid;
  return UniqueFd();
}

// Whether the program has exited (it is not reaped).
bool has_exited(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0)
    if (errno != EINTR) return true;
  return info.si_pid == pid;
}

int poll_wait(Clock::time_point now, std::optional<Clock::time_point> until, bool fallback) {
  int ms = -1;
  if (until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
    ms = static_cast<int>(std::max<long long>(0, std::min<long long>(left, 60'000)));
  }
  if (fallback && (ms < 0 || ms > 100)) ms = 100;
  return ms;
}

// Asks the program's group to end, gives it the grace, then kills what is
// left of it. The program is not reaped, so its group id is still its own.
void end_group(pid_t pid, int notice) {
  ::killpg(pid, SIGTERM);
  const auto until = Clock::now() + core::limits::kProgramEndGrace;
  while (!has_exited(pid)) {
    const auto now = Clock::now();
    if (now >= until) break;
    pollfd fd{notice, POLLIN, 0};
    ::poll(&fd, notice >= 0 ? 1 : 0, poll_wait(now, until, notice < 0));
  }
  ::killpg(pid, SIGKILL);
}

}  // namespace

std::expected<Exit, std::string> stream_program(const Spec& spec, const Sink& sink,
                                                const std::function<void(int pid)>& started) {
  const std::optional<Clock::time_point> deadline =
      spec.time_limit ? std::optional(spec.time_limit->at) : std::nullopt;
  // Asked for too long ago (it waited for a thread past its limit): never started.
  if (deadline && Clock::now() >= *deadline) return Exit{std::nullopt, std::nullopt, true};
  const bool limited = deadline.has_value();
  auto child = spawn_piped({spec.program, spec.args, spec.env, spec.cwd, spec.stdin_null, limited});
  if (!child) return std::unexpected(spec.program + ": " + child.error());
  const pid_t pid = child->pid;
  if (started) started(pid);

  UniqueFd out = std::move(child->out), err = std::move(child->err);
  UniqueFd notice = limited ? exit_notice(pid) : UniqueFd();
  const bool fallback = limited && notice.get() < 0;
  pollfd fds[3] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}, {notice.get(), POLLIN, 0}};
  int open_streams = 2;
  std::size_t read_bytes[2] = {0, 0};
  bool over_limit = false, timed_out = false;
  std::optional<Clock::time_point> reads_end;  // set once the program has exited
  char buffer[64 * 1024];
  while (open_streams > 0 && !over_limit) {
    const auto now = Clock::now();
    if (fallback && !reads_end && has_exited(pid)) reads_end = now + core::limits::kProgramOutputGrace;
    if (reads_end && now >= *reads_end) break;  // something it started holds the pipes
    if (!reads_end && deadline && now >= *deadline) {
      timed_out = true;
      break;
    }
    const auto until = reads_end ? reads_end : deadline;
    int n = ::poll(fds, 3, limited ? poll_wait(now, until, fallback) : -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].fd >= 0 && fds[2].revents) {
      fds[2].fd = -1;
      if (!reads_end) reads_end = Clock::now() + core::limits::kProgramOutputGrace;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        read_bytes[i] += static_cast<std::size_t>(got);
        if (read_bytes[i] > spec.output_limit) {
          over_limit = true;
          break;
        }
        if (sink.on_bytes) sink.on_bytes(i == 0 ? Stream::out : Stream::err, std::string_view(buffer, got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  if (over_limit || timed_out) {
    // Our ends close first: a child of the program that still writes to
    // the pipes gets a broken pipe instead of a reader.
    out.reset();
    err.reset();
    if (limited)
      end_group(pid, notice.get());
    else
      ::kill(pid, SIGKILL);
    (void)wait_child(pid);
    if (timed_out) return Exit{std::nullopt, std::nullopt, true};
    return std::unexpected(core::limits::output_limit_error(spec.program, spec.output_limit));
  }
  auto end = wait_child(pid);
  if (!end) return std::unexpected(spec.program + ": " + end.error());
  return *end;
}

std::expected<Captured, std::string> run_program(const Spec& spec) {
  Captured output;
  auto end = stream_program(spec, {[&](Stream s, std::string_view chunk) {
                              (s == Stream::out ? output.out : output.err) += chunk;
                            }});
  if (!end) return std::unexpected(end.error());
  output.end = *end;
  return output;
}

}  // namespace board::process
