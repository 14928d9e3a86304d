/*
 * Starts a child program with stdout and stderr on pipes and later collects how it ended.
 * spawn_piped builds the pipes, the descriptor and signal setup, the argument vector and the
 * environment, then returns the pid with the two read ends. It does not wait: the caller reads the
 * pipes and calls wait_child to reap the process. Failures come back as system error text.
 */
#include "shell/posix_spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace board::shell {

// A negative value means no descriptor. The new one must differ from the one held, which is closed
// first.
void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::expected<std::pair<UniqueFd, UniqueFd>, std::string> make_pipe() {
  int fds[2];
  // Close-on-exec keeps these ends out of other children; the dup2 copies made for this child do
  // not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return std::pair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

namespace {

// Entries in `extra` win: an inherited A=1 with extra {A: 2} gives a single A=2. The inherited one
// is left out, since a duplicate name could be read either way.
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

// The result points into `storage`, which must stay alive and unchanged until the spawn returns.
// The closing null ends the list for exec.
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
  // A signal mask survives exec, so the child is given an empty one instead of the calling
  // thread's.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // Without these flags the two signal sets above are ignored.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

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
  // The spawn functions return the error number instead of setting errno.
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  return PipedChild{pid, std::move(out->first), std::move(err->first)};
}

// Blocks until the child ends. Call it once per pid: after it is reaped, the system may reuse the
// number.
std::expected<ChildEnd, std::string> wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
  ChildEnd end;
  // An exit with status 3 gives code 3 and no signal; a kill by signal 9 gives signal 9 and no
  // code.
  if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

}  // namespace board::shell
