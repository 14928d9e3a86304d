/*
 * Resolves a path on POSIX systems by walking it one part at a time. Parts still to visit wait in
 * a queue, and settled parts build up the result. A link's target is split onto the front of the
 * queue, so its parts are walked before whatever followed the link.
 */
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "shell/path_resolve.hpp"

namespace board::shell {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit

void split_into(std::string_view text, std::deque<std::string>& out, bool at_front) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty parts are skipped, so "a//b/" gives "a" and "b".
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (at_front) out.insert(out.begin(), parts.begin(), parts.end());
  else out.insert(out.end(), parts.begin(), parts.end());
}

std::string joined(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out;
}

std::unexpected<std::string> failure(int error) { return std::unexpected(std::string(std::strerror(error))); }

}  // namespace

std::expected<std::filesystem::path, std::string> resolve_path(std::string_view raw, bool follow_final) {
  if (raw.empty()) return std::unexpected("the path is empty");
  if (raw.find('\0') != std::string_view::npos) return std::unexpected("the path holds a NUL byte");
  std::deque<std::string> pending;
  if (raw.front() != '/') {
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    if (ec) return std::unexpected(ec.message());
    split_into(cwd.native(), pending, false);
  }
  split_into(raw, pending, false);

  std::vector<std::string> done;
  bool missing = false;
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (missing) return failure(ENOENT);
      // At the root ".." stays there: "/../etc" gives "/etc".
      if (!done.empty()) done.pop_back();
      continue;
    }
    done.push_back(std::move(part));
    if (missing) continue;
    const std::string here = joined(done);
    struct stat st {};
    if (::lstat(here.c_str(), &st) != 0) {
      if (errno != ENOENT) return failure(errno);
      missing = true;
      continue;
    }
    // A trailing "." still counts as a later part, so "link/." follows the link even when
    // follow_final is false.
    const bool last = pending.empty();
    if (S_ISLNK(st.st_mode) && (!last || follow_final)) {
      if (++links > kMaxLinks) return failure(ELOOP);
      // One byte beyond the reported size, so a target that grew fills the buffer and is caught
      // below; a reported size of 0 gets 256 bytes.
      std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      ssize_t n = ::readlink(here.c_str(), target.data(), target.size());
      if (n < 0) return failure(errno);
      if (static_cast<std::size_t>(n) >= target.size()) return std::unexpected("a link changed while it was read");
      target.resize(static_cast<std::size_t>(n));
      if (target.empty()) return failure(ENOENT);
      // The link's own name is dropped so that a relative target starts from its folder: /a/l
      // pointing to "../b" leaves /a, then ".." and "b" lead to /b.
      done.pop_back();
      if (target.front() == '/') done.clear();
      split_into(target, pending, true);
      continue;
    }
    if (!last && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return failure(ENOTDIR);
  }
  return std::filesystem::path(joined(done));
}

}  // namespace board::shell
#endif
