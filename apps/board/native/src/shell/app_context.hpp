#pragma once
// Everything the shell is built from, fixed when the executable is built.
#include <string>
#include <vector>

#include "shell/asset_table.hpp"
#include "shell/grants.hpp"
#include "core/json.hpp"

namespace board::shell {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  bool dark = false;
};

struct WindowSize {
  int width = 0, height = 0;
  bool operator==(const WindowSize&) const = default;
};

// A window size (its first size, its minimum) on a screen whose work area is
// `area`: the size asked for, but never more than the area, so a small or
// scaled screen still holds the whole window. An unknown area (0) leaves it.
inline WindowSize within_area(WindowSize size, WindowSize area) {
  auto fit = [](int wanted, int room) { return room > 0 && room < wanted ? room : wanted; };
  return {fit(size.width, area.width), fit(size.height, area.height)};
}

struct ShellConfig {
  std::string product_name;
  std::string main_program_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::string dev_server_url;
  std::string frontend_folder;
  std::vector<std::string> bundle_icons;
  Json plugins = Json::object();  // "deep-link" and "updater"
};

struct PackageInfo {
  std::string name, version, authors, description, short_name;
};

struct AppContext {
  ShellConfig config;
  const AssetTable* assets = nullptr;
  PackageInfo package;
  const GrantTable* grants = nullptr;
  // Extra origins the page may reach (connect-src), e.g. the crash-report address.
  std::vector<std::string> connect_origins;
};

// The page's Content-Security-Policy, from the table's script hashes.
std::string content_security_policy(const AssetTable& assets, const std::vector<std::string>& connect_origins);

}  // namespace board::shell
