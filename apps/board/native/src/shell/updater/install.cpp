/*
 * Finds the running program's path and replaces a file with new bytes. The bytes go to a temporary
 * file that takes the target's name only after writing, syncing, setting the mode and closing have
 * all succeeded. A failure up to and including the rename leaves the target as it was.
 */
#include "shell/updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "shell/executable.hpp"

namespace board::shell::updater {

namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::strerror(errno); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// write may take fewer bytes than asked, so the view shrinks by what was taken until it is empty.
// A call interrupted by a signal is repeated.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<fs::path, std::string> running_executable() {
  auto exe = current_executable();
  if (!exe) return std::unexpected("could not find the running executable: " + exe.error());
  return exe;
}

std::expected<void, std::string> replace_file_atomically(const fs::path& target, std::string_view bytes) {
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // The temporary file sits in the target's directory because rename cannot cross file systems.
  // mkostemp fills in the X's in place, so `temp` then holds the real name.
  std::string temp = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected("could not create the update file beside " + target.string() + ": " + errno_text());

  auto fail = [&](std::string what) -> std::expected<void, std::string> {
    // Taken first, since close and unlink may change errno.
    std::string message = what + ": " + errno_text();
    fd.reset();
    ::unlink(temp.c_str());
    return std::unexpected(std::move(message));
  };
  if (!write_all(fd.get(), bytes)) return fail("could not write the update file " + temp);
  // Must come before the rename; otherwise a crash could leave the target's name on incomplete
  // content.
  if (::fsync(fd.get()) != 0) return fail("could not flush the update file " + temp);
  // mkostemp creates the file as 0600, which could not be executed.
  if (::fchmod(fd.get(), 0755) != 0) return fail("could not make the update file executable");
  // release() gives up the descriptor first, so `fail` does not close it a second time.
  if (::close(fd.release()) != 0) return fail("could not close the update file " + temp);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("could not put the update in place of " + target.string());

  // Make the rename itself durable.
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The result is ignored because the target has already been replaced.
  if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
  return {};
}

}  // namespace board::shell::updater
