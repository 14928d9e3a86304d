/*
 * Finds the running executable through the /proc/self/exe link and replaces the process image with
 * it on a restart.
 */
#if !defined(_WIN32)
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "shell/executable.hpp"

namespace board::shell {

namespace fs = std::filesystem;

std::string without_deleted_mark(std::string link_target) {
  constexpr std::string_view kDeleted = " (deleted)";
  // "/opt/board (deleted)" becomes "/opt/board", the path an updated file now has.
  if (link_target.ends_with(kDeleted)) link_target.resize(link_target.size() - kDeleted.size());
  return link_target;
}

std::expected<fs::path, std::string> current_executable() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return fs::path(without_deleted_mark(exe.string()));
}

void restart_executable() {
  auto exe = current_executable();
  // Without a readable path, the kernel's own link is still something execv can start.
  std::string path = exe ? exe->string() : std::string("/proc/self/exe");
  std::vector<char*> argv{path.data(), nullptr};
  ::execv(argv[0], argv.data());
  // execv returns only on failure; _Exit then ends the process without running exit handlers or
  // destructors.
  std::_Exit(1);
}

}  // namespace board::shell
#endif
