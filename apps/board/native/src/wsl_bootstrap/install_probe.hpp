#pragma once
// What state the machine's WSL is in before any distribution is chosen: the
// raw answers of `wsl.exe --version`, `--status` and `--list --verbose`.
#include <expected>
#include <string>

#include "core/json.hpp"

namespace board::wsl_bootstrap {

// {platform, wslExePresent, version, status, list}, each run as {code, text};
// outside Windows nothing runs and the platform is "notWindows". A run that
// did not answer makes the whole probe "did not answer" (its text is the
// error), never an outcome the wizard would read as the machine's state.
std::expected<OrderedJson, std::string> probe_wsl_install();

}  // namespace board::wsl_bootstrap
