#include "wsl/wsl_bridge.hpp"

#include "core/fatal.hpp"
#include "shell/fs_scope.hpp"
#include "shell/program_forms.hpp"
#include "wsl/wsl_status.hpp"

namespace board::wsl {

ScopePaths wsl_home_scope_paths(std::string_view windows_home) {
  while (windows_home.ends_with('\\')) windows_home.remove_suffix(1);
  const std::string home(windows_home);
  ScopePaths out;
  for (const char* name : {"sequence", "bin", "tmp", "sequence-drafts"}) out.directories.push_back(home + "\\" + name);
  for (const char* name : {"daemon-token", "setup-complete"}) out.files.push_back(home + "\\" + name);
  return out;
}

void bridge_wsl_home(core::AppHandle& app) {
  const WslBridgeRecord record = probe_wsl_bridge();
  const auto* home = std::get_if<WslHome>(&record);
  if (!home || !home->ready) return;
  const ScopePaths paths = wsl_home_scope_paths(home->windows_home);
  shell::FsScope& scope = app.fs_scope();
  for (const auto& dir : paths.directories) scope.allow_directory(dir);
  for (const auto& file : paths.files) {
    // The token is read through this entry only.
    if (shell::is_credential_name(file)) scope.allow_credential_file(file);
    else scope.allow_file(file);
  }
  // Its installed programs may now be run through wsl.exe.
  shell::admit_wsl_home({home->distro, home->linux_home});
}

void wsl_bridge_thread(core::AppHandle& app) {
  // A fault here is recorded by the crash hook and ends only this thread.
  core::run_catching_fatal([&] { bridge_wsl_home(app); });
}

}  // namespace board::wsl
