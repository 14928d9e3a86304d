#pragma once
// The changes made inside a distribution, all as streamed wsl.exe runs:
// install, configuration (user, sudo rule, systemd, default user, restart,
// lingering), the sudo grant with systemd, and the grant's revocation.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "wsl/wsl_run.hpp"

namespace board::wsl_bootstrap {

inline constexpr std::string_view kSudoRuleFile = "/etc/sudoers.d/orlim";

wsl::ArgList install_distro_args(std::string_view distro);
std::expected<void, std::string> install_distro(core::AppHandle& app, const std::string& distro);

// The scripts insert the user name between single quotes unescaped: callers
// pass only names that passed is_usable_distro_name.
std::string configure_script(std::string_view user);
std::string grant_script(std::string_view user);
std::string systemd_script();
std::string revoke_script();

// `sh -c <script>` as root in the distribution.
wsl::ArgList root_script_args(std::string_view distro, std::string_view script);

// The configuration's four runs, in order: the script, terminate, shutdown,
// lingering for the user.
std::vector<wsl::ArgList> configure_runs(std::string_view distro, std::string_view user);

// Run in order until one fails; that one's error is the result and the later
// runs do not happen. Nothing is undone.
std::expected<void, std::string> run_steps(core::AppHandle& app, const std::vector<wsl::ArgList>& runs);

std::expected<void, std::string> configure_distro(core::AppHandle& app, const std::string& distro,
                                                  const std::string& user);

// The grant when asked, then systemd with terminate and shutdown when asked.
std::vector<wsl::ArgList> authorize_runs(std::string_view distro, std::string_view user, bool grant_sudo,
                                    bool enable_systemd);
std::expected<void, std::string> authorize_distro(core::AppHandle& app, const std::string& distro,
                                                  const std::string& user, bool grant_sudo, bool enable_systemd);

std::expected<void, std::string> revoke_sudo(core::AppHandle& app, const std::string& distro);

}  // namespace board::wsl_bootstrap
