#pragma once
// Opens the distribution's Orlim home to the page's file commands once the
// WSL status is `ready`.
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"

namespace board::wsl {

struct ScopePaths {
  std::vector<std::string> directories;  // sequence, bin, tmp, sequence-drafts
  std::vector<std::string> files;        // daemon-token, setup-complete
};

// Each entry is the home without its trailing backslashes, one backslash
// and the name.
ScopePaths wsl_home_scope_paths(std::string_view windows_home);

// Probes (usually a cached copy) and, for a `ready` record, allows the
// home's entries in the fs scope. Nothing is reported.
void bridge_wsl_home(core::AppHandle& app);

// Started once by the setup hook on a detached thread: widens the fs scope
// with the distribution's Orlim home when WSL is ready. Failures are ignored.
void wsl_bridge_thread(core::AppHandle& app);

}  // namespace board::wsl
