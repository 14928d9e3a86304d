/*
 * Reads whole files up to a limit, or a slice of one, on POSIX systems. Both readers go through
 * open_regular, which checks type and size on the open descriptor, so swapping the name afterwards
 * cannot change what is read. The descriptor then passes to an Fd, which closes it on every return
 * path. Sizes are treated as a hint, since another program may grow or shrink the file meanwhile.
 */
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/file_reader.hpp"

namespace board::core {

namespace {

// Sole owner of a descriptor; copying is disabled because a second copy would close the same
// number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::unexpected<FileReadError> os_failure(int error) {
  // ENOTDIR counts as missing too: a parent in the path is not a folder, so the file cannot exist.
  FileReadError e{std::strerror(error), std::nullopt, error == ENOENT || error == ENOTDIR};
  // O_NOFOLLOW's answer for a final link.
  if (error == ELOOP) e.text = kLinkNotFollowed;
  return std::unexpected(std::move(e));
}

std::unexpected<FileReadError> refused(std::string text) {
  return std::unexpected(FileReadError{std::move(text), std::nullopt});
}

// Opened without waiting and seen as a regular file, with its size.
std::expected<std::pair<int, std::uint64_t>, FileReadError> open_regular(const std::filesystem::path& path,
                                                                          bool follow_link) {
  // O_NONBLOCK lets the open of a pipe with no writer return at once, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow_link ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return os_failure(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return os_failure(error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // Opening a folder read-only succeeds, so it has to be caught here; EISDIR supplies the
    // system's wording.
    if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
    return refused("not a regular file");
  }
  return std::pair{fd, static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace

std::expected<std::string, FileReadError> read_opened_file(int fd, std::uint64_t size, std::size_t limit) {
  if (size > limit) return std::unexpected(FileReadError{"the file is over the limit", size});
  // One byte past the limit is asked for, to tell a file that grew from one
  // that ends exactly there.
  std::string out(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (got > limit) break;
      // With size 10 and limit 100 the buffer starts at 11 bytes, so an unchanged file ends
      // without a resize. If it grew, the buffer goes to min(101, 65536) = 101, and filling that
      // proves the limit was passed.
      out.resize(std::min(limit + 1, std::max(out.size() * 2, std::size_t{65536})));
    }
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_failure(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) {
    struct stat now {};
    const auto reached = ::fstat(fd, &now) == 0 ? static_cast<std::uint64_t>(now.st_size) : got;
    // The larger figure is reported, so a file cut short again since still shows a size over the
    // limit.
    return std::unexpected(
        FileReadError{"the file grew over the limit while it was read", std::max<std::uint64_t>(reached, got)});
  }
  out.resize(got);
  return out;
}

std::expected<std::string, FileReadError> read_bounded_file(const std::filesystem::path& path, std::size_t limit) {
  auto opened = open_regular(path, false);
  if (!opened) return std::unexpected(opened.error());
  const Fd file(opened->first);
  return read_opened_file(file.get(), opened->second, limit);
}

std::expected<FilePart, FileReadError> read_file_part(const std::filesystem::path& path, std::uint64_t offset,
                                                      std::size_t max_bytes, bool follow_link) {
  auto opened = open_regular(path, follow_link);
  if (!opened) return std::unexpected(opened.error());
  const Fd file(opened->first);
  FilePart part{{}, opened->second};
  // An offset at or past the end gives no bytes but still the size, and keeps the subtraction
  // below from wrapping.
  if (offset >= part.size) return part;
  // With size 1000, offset 900 and max_bytes 300, 100 bytes are asked for.
  part.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, part.size - offset)));
  std::size_t got = 0;
  while (got < part.bytes.size()) {
    const ssize_t n = ::pread(file.get(), part.bytes.data() + got, part.bytes.size() - got,
                              static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_failure(errno);
    // The file shrank after it was opened; what was read so far is returned.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  part.bytes.resize(got);
  return part;
}

}  // namespace board::core
#endif
