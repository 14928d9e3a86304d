/*
 * Answers the page's questions about the checkout root, the platform, the use of binaries and the
 * daemon port overrides. The first three are computed at once from the environment and the build.
 * A port override is settled at once when the environment has it or the daemon is unknown;
 * otherwise a blocking job waits for a config read on its own thread. Overlapping jobs share that
 * read through one static, mutex-guarded future.
 */
#include "app/inline_commands.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "core/env.hpp"
#include "core/home_config.hpp"
#include "core/path_text.hpp"
#include "wsl/wsl_process.hpp"

namespace board::app {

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
  // canonical fails on a path that does not exist; the joined path, with its "../../.." still in
  // it, is the answer then.
  const fs::path canonical = fs::canonical(joined, ec);
  return core::path_text(ec ? joined : canonical);
}

std::string source_root() {
  if (auto root = core::env_var("ORLIM_ROOT")) return *root;
  return source_root_text(BOARD_NATIVE_SOURCE_DIR);
}

shell::Reply orlim_root(const core::CommandArgs&, core::AppHandle&) { return source_root(); }

shell::Reply orlim_platform(const core::CommandArgs&, core::AppHandle&) { return std::string(build_platform()); }

shell::Reply orlim_use_binaries(const core::CommandArgs&, core::AppHandle&) {
  auto v = core::env_var("ORLIM_USE_BINARIES");
  // Only the exact texts "false", "no" and "0" turn binaries off. An unset variable gives true,
  // and so does "False" or an empty value.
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

PortConfig read_port_config() {
  std::vector<std::string_view> names;
  for (const auto& [daemon, variable] : kDaemonPorts) names.push_back(variable);
  const auto values = core::orlim_config_envs(names);
  PortConfig config;
  // Relies on the values coming back one per name and in the order of names; the array has room
  // for no more than the table's size.
  std::copy(values.begin(), values.end(), config.begin());
  return config;
}

// The read going on, shared by the calls that come while it runs: a file that
// never answers holds one thread, however often the page asks.
struct PortConfigRead {
  std::mutex mutex;
  std::shared_future<PortConfig> current;
};

std::optional<PortConfig> read_port_config_within(std::chrono::milliseconds limit) {
  // One state for the whole process, so that separate calls can find each other's read.
  static PortConfigRead read;
  std::shared_future<PortConfig> answer;
  {
    std::lock_guard lock(read.mutex);
    // A zero wait only asks whether the read is done. A finished read counts as not running, so
    // its old result is replaced by a fresh read and not served again.
    const bool running =
        read.current.valid() && read.current.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    if (!running) {
      // The detached thread shares ownership of the task, which therefore lives on after this
      // function returns or gives up waiting.
      auto task = std::make_shared<std::packaged_task<PortConfig()>>(read_port_config);
      read.current = task->get_future().share();
      wsl::spawn_thread([task] { (*task)(); }).detach();
    }
    // Copied under the lock but waited on outside it, so one slow read does not keep other callers
    // from reaching the shared future.
    answer = read.current;
  }
  // Giving up does not stop the read: the next call joins it if it still runs. The limit counts
  // from this caller's wait, not from the start of the read.
  if (answer.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

}  // namespace

shell::Prepared prepare_daemon_port_override(const core::CommandArgs& args, core::AppHandle&) {
  auto daemon = args.string("daemon");
  if (!daemon) return shell::Reply(std::unexpected(daemon.error()));
  const auto known = std::ranges::find(kDaemonPorts, *daemon, [](const auto& d) { return d.first; });
  if (known == kDaemonPorts.end()) return shell::Reply(nullptr);
  if (auto v = core::env_non_empty(known->second)) return shell::Reply(*v);
  // PortConfig keeps the table's order, so the position found here also picks the config value:
  // "scheduler" is 2.
  const auto index = static_cast<std::size_t>(known - kDaemonPorts.begin());
  // Read again on every call, so an edited port counts from the next load.
  return shell::BlockingJob([index]() -> shell::Reply {
    auto config = read_port_config_within(kPortConfigReadTime);
    if (!config || !(*config)[index]) return nullptr;
    return *(*config)[index];
  });
}

}  // namespace board::app
