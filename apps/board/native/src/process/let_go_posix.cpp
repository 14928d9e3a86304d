// Runs the board has stopped waiting for (a launch past its hand-over, or
// the pipes a launcher's child still holds): one thread reads and drops what
// they print and reaps them when they exit.
#if !defined(_WIN32)
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "core/fatal.hpp"
#include "process/child_posix.hpp"

namespace board::process {

namespace {

struct LetGo {
  pid_t pid = 0;     // 0 once reaped, or when there was nothing to reap
  UniqueFd exited;   // readable once the program has exited; none where the system has no pidfd
  UniqueFd out, err;
  bool done() const { return pid == 0 && out.get() < 0 && err.get() < 0; }
};

class Reaper {
 public:
  static Reaper& instance() {
    static Reaper* reaper = new Reaper();  // never destroyed: its thread runs for the process's life
    return *reaper;
  }

  void add(LetGo run) {
    std::lock_guard lock(mutex_);
    arrived_.push_back(std::move(run));
    if (!started_) {
      auto wake = make_pipe();
      if (!wake) return;  // no pipe: the run is kept, and taken with the next one
      wake_read_ = std::move(wake->first);
      wake_write_ = std::move(wake->second);
      started_ = true;
      std::thread([this] { core::run_catching_fatal([this] { loop(); }); }).detach();
      return;
    }
    const char byte = 1;
    while (::write(wake_write_.get(), &byte, 1) < 0 && errno == EINTR) {
    }
  }

 private:
  void take_arrived() {
    std::lock_guard lock(mutex_);
    for (auto& run : arrived_) runs_.push_back(std::move(run));
    arrived_.clear();
  }

  static void drain(UniqueFd& fd) {
    char buffer[16384];
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) fd.reset();
  }

  static void reap(LetGo& run) {
    int status = 0;
    const pid_t done = ::waitpid(run.pid, &status, WNOHANG);
    if (done == run.pid || (done < 0 && errno == ECHILD)) {
      run.pid = 0;
      run.exited.reset();
    }
  }

  void loop() {
    for (;;) {
      take_arrived();
      std::vector<pollfd> fds{{wake_read_.get(), POLLIN, 0}};
      bool look_every_second = false;
      for (auto& run : runs_) {
        for (UniqueFd* fd : {&run.out, &run.err, &run.exited}) fds.push_back({fd->get(), POLLIN, 0});
        look_every_second = look_every_second || (run.pid != 0 && run.exited.get() < 0);
      }
      if (::poll(fds.data(), fds.size(), look_every_second ? 1000 : -1) < 0 && errno != EINTR) continue;
      if (fds[0].revents) {
        char bytes[64];
        (void)::read(wake_read_.get(), bytes, sizeof bytes);
      }
      for (std::size_t i = 0; i < runs_.size(); ++i) {
        LetGo& run = runs_[i];
        const pollfd* own = &fds[1 + 3 * i];
        if (own[0].revents) drain(run.out);
        if (own[1].revents) drain(run.err);
        if (run.pid != 0 && (own[2].revents || run.exited.get() < 0)) reap(run);
      }
      std::erase_if(runs_, [](const LetGo& run) { return run.done(); });
    }
  }

  std::mutex mutex_;
  std::vector<LetGo> arrived_;
  bool started_ = false;
  UniqueFd wake_read_, wake_write_;
  std::vector<LetGo> runs_;  // the thread's own
};

}  // namespace

void let_go(pid_t pid, UniqueFd out, UniqueFd err) {
  LetGo run{pid, UniqueFd(), std::move(out), std::move(err)};
#ifdef SYS_pidfd_open
  if (pid != 0)
    if (const long fd = ::syscall(SYS_pidfd_open, pid, 0); fd >= 0) run.exited = UniqueFd(static_cast<int>(fd));
#endif
  if (run.done()) return;
  Reaper::instance().add(std::move(run));
}

}  // namespace board::process
#endif
