#pragma once
// Installs the WSL feature itself through an elevated cmd.exe that
// powershell.exe starts with the RunAs verb; the board tails the install's
// log file into `wsl-bootstrap://log` while it waits.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "process/program.hpp"

namespace board::wsl_bootstrap {

// A PowerShell single-quoted literal: every character PowerShell takes for a
// single quote (the ASCII apostrophe and the curly ones) is written twice.
std::string powershell_single_quoted(std::string_view text);

// The launcher's script for a log path, or why the path cannot be put into
// the elevated command line safely (cmd.exe expands % and ! even inside
// double quotes, and a double quote or a control character would end them).
std::expected<std::string, std::string> elevated_install_script(std::string_view log_path);

// powershell.exe with the script: the one program the board starts with a
// console window (no CREATE_NO_WINDOW), standard input inherited.
process::Spec elevated_launcher(const std::string& script);

// Blocks until the launcher has exited, the log has been read a last time
// and the error-stream reader has ended; or, a long run (the settings'
// limits), until the log has grown for none of the idle limit once it
// appeared, or the ceiling has passed: then it answers that the install may
// still finish, and nothing is ended. `launcher_ended` is called once the
// launcher is known to have ended (or never started), from whatever thread
// sees it.
std::expected<void, std::string> install_wsl_feature_elevated(core::AppHandle& app,
                                                              const std::filesystem::path& log_path,
                                                              std::function<void()> launcher_ended = {});

}  // namespace board::wsl_bootstrap
