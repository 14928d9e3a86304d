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

}  // namespace

std::expected<PipedChild, std::string> spawn_piped(const SpawnRequest& request) {
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (request.stdin_null) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out->second.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err->second.get(), 2);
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
  return PipedChild{pid, std::move(out->first), std::move(err->first)};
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
  PosixChild(PipedChild child, UniqueFd stop_read, UniqueFd stop_write)
      : pid_(child.pid),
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

  void kill() override {
    std::lock_guard lock(mutex_);
    if (!exited_) ::kill(pid_, SIGKILL);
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
  auto child = spawn_piped({spec.program, spec.args, spec.env, spec.cwd, spec.stdin_null});
  if (!child) return std::unexpected(child.error());
  return std::make_shared<PosixChild>(std::move(*child), std::move(stop->first), std::move(stop->second));
}

}  // namespace board::process
