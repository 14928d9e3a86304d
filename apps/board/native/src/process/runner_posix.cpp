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

namespace {

// Reads what each open stream already holds, without waiting.
void read_ready(UniqueFd* streams[2], const Sink& sink, std::size_t read_bytes[2], std::size_t output_limit) {
  char buffer[64 * 1024];
  for (int i = 0; i < 2; ++i) {
    UniqueFd& fd = *streams[i];
    for (;;) {
      pollfd ready{fd.get(), POLLIN, 0};
      if (fd.get() < 0 || ::poll(&ready, 1, 0) <= 0 || !(ready.revents & (POLLIN | POLLHUP | POLLERR))) break;
      const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got <= 0) {
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        fd.reset();
        break;
      }
      const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(got), output_limit - read_bytes[i]);
      read_bytes[i] += kept;
      if (kept > 0 && sink.on_bytes) sink.on_bytes(i == 0 ? Stream::out : Stream::err, std::string_view(buffer, kept));
      if (read_bytes[i] >= output_limit) break;  // what is left is the reaper's to drop
    }
  }
}

}  // namespace

std::expected<Exit, std::string> stream_program(const Spec& spec, const Sink& sink,
                                                const std::function<void(int pid)>& started) {
  using Kind = TimeLimit::Kind;
  const std::optional<TimeLimit>& limit = spec.time_limit;
  // Asked for too long ago (it waited for a thread past its limit): never started.
  if (limit && Clock::now() >= limit->at) return Exit{std::nullopt, std::nullopt, Limited::timed_out};
  const bool limited = limit.has_value();
  const bool launch = limited && limit->kind == Kind::launch;
  auto child = spawn_piped({spec.program, spec.args, spec.env, spec.cwd, spec.stdin_null, limited, spec.discard_output});
  if (!child) return std::unexpected(spec.program + ": " + child.error());
  const pid_t pid = child->pid;
  if (started) started(pid);

  UniqueFd out = std::move(child->out), err = std::move(child->err);
  UniqueFd notice = limited ? exit_notice(pid) : UniqueFd();
  const bool fallback = limited && notice.get() < 0;
  pollfd fds[3] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}, {notice.get(), POLLIN, 0}};
  int open_streams = (out.get() >= 0) + (err.get() >= 0);
  std::size_t read_bytes[2] = {0, 0};
  bool over_limit = false, exited = false;
  Limited ended = Limited::no;
  Clock::time_point last_output = Clock::now();
  std::optional<Clock::time_point> reads_end;  // set once the program has exited
  char buffer[64 * 1024];
  // An answer's deadline and a launch's hand-over are fixed; a long run's is
  // its last output and the idle limit, never past its ceiling.
  const auto deadline = [&] {
    if (limit->kind != Kind::long_run) return limit->at;
    return std::min(limit->at, last_output + limit->idle);
  };
  while (!over_limit) {
    auto now = Clock::now();
    if (fallback && !exited && has_exited(pid)) exited = true;
    // A launcher's output after it exits is not waited for.
    if (exited && !reads_end) reads_end = launch ? now : now + core::limits::kProgramOutputGrace;
    if (open_streams == 0 && (exited || !limited)) break;
    if (reads_end && now >= *reads_end) break;  // something it started holds the pipes
    if (limited && !exited && now >= deadline()) {
      ended = launch                       ? Limited::handed_over
              : now < limit->at            ? Limited::went_idle
                                           : Limited::timed_out;
      break;
    }
    const std::optional<Clock::time_point> until =
        reads_end ? reads_end : limited ? std::optional(deadline()) : std::nullopt;
    int n = ::poll(fds, 3, limited ? poll_wait(now, until, fallback) : -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].fd >= 0 && fds[2].revents) {
      fds[2].fd = -1;
      exited = true;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        last_output = Clock::now();
        read_bytes[i] += static_cast<std::size_t>(got);
        if (read_bytes[i] > spec.output_limit) {
          over_limit = true;
          break;
        }
        if (sink.on_bytes) sink.on_bytes(i == 0 ? Stream::out : Stream::err, std::string_view(buffer, got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;
        (i == 0 ? out : err).reset();
        --open_streams;
      }
    }
  }
  if (launch) {
    // Handed over, past the output limit, or exited while what it started
    // holds the pipes: what is waiting is the answer's, the rest is read and
    // dropped elsewhere, and a launcher still running is reaped there when it
    // exits. Nothing of it is ended.
    UniqueFd* streams[2] = {&out, &err};
    if (!over_limit) read_ready(streams, sink, read_bytes, spec.output_limit);
    const bool running = over_limit || ended == Limited::handed_over;
    let_go(running ? pid : 0, std::move(out), std::move(err));
    if (over_limit) return std::unexpected(core::limits::output_limit_error(spec.program, spec.output_limit));
    if (running) return Exit{std::nullopt, std::nullopt, Limited::handed_over};
  }
  if (over_limit || ended != Limited::no) {
    // Our ends close first: a child of the program that still writes to
    // the pipes gets a broken pipe instead of a reader.
    out.reset();
    err.reset();
    if (limited)
      end_group(pid, notice.get());
    else
      ::kill(pid, SIGKILL);
    (void)wait_child(pid);
    if (!over_limit) return Exit{std::nullopt, std::nullopt, ended};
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
