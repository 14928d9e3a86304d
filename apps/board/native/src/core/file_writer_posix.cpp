#if !defined(_WIN32)
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <cerrno>
#include <chrono>

#include "core/file_writer.hpp"

namespace board::core {

namespace {

// The system's text for an error number, starting lower case.
std::string os_error_text(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::atomic<unsigned> temp_serial{0};

// Hidden, beside the target, and short enough for any name the target has.
std::string temp_name(const std::string& name) {
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  return "." + name.substr(0, 180) + ".tmp-" + std::to_string(::getpid()) + "-" +
         std::to_string(temp_serial.fetch_add(1)) + "-" + std::to_string(tick % 1000000);
}

std::unexpected<FileWriteError> failure(std::string text, bool at_create) {
  return std::unexpected(FileWriteError{std::move(text), at_create});
}

bool write_all(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Puts the temporary in the target's place without replacing anything there.
int place_new(int dir, const std::string& temp, const std::string& name) {
  if (::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a second link fails the same way when the name is taken.
  if (::linkat(dir, temp.c_str(), dir, name.c_str(), 0) != 0) return errno;
  ::unlinkat(dir, temp.c_str(), 0);
  return 0;
}

}  // namespace

std::expected<void, FileWriteError> write_file_atomically_at(int dir, const std::string& name,
                                                             std::string_view bytes, const FileWriteOptions& options) {
  struct stat old {};
  bool replacing = false;
  if (::fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(old.st_mode)) return failure(kLinkNotFollowed, true);
    if (!S_ISREG(old.st_mode)) return failure(S_ISDIR(old.st_mode) ? os_error_text(EISDIR) : "not a regular file", true);
    if (!options.replace) return failure(os_error_text(EEXIST), true);
    replacing = true;
  } else if (errno != ENOENT) {
    return failure(os_error_text(errno), true);
  }

  const mode_t mode = options.private_to_user ? 0600 : 0666;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temp = temp_name(name);
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return failure(os_error_text(errno), true);
  }
  if (fd < 0) return failure(os_error_text(EEXIST), true);

  const auto fail = [&](int error) {
    if (fd >= 0) ::close(fd);
    ::unlinkat(dir, temp.c_str(), 0);
    return failure(os_error_text(error), false);
  };
  // A file replaced keeps its mode, and its owner where the board may give it.
  if (replacing && !options.private_to_user) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(errno);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) { /* only root may; the mode is what matters */ }
  }
  int error = 0;
  if (!write_all(fd, bytes, error)) return fail(error);
  if (::fsync(fd) != 0) return fail(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);
  if (options.replace) {
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) return fail(errno);
  } else if (int placed = place_new(dir, temp, name); placed != 0) {
    return fail(placed);
  }
  // The rename itself reaches the disk with the folder.
  const int folder = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

std::expected<void, FileWriteError> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                          const FileWriteOptions& options) {
  const std::filesystem::path parent = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return failure("not a file name", true);
  const int dir = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return failure(os_error_text(errno), true);
  auto written = write_file_atomically_at(dir, name, bytes, options);
  ::close(dir);
  return written;
}

}  // namespace board::core
#endif
