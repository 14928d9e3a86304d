/*
 * Works out folders from environment variables and the executable's place; no folder is created or
 * checked for existence here. The lookup can be passed in, and the overloads without one use the
 * process's own environment.
 */
#include "shell/host_paths.hpp"

#include "core/env.hpp"
#include "shell/executable.hpp"

namespace board::shell {

namespace fs = std::filesystem;

namespace {

// The variable's value is taken as it stands. With it unset and HOME=/home/u, ".cache" gives
// /home/u/.cache; with HOME unset too, /tmp/.cache.
fs::path xdg_dir(const EnvLookup& env, const char* variable, const char* fallback_below_home) {
  if (auto v = env(variable)) return fs::path(*v);
  auto home = env("HOME");
  return fs::path(home ? *home : "/tmp") / fallback_below_home;
}

// A build for operators takes its resources from beside the executable only.
std::optional<fs::path> resource_dir_override() {
#ifdef BOARD_TEST_HOOKS
  if (auto v = core::env_non_empty("ORLIM_BOARD_RESOURCE_DIR")) return fs::path(*v);
#endif
  return std::nullopt;
}

}  // namespace

WebViewFolders webview_folders(std::string_view identifier, const EnvLookup& env) {
  return {xdg_dir(env, "XDG_DATA_HOME", ".local/share") / identifier / "webview",
          xdg_dir(env, "XDG_CACHE_HOME", ".cache") / identifier / "webview"};
}

WebViewFolders webview_folders(std::string_view identifier) { return webview_folders(identifier, core::env_non_empty); }

fs::path scope_home(const EnvLookup& env) {
  auto home = env("HOME");
  return home ? fs::path(*home) : fs::path("/nonexistent");
}

fs::path scope_home() { return scope_home(core::env_non_empty); }

// Two steps up from the program, then down: /usr/bin/orlim-board gives /usr/share/orlim-board.
fs::path installed_resource_dir(const fs::path& executable) {
  return executable.parent_path().parent_path() / "share" / "orlim-board";
}

std::expected<fs::path, std::string> resource_dir() {
  if (auto dir = resource_dir_override()) return *dir;
  auto exe = current_executable();
  if (!exe) return std::unexpected(exe.error());
  return installed_resource_dir(*exe);
}

}  // namespace board::shell
