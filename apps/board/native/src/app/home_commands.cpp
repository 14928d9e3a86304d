/*
 * Looks for the consent value in several places and stops at the first hit. The command wraps that
 * lookup in a blocking job, since the last place may need a WSL probe. ready_wsl_windows_home is
 * the default for that place; an empty lookup function skips it.
 */
#include "app/home_commands.hpp"

#include "core/env.hpp"
#include "core/home_config.hpp"
#include "wsl/wsl_status.hpp"

namespace board::app {

namespace {

std::optional<std::filesystem::path> ready_wsl_windows_home() {
  const wsl::WslBridgeRecord record = wsl::probe_wsl_bridge();
  // A record of another kind, or a home that is not ready yet, gives none.
  if (const auto* home = std::get_if<wsl::WslHome>(&record); home && home->ready) return home->windows_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_telemetry_consent(const WslHomeLookup& wsl_home) {
  if (auto v = core::env_non_empty("ORLIM_TELEMETRY")) return v;
  if (auto home = core::orlim_home_dir())
    if (auto v = core::home_config_env(*home, "ORLIM_TELEMETRY")) return v;  // an empty string counts
  if (!wsl_home) return std::nullopt;
  if (auto home = wsl_home()) return core::home_config_env(*home, "ORLIM_TELEMETRY");
  return std::nullopt;
}

std::optional<std::string> read_telemetry_consent() { return read_telemetry_consent(ready_wsl_windows_home); }

shell::Prepared prepare_telemetry_consent(const core::CommandArgs&, core::AppHandle&) {
  return shell::BlockingJob([]() -> shell::Reply {
    if (auto consent = read_telemetry_consent()) return *consent;
    return nullptr;
  });
}

}  // namespace board::app
