#pragma once
#include "shell/app_handle.hpp"

namespace board::wsl {

// Started once by the setup hook on a detached thread: widens the fs scope
// with the distribution's Orlim home when WSL is ready. Failures are ignored.
void wsl_bridge_thread(shell::AppHandle& app);

}  // namespace board::wsl
