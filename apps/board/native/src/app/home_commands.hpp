#pragma once
// The telemetry-consent command: the raw ORLIM_TELEMETRY value, whose meaning
// the page decides.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/command.hpp"

namespace board::app {

// The `windowsHome` of a ready WSL status record, or none. Blocking: it may probe WSL.
using WslHomeLookup = std::function<std::optional<std::filesystem::path>()>;

// The first value of: the environment, the native home's config.json, the
// WSL home's config.json (asked only when the first two give nothing).
std::optional<std::string> read_telemetry_consent(const WslHomeLookup& wsl_home);
std::optional<std::string> read_telemetry_consent();

// orlim_telemetry_consent: the consent value or null; never fails.
shell::Prepared prepare_telemetry_consent(const core::CommandArgs& args, core::AppHandle& app);

}  // namespace board::app
