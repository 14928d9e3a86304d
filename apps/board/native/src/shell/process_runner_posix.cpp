/*
 * Runs a child program and passes on its output as it arrives, all on the calling thread.
 * stream_program spawns the child, polls both pipes until they close, reaps the process and
 * reports its end. run_program is built on it, with callbacks that gather everything into one
 * result. take_lines stands apart and turns raw chunks into lines for callers that want them.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "shell/process_runner.hpp"

extern char** environ;

namespace board::shell {

namespace {

// Owns a file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  // The source is left at -1, so a descriptor has one owner and is closed once.
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    // The source is emptied before the reset, so a move onto itself keeps its descriptor.
    reset(std::exchange(o.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The read end comes first, the write end second.
std::expected<std::pair<Fd, Fd>, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  return std::pair{Fd(fds[0]), Fd(fds[1])};
}

// Inherited entries named in `extra` are skipped and the given values appended, so each given name
// appears once. An inherited entry without "=" passes through as it is.
std::vector<std::string> build_env(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string_view::npos && extra.contains(std::string(entry.substr(0, eq)))) continue;
    out.emplace_back(entry);
  }
  for (const auto& [k, v] : extra) out.push_back(k + "=" + v);
  return out;
}

}  // namespace

// With "ab" pending, the chunk "c\r\nde\nf" returns "abc" and "de" and leaves "f" pending. Blank
// lines come back as empty strings. A last line without a newline stays in `pending`, so the
// caller must handle it when the stream ends.
std::vector<std::string> take_lines(std::string& pending, std::string_view chunk) {
  pending.append(chunk);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    auto nl = pending.find('\n', start);
    if (nl == std::string::npos) break;
    std::string line = pending.substr(start, nl - start);
    // Drops one carriage return, so Windows line ends read like plain ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = nl + 1;
  }
  pending.erase(0, start);
  return lines;
}

// Events come in a fixed order: `started`, then output chunks, then `on_exit`. If a pipe or the
// spawn fails, none of them is called and the error is returned.
std::expected<void, std::string> stream_program(const ProgramSpec& spec, const StreamCallbacks& callbacks,
                                                const std::function<void(int pid)>& started) {
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spec.stdin_null) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out->second.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err->second.get(), 2);
  // Takes effect in the child before exec, so a relative program path that holds a slash is
  // resolved from this folder.
  if (spec.cwd) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd->c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argv_storage;
  argv_storage.push_back(spec.program);
  argv_storage.insert(argv_storage.end(), spec.args.begin(), spec.args.end());
  // Pointers are taken once the storage has stopped growing, as growth would move the strings and
  // leave them dangling.
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto env_storage = build_env(spec.env);
  std::vector<char*> envp;
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const bool bare = spec.program.find('/') == std::string::npos;
  int rc = bare ? posix_spawnp(&pid, spec.program.c_str(), &actions, &attr, argv.data(), envp.data())
                : posix_spawn(&pid, spec.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(spec.program + ": " + std::strerror(rc));
  if (started) started(pid);

  // The parent must drop its write ends before reading: while it holds them the pipes never report
  // their end and the loop below would not finish.
  out->second.reset();
  err->second.reset();
  pollfd fds[2] = {{out->first.get(), POLLIN, 0}, {err->first.get(), POLLIN, 0}};
  int open_streams = 2;
  char buffer[64 * 1024];
  while (open_streams > 0) {
    // Waits without a time limit. Watching both pipes together keeps the child from blocking on a
    // full one while the other is read.
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips an entry whose descriptor is negative, which is how a finished stream is
      // retired. A hang-up still leads to a read, since bytes may remain in the pipe.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        if (callbacks.on_output) callbacks.on_output(i == 0 ? Stream::out : Stream::err, std::string(buffer, got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // Marks the stream as done without closing it; the Fd that owns it does that on return.
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  // Reaps the child after both streams have ended, so `on_exit` follows the last chunk. An
  // interrupted wait is repeated.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::optional<int> code, sig;
  if (WIFEXITED(status)) code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) sig = WTERMSIG(status);
  if (callbacks.on_exit) callbacks.on_exit(code, sig);
  return {};
}

// The callbacks run on this thread before stream_program returns, so `output` needs no lock and is
// complete when it is returned.
std::expected<ProgramOutput, std::string> run_program(const ProgramSpec& spec) {
  ProgramOutput output;
  auto result = stream_program(spec, {[&](Stream s, std::string chunk) {
                                        (s == Stream::out ? output.stdout_text : output.stderr_text) += chunk;
                                      },
                                      [&](std::optional<int> code, std::optional<int> sig) {
                                        output.code = code;
                                        output.signal = sig;
                                      }});
  if (!result) return std::unexpected(result.error());
  return output;
}

}  // namespace board::shell
