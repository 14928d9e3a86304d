#pragma once
// What state the machine's WSL is in before any distribution is chosen: the
// raw answers of `wsl.exe --version`, `--status` and `--list --verbose`.
#include "core/json.hpp"

namespace board::wsl_bootstrap {

// {platform, wslExePresent, version, status, list}, each run as {code, text}.
// Never fails; outside Windows nothing runs and the platform is "notWindows".
OrderedJson probe_wsl_install();

}  // namespace board::wsl_bootstrap
