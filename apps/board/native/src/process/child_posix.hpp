#pragma once
// Starting a child with both output streams piped, on POSIX systems. Shared by
// the program runner and the setup run.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "process/program.hpp"

namespace board::process {

// Owns a file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    reset(std::exchange(o.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A close-on-exec pipe: {read end, write end}; the error is the system's text.
std::expected<std::pair<UniqueFd, UniqueFd>, std::string> make_pipe();

struct PipedChild {
  pid_t pid = 0;
  UniqueFd out;  // the child's standard output (none when it is discarded)
  UniqueFd err;  // the child's standard error (none when it is discarded)
};

struct SpawnRequest {
  std::string program;                     // a path, or a bare name found on PATH
  std::vector<std::string> args;           // not including the program
  std::map<std::string, std::string> env;  // added to (or replacing in) the inherited environment
  std::optional<std::filesystem::path> cwd;
  bool stdin_null = true;  // else standard input is inherited
  bool own_group = false;  // the child leads a process group of its own (its pid is the group's id)
  bool discard_output = false;  // standard output and error go to the null device, not to pipes
};

// Starts the child with SIGPIPE back at its default; the error is the system's text.
std::expected<PipedChild, std::string> spawn_piped(const SpawnRequest& request);

// Waits for the child: the exit code, or the signal that ended it.
std::expected<Exit, std::string> wait_child(pid_t pid);

// A run the board stops waiting for goes to one thread kept for all of them:
// what it still prints is read and dropped (so nothing it started meets a
// broken pipe), and it is reaped once it exits (`pid` 0: nothing to reap).
void let_go(pid_t pid, UniqueFd out, UniqueFd err);

}  // namespace board::process
