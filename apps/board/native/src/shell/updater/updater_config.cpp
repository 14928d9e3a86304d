/*
 * Builds the updater's settings from compile-time macros and the platform being compiled for, so
 * they are fixed for a build unless test hooks are compiled in.
 */
#include "shell/updater/updater_config.hpp"

#include "core/env.hpp"
#include "core/version.hpp"

namespace board::shell::updater {

std::string build_target() {
#if defined(__linux__)
  const std::string os = "linux";
#elif defined(__APPLE__)
  const std::string os = "darwin";
#elif defined(_WIN32)
  const std::string os = "windows";
#else
  const std::string os = "unknown";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  return os + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return os + "-aarch64";
#else
  return os + "-unknown";
#endif
}

UpdaterConfig UpdaterConfig::from_build() {
  // Positional: the values follow the field order in UpdaterConfig, and the two fields after
  // `target` keep their defaults.
  UpdaterConfig c{BOARD_UPDATER_ENDPOINT, BOARD_UPDATER_PUBKEY, core::kVersion, build_target()};
#ifdef BOARD_TEST_HOOKS
  if (auto v = core::env_non_empty("ORLIM_BOARD_UPDATER_ENDPOINT")) c.endpoint = *v;
  if (auto v = core::env_non_empty("ORLIM_BOARD_UPDATER_PUBKEY")) c.pubkey = *v;
  c.allow_loopback_http = true;
#endif
  return c;
}

}  // namespace board::shell::updater
