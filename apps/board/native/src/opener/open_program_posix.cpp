// The program plan on POSIX systems: the opener runs with its standard
// streams on /dev/null, and we wait for it to exit.
#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "opener/open_plan.hpp"

extern char** environ;

namespace board::opener {

namespace {

// Owns the spawn file actions for the scope of one start.
class FileActions {
 public:
  FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  int null_streams() {
    if (!ok_) return ENOMEM;
    if (int rc = ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) return rc;
    if (int rc = ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0)) return rc;
    return ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

}  // namespace

std::expected<void, std::string> run_opener_program(const ProgramPlan& plan) {
  FileActions actions;
  if (int rc = actions.null_streams())
    return std::unexpected("could not start " + plan.program + ": " + std::strerror(rc));

  std::vector<std::string> argv_text{plan.program};
  argv_text.insert(argv_text.end(), plan.args.begin(), plan.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp: a bare program name is looked up on PATH.
  if (int rc = ::posix_spawnp(&pid, plan.program.c_str(), actions.get(), nullptr, argv.data(), environ))
    return std::unexpected("could not start " + plan.program + ": " + std::strerror(rc));

  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return std::unexpected("could not wait on " + plan.program + ": " + std::strerror(errno));

  // A program ended by a signal has no exit code; it counts as -1.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code != 0) return std::unexpected(plan.program + " exited " + std::to_string(code));
  return {};
}

std::expected<void, std::string> shell_execute_open(const ShellPlan&) {
  return std::unexpected("the windows shell is not available on this platform");
}

}  // namespace board::opener
#endif
