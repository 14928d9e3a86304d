/*
 * Answers small queries directly from build-time constants, environment variables and the home
 * configuration. Of these commands only the port lookup reads an argument, so only it can return
 * an argument error.
 */
#include "lib/inline_commands.hpp"

#include <filesystem>

#include "lib/env.hpp"
#include "lib/home_config.hpp"
#include "wsl/path_text.hpp"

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
  // Three levels up: /src/apps/board/native leads to /src.
  const fs::path joined = native_source_dir / "../../..";
  std::error_code ec;
  // The error_code overload reports a path that cannot be resolved through ec, which selects the
  // unresolved path below.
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
  // Only these exact lowercase spellings turn it off; unset, "False" or "off" all give true.
  return !(v && (*v == "false" || *v == "no" || *v == "0"));
}

Reply orlim_daemon_port_override(const CommandArgs& args, shell::AppHandle&) {
  auto daemon = args.string("daemon");
  if (!daemon) return std::unexpected(daemon.error());
  const char* variable = *daemon == "dispatch"    ? "ORLIM_DISPATCH_HTTP_PORT"
                         : *daemon == "sequence"  ? "ORLIM_SEQUENCE_HTTP_PORT"
                         : *daemon == "scheduler" ? "ORLIM_SCHEDULER_HTTP_PORT"
                         : *daemon == "messaging" ? "ORLIM_MESSAGING_HTTP_PORT"
                                                  : nullptr;
  // An unknown daemon name yields null, the same reply as a known one with no override.
  if (!variable) return nullptr;
  // The environment wins over config.json, and either value is returned as text, without a check
  // that it is a number.
  if (auto v = env_non_empty(variable)) return *v;
  if (auto v = orlim_config_env(variable)) return *v;
  return nullptr;
}

}  // namespace board::lib
