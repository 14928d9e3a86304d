#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

std::expected<Exit, std::string> stream_program(const Spec& spec, const Sink& sink,
                                                const std::function<void(int pid)>& started) {
  auto child = spawn_piped({spec.program, spec.args, spec.env, spec.cwd, spec.stdin_null});
  if (!child) return std::unexpected(spec.program + ": " + child.error());
  const pid_t pid = child->pid;
  if (started) started(pid);

  UniqueFd out = std::move(child->out), err = std::move(child->err);
  pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
  int open_streams = 2;
  std::size_t read_bytes[2] = {0, 0};
  bool over_limit = false;
  char buffer[64 * 1024];
  while (open_streams > 0 && !over_limit) {
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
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
  if (over_limit) {
    // Our ends close first: a child of the program that still writes to
    // the pipes gets a broken pipe instead of a reader.
    out.reset();
    err.reset();
    ::kill(pid, SIGKILL);
    (void)wait_child(pid);
    return std::unexpected(limits::output_limit_error(spec.program, spec.output_limit));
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
