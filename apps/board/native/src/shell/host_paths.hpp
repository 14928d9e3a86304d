#pragma once
// The folders a window host works in: the web view's storage, the home the
// file-system scope starts from, and the installed resources.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace board::shell {

// An environment variable, set and not empty.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;

struct WebViewFolders {
  std::filesystem::path data;   // local storage and the rest of the site data, kept across restarts
  std::filesystem::path cache;
};

// <XDG_DATA_HOME or ~/.local/share>/<identifier>/webview and
// <XDG_CACHE_HOME or ~/.cache>/<identifier>/webview; /tmp stands for a missing HOME.
WebViewFolders webview_folders(std::string_view identifier, const EnvLookup& env);
WebViewFolders webview_folders(std::string_view identifier);

// HOME, or a folder that does not exist, so that no scope reaches the file system's root.
std::filesystem::path scope_home(const EnvLookup& env);
std::filesystem::path scope_home();

// The installed layout: <prefix>/bin/orlim-board with its resources in <prefix>/share/orlim-board.
std::filesystem::path installed_resource_dir(const std::filesystem::path& executable);

// The resources of the running board (with test hooks ORLIM_BOARD_RESOURCE_DIR comes first).
std::expected<std::filesystem::path, std::string> resource_dir();

}  // namespace board::shell
