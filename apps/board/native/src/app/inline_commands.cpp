#include "app/inline_commands.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <optional>

#include "core/env.hpp"
#include "core/home_config.hpp"
#include "core/path_text.hpp"

namespace board::lib {

namespace fs = std::filesystem;

std::string_view build_platform() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#else
  return "linux";
#endif
}

std::string source_root_text(const fs::path& native_source_dir) {
  const fs::path joined = native_source_dir / "../../..";
  std::error_code ec;
  const fs::path canonical = fs::canonical(joined, ec);
  return wsl::path_text(ec ? joined : canonical);
}

std::string source_root() {
  if (auto root = env_var("ORLIM_ROOT")) return *root;
  return source_root_text(BOARD_NATIVE_SOURCE_DIR);
}

Reply orlim_root(const CommandArgs&, shell::AppHandle&) { return source_root(); }

Reply orlim_platform(const CommandArgs&, shell::AppHandle&) { return std::string(build_platform()); }

Reply orlim_use_binaries(const CommandArgs&, shell::AppHandle&) {
  auto v = env_var("ORLIM_USE_BINARIES");
  return !(v && (*v == "false" || *v == "no" || *v == "0"));
}

namespace {

constexpr std::array<std::pair<std::string_view, const char*>, 4> kDaemonPorts{{
    {"dispatch", "ORLIM_DISPATCH_HTTP_PORT"},
    {"sequence", "ORLIM_SEQUENCE_HTTP_PORT"},
    {"scheduler", "ORLIM_SCHEDULER_HTTP_PORT"},
    {"messaging", "ORLIM_MESSAGING_HTTP_PORT"},
}};

// The config.json values of the daemon ports, in the table's order.
using PortConfig = std::array<std::optional<std::string>, kDaemonPorts.size()>;

struct PortConfigStore {
  std::mutex mutex;
  std::optional<PortConfig> loaded;
};

PortConfigStore& port_config_store() {
  static PortConfigStore store;
  return store;
}

PortConfig read_port_config() {
  PortConfig config;
  for (std::size_t i = 0; i < kDaemonPorts.size(); ++i) config[i] = orlim_config_env(kDaemonPorts[i].second);
  return config;
}

}  // namespace

void load_daemon_port_config() {
  PortConfig config = read_port_config();
  auto& store = port_config_store();
  std::lock_guard lock(store.mutex);
  store.loaded = std::move(config);
}

Reply orlim_daemon_port_override(const CommandArgs& args, shell::AppHandle&) {
  auto daemon = args.string("daemon");
  if (!daemon) return std::unexpected(daemon.error());
  const auto known = std::ranges::find(kDaemonPorts, *daemon, [](const auto& d) { return d.first; });
  if (known == kDaemonPorts.end()) return nullptr;
  if (auto v = env_non_empty(known->second)) return *v;
  auto& store = port_config_store();
  std::lock_guard lock(store.mutex);
  // Read at start-up; a board that did not load it (a test's handler) reads it now.
  if (!store.loaded) store.loaded = read_port_config();
  if (const auto& v = (*store.loaded)[static_cast<std::size_t>(known - kDaemonPorts.begin())]) return *v;
  return nullptr;
}

}  // namespace board::lib
