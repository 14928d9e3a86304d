#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/provision_files.hpp"

namespace board::lib {

std::expected<void, PrivateFileFailure> write_private_file(const std::filesystem::path& path, std::string_view bytes,
                                                           void (*remove)(const std::filesystem::path&)) {
  // O_EXCL: a file (or link) already there is neither followed nor replaced.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(PrivateFileFailure{PrivateFileFailure::create, std::strerror(errno)});
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      remove(path);
      ::close(fd);
      return std::unexpected(PrivateFileFailure{PrivateFileFailure::write, std::strerror(error)});
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    remove(path);
    return std::unexpected(PrivateFileFailure{PrivateFileFailure::write, std::strerror(error)});
  }
  return {};
}

bool is_missing_file_error(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

}  // namespace board::lib
#endif
