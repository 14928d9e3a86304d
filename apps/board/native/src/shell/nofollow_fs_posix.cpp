/*
 * Carries out file operations relative to open folders instead of whole paths. open_parent walks
 * from the root to the folder that holds the last part, refusing links on the way, and the
 * operations then act on that name inside it. A folder swapped after the walk cannot redirect
 * them, as the descriptor still means the folder that was opened. Failures travel as the system's
 * error text, which removal and the existence test compare to recognise an error.
 */
#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shell/nofollow_fs.hpp"

namespace board::shell {

namespace fs = std::filesystem;

namespace {

// Owns one descriptor and closes it when destroyed; -1 means none. Moving takes the number out of
// the source, so only the destination closes it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

using Failure = std::unexpected<std::string>;
Failure os_error(int error) { return Failure(std::string(std::strerror(error))); }

// O_PATH gives a handle for the *at calls without needing read permission on the folder. With
// O_NOFOLLOW alone it would open a link itself; O_DIRECTORY makes that fail with ENOTDIR.
constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// For /a/b/ this gives a and b: the empty part a trailing slash leaves is dropped. The root gives
// no parts.
std::vector<std::string> parts_of(const fs::path& resolved) {
  std::vector<std::string> out;
  for (const auto& p : resolved.relative_path()) {
    const std::string s = p.string();
    if (!s.empty()) out.push_back(s);
  }
  return out;
}

// The folder that holds the last part, reached without following any link,
// and the last part's name. `create` makes missing folders on the way.
struct Parent {
  Fd dir;
  std::string name;
};

std::expected<Parent, std::string> open_parent(const fs::path& resolved, bool create = false) {
  auto parts = parts_of(resolved);
  if (parts.empty()) return Failure("the root folder is not a usable path");
  // O_NOFOLLOW does not stop "..", which is a real folder entry and would lead the walk back up.
  for (const auto& p : parts)
    if (p == "." || p == "..") return Failure("the path is not resolved");
  Fd dir(::open("/", kDirFlags));
  if (dir.get() < 0) return os_error(errno);
  // Stops before the last part: for /a/b/c it opens a, then b inside a, and returns b with the
  // name c.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = ::openat(dir.get(), parts[i].c_str(), kDirFlags);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST means something else made the entry first; the open below still refuses it if it is
      // a link or a file.
      if (::mkdirat(dir.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) return os_error(errno);
      next = ::openat(dir.get(), parts[i].c_str(), kDirFlags);
    }
    if (next < 0) return os_error(errno);
    dir = Fd(next);
  }
  return Parent{std::move(dir), parts.back()};
}

std::expected<void, std::string> remove_tree(int parent, const std::string& name, int depth) {
  // Each level keeps a descriptor open and a stack frame in use, so the depth is bounded. Entries
  // removed before this limit is met stay removed.
  if (depth > 512) return os_error(ELOOP);
  Fd dir(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return os_error(errno);
  // Names are collected before anything is deleted, as deleting while readdir runs can change what
  // it returns.
  std::vector<std::pair<std::string, bool>> entries;
  {
    // closedir also closes the descriptor its stream was given, so the stream gets a duplicate and
    // `dir` stays open for the calls below.
    DIR* stream = ::fdopendir(::dup(dir.get()));
    if (!stream) return os_error(errno);
    while (dirent* e = ::readdir(stream)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      struct stat st {};
      // Looks at the entry itself, so a link to a folder does not count as a folder: it is
      // unlinked, not entered.
      if (::fstatat(dir.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      entries.emplace_back(n, S_ISDIR(st.st_mode));
    }
    ::closedir(stream);
  }
  for (const auto& [n, is_dir] : entries) {
    if (is_dir) {
      if (auto r = remove_tree(dir.get(), n, depth + 1); !r) return r;
    } else if (::unlinkat(dir.get(), n.c_str(), 0) != 0 && errno != ENOENT) {
      return os_error(errno);
    }
  }
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) return os_error(errno);
  return {};
}

}  // namespace

std::optional<FileIdentity> file_identity(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::expected<std::string, FileReadError> nofollow_read_file(const fs::path& resolved, std::size_t limit,
                                                             const OpenedFileCheck& check) {
  const auto failed = [](std::string text) { return std::unexpected(FileReadError{std::move(text), std::nullopt}); };
  auto parent = open_parent(resolved);
  if (!parent) return failed(parent.error());
  // O_NONBLOCK: a named pipe must not hold the worker; it is refused below.
  Fd file(::openat(parent->dir.get(), parent->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return failed(std::strerror(errno));
  struct stat st {};
  // Type, identity and size come from the open descriptor, so they describe the very file that is
  // read, whatever its name leads to by then.
  if (::fstat(file.get(), &st) != 0) return failed(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return failed(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return failed("not a regular file");
  if (check) {
    if (auto refused = check({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}))
      return failed(std::move(*refused));
  }
  return core::read_opened_file(file.get(), static_cast<std::uint64_t>(st.st_size), limit);
}

std::expected<void, core::FileWriteError> nofollow_write_file(const fs::path& resolved, std::string_view bytes) {
  auto parent = open_parent(resolved);
  if (!parent) return std::unexpected(core::FileWriteError{parent.error(), true});
  return core::write_file_atomically_at(parent->dir.get(), parent->name, bytes);
}

std::expected<std::vector<DirEntryInfo>, std::string> nofollow_read_dir(const fs::path& resolved,
                                                                        std::size_t max_entries) {
  Fd dir;
  // The root has no last part and open_parent refuses it, so it is opened directly.
  if (parts_of(resolved).empty()) {
    dir = Fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  } else {
    auto parent = open_parent(resolved);
    if (!parent) return std::unexpected(parent.error());
    dir = Fd(::openat(parent->dir.get(), parent->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (dir.get() < 0) return os_error(errno);
  DIR* stream = ::fdopendir(::dup(dir.get()));
  if (!stream) return os_error(errno);
  std::vector<DirEntryInfo> out;
  while (out.size() < max_entries) {
    dirent* e = ::readdir(stream);
    if (!e) break;
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st {};
    DirEntryInfo info{n};
    // An entry that vanished since readdir is still listed, with all three flags false.
    if (::fstatat(dir.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      info.is_directory = S_ISDIR(st.st_mode);
      info.is_file = S_ISREG(st.st_mode);
      info.is_symlink = S_ISLNK(st.st_mode);
    }
    out.push_back(std::move(info));
  }
  ::closedir(stream);
  return out;
}

std::expected<void, std::string> nofollow_mkdir(const fs::path& resolved, bool recursive) {
  auto parent = open_parent(resolved, recursive);
  if (!parent) return std::unexpected(parent.error());
  if (::mkdirat(parent->dir.get(), parent->name.c_str(), 0777) == 0) return {};
  // Kept because fstatat may overwrite errno.
  const int error = errno;
  // An existing folder is success for a recursive call; a file or link of that name still gives
  // EEXIST.
  if (error == EEXIST && recursive) {
    struct stat st {};
    if (::fstatat(parent->dir.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      return {};
  }
  return os_error(error);
}

std::expected<void, std::string> nofollow_remove(const fs::path& resolved, bool recursive) {
  auto parent = open_parent(resolved);
  if (!parent) {
    // A recursive removal of something already gone succeeds.
    if (recursive && parent.error() == std::strerror(ENOENT)) return {};
    return std::unexpected(parent.error());
  }
  struct stat st {};
  if (::fstatat(parent->dir.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (recursive && errno == ENOENT) return {};
    return os_error(errno);
  }
  if (S_ISDIR(st.st_mode)) {
    if (recursive) return remove_tree(parent->dir.get(), parent->name, 0);
    if (::unlinkat(parent->dir.get(), parent->name.c_str(), AT_REMOVEDIR) != 0) return os_error(errno);
    return {};
  }
  if (::unlinkat(parent->dir.get(), parent->name.c_str(), 0) != 0) return os_error(errno);
  return {};
}

std::expected<bool, std::string> nofollow_exists(const fs::path& resolved) {
  if (parts_of(resolved).empty()) return true;
  auto parent = open_parent(resolved);
  if (!parent) {
    // A missing folder or a non-folder on the way means the path does not exist. A link on the way
    // also fails with ENOTDIR, so the answer is false there too.
    if (parent.error() == std::strerror(ENOENT) || parent.error() == std::strerror(ENOTDIR)) return false;
    return std::unexpected(parent.error());
  }
  struct stat st {};
  // A final link counts as existing even when its target is gone.
  if (::fstatat(parent->dir.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return os_error(errno);
}

}  // namespace board::shell
#endif
