// The platform child outside Windows: posix_spawn with pipes, a stop pipe
// that ends the reads, waitid to see the exit before reaping it.
#include "process/child_posix.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "process/child.hpp"

extern char** environ;

namespace board::process {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::expected<std::pair<UniqueFd, UniqueFd>, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return std::pair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

namespace {

std::vector<std::string> merged_environment(const std::map<std::string, std::string>& extra) {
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

std::vector<char*> pointers(std::vector<std::string>& storage) {
  std::vector<char*> out;
  for (auto& s : storage) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Both output pipes, or the system's text of the failure.
std::optional<std::string> output_pipes(UniqueFd& out_read, UniqueFd& out_write, UniqueFd& err_read,
                                        UniqueFd& err_write) {
  int fds[4];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::string(std::strerror(errno));
  if (::pipe2(fds + 2, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return std::string(std::strerror(error));
  }
  out_read.reset(fds[0]);
  out_write.reset(fds[1]);
  err_read.reset(fds[2]);
  err_write.reset(fds[3]);
  return std::nullopt;
}

}  // namespace

std::expected<PipedChild, std::string> spawn_piped(const SpawnRequest& request) {
  UniqueFd out_read, out_write, err_read, err_write;
  if (!request.discard_output)
    if (auto failed = output_pipes(out_read, out_write, err_read, err_write)) return std::unexpected(*failed);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (request.stdin_null) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (request.discard_output) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
  }
  if (request.cwd) posix_spawn_file_actions_addchdir_np(&actions, request.cwd->c_str());

  // The board ignores SIGPIPE; children get the default back.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (request.own_group) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);

  std::vector<std::string> argv_storage{request.program};
  argv_storage.insert(argv_storage.end(), request.args.begin(), request.args.end());
  auto argv = pointers(argv_storage);
  auto env_storage = merged_environment(request.env);
  auto envp = pointers(env_storage);

  pid_t pid = 0;
  const bool bare = request.program.find('/') == std::string::npos;
  const int rc = bare ? posix_spawnp(&pid, request.program.c_str(), &actions, &attr, argv.data(), envp.data())
                      : posix_spawn(&pid, request.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  return PipedChild{pid, std::move(out_read), std::move(err_read)};
}

std::expected<Exit, std::string> wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
  Exit end;
  if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

unsigned long current_process_id() { return static_cast<unsigned long>(::getpid()); }

namespace {

std::string errno_text(int code) { return std::strerror(code); }

class PosixChild final : public Child {
 public:
  PosixChild(PipedChild child, UniqueFd stop_read, UniqueFd stop_write, bool own_group)
      : own_group_(own_group),
        pid_(child.pid),
        out_(std::move(child.out)),
        err_(std::move(child.err)),
        stop_read_(std::move(stop_read)),
        stop_write_(std::move(stop_write)) {}

  std::expected<Read, std::string> read(Stream stream, char* buffer, std::size_t size) override {
    const int fd = pipe(stream).get();
    if (fd < 0) return Read{};
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno_text(errno));
      }
      const bool stopped = fds[1].revents != 0;
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got < 0) {
          if (errno == EINTR || errno == EAGAIN) continue;
          return std::unexpected(errno_text(errno));
        }
        return Read{static_cast<std::size_t>(got), stopped};
      }
      if (stopped) return Read{0, true};
    }
  }

  void close(Stream stream) override { pipe(stream).reset(); }

  std::expected<Exit, std::string> wait() override {
    // Seen to exit but not yet reaped: until `exited_` is set the pid is still ours to signal.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard lock(mutex_);
      exited_ = true;
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return std::unexpected(errno_text(errno));
    }
    // A signal end gets the code a shell shows for it.
    if (WIFEXITED(status)) return Exit{WEXITSTATUS(status), std::nullopt};
    if (WIFSIGNALED(status)) return Exit{128 + WTERMSIG(status), WTERMSIG(status)};
    return Exit{};
  }

  // A time-limited program leads its own group: what it started ends with it.
  void kill() override {
    std::lock_guard lock(mutex_);
    if (exited_) return;
    if (own_group_) ::killpg(pid_, SIGKILL);
    else ::kill(pid_, SIGKILL);
  }

  // One byte makes the stop pipe readable for good.
  void cancel_reads() override {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    const char byte = 1;
    while (::write(stop_write_.get(), &byte, 1) < 0 && errno == EINTR) {
    }
  }

 private:
  UniqueFd& pipe(Stream stream) { return stream == Stream::out ? out_ : err_; }

  bool own_group_;
  pid_t pid_;
  UniqueFd out_, err_;
  UniqueFd stop_read_, stop_write_;  // readable once reads are given up
  std::mutex mutex_;
  bool exited_ = false;  // set before the program is reaped, so its pid is never signalled after
  bool cancelled_ = false;
};

}  // namespace

std::expected<std::shared_ptr<Child>, std::string> start_child(const Spec& spec) {
  auto stop = make_pipe();
  if (!stop) return std::unexpected(stop.error());
  const bool own_group = spec.time_limit.has_value();
  auto child = spawn_piped({spec.program, spec.args, spec.env, spec.cwd, spec.stdin_null, own_group});
  if (!child) return std::unexpected(child.error());
  return std::make_shared<PosixChild>(std::move(*child), std::move(stop->first), std::move(stop->second), own_group);
}

}  // namespace board::process
