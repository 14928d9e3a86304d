/*
 * Composes shell scripts and wsl.exe argument lists that change a distribution, and runs them as
 * streamed commands. The *_script functions produce text, root_script_args wraps it into a root
 * run, and configure_runs and authorize_runs put such runs in order with the restarts they need.
 * run_steps carries out those lists, while install and revocation are single runs.
 */
#include "wsl_bootstrap/distro_setup.hpp"

#include "wsl_bootstrap/streamed_run.hpp"

namespace board::wsl_bootstrap {

namespace {

// For user "ana" the file holds "ana ALL=(ALL) NOPASSWD:ALL". The redirection replaces the whole
// file, so repeating the grant adds no second rule, and granting another user drops the first
// one's.
std::string sudo_rule_lines(std::string_view user) {
  const std::string rule(kSudoRuleFile);
  return "printf '%s ALL=(ALL) NOPASSWD:ALL\\n' '" + std::string(user) + "' > " + rule + "\n" + "chmod 0440 " + rule +
         "\n";
}

}  // namespace

// With --no-launch the distribution is not opened after the install; configure_script creates the
// user later.
wsl::ArgList install_distro_args(std::string_view distro) { return {"--install", "-d", std::string(distro), "--no-launch"}; }

std::expected<void, std::string> install_distro(core::AppHandle& app, const std::string& distro) {
  return run_wsl_streamed(app, install_distro_args(distro));
}

// An existing user is kept, and whichever of the groups sudo and wheel exists gets the user as a
// member. wsl.conf is written anew, not merged; the quoted heredoc marker stops the shell from
// expanding its lines. With -e a failing command ends the script before the later steps.
std::string configure_script(std::string_view user) {
  const std::string u(user);
  return "set -eu\n"
         "if ! id -u '" + u + "' >/dev/null 2>&1; then\n"
         "  useradd -m -s /bin/bash '" + u + "'\n"
         "fi\n"
         "for group in sudo wheel; do\n"
         "  if getent group \"$group\" >/dev/null 2>&1; then usermod -aG \"$group\" '" + u + "'; fi\n"
         "done\n" +
         sudo_rule_lines(user) +
         "cat > /etc/wsl.conf <<'ORLIM_WSL_CONF'\n"
         "[boot]\n"
         "systemd=true\n"
         "\n"
         "[user]\n"
         "default=" + u + "\n"
         "ORLIM_WSL_CONF\n";
}

std::string grant_script(std::string_view user) { return "set -eu\n" + sudo_rule_lines(user); }

// Appends where configure_script overwrites, so other settings in wsl.conf stay. A second run
// finds the line and adds nothing. The leading newline keeps "[boot]" on its own line when the
// file lacks a final one.
std::string systemd_script() {
  return "set -eu\n"
         "touch /etc/wsl.conf\n"
         "if ! grep -q '^systemd[[:space:]]*=' /etc/wsl.conf; then\n"
         "  printf '\\n[boot]\\nsystemd=true\\n' >> /etc/wsl.conf\n"
         "fi\n";
}

// With -f a missing rule file is no error, so revoking twice succeeds.
std::string revoke_script() { return "set -eu\nrm -f " + std::string(kSudoRuleFile) + "\n"; }

wsl::ArgList root_script_args(std::string_view distro, std::string_view script) {
  return {"-d", std::string(distro), "-u", "root", "-e", "sh", "-c", std::string(script)};
}

// The order matters: wsl.conf is read when the distribution starts, so the restart comes after the
// script, and loginctl needs the systemd which that restart brings up. --shutdown stops all
// running distributions, not just this one. The last run starts this one again.
std::vector<wsl::ArgList> configure_runs(std::string_view distro, std::string_view user) {
  return {root_script_args(distro, configure_script(user)),
          {"--terminate", std::string(distro)},
          {"--shutdown"},
          {"-d", std::string(distro), "-u", "root", "-e", "loginctl", "enable-linger", std::string(user)}};
}

std::expected<void, std::string> run_steps(core::AppHandle& app, const std::vector<wsl::ArgList>& runs) {
  for (const auto& args : runs)
    if (auto r = run_wsl_streamed(app, args); !r) return r;
  return {};
}

std::expected<void, std::string> configure_distro(core::AppHandle& app, const std::string& distro,
                                                  const std::string& user) {
  return run_steps(app, configure_runs(distro, user));
}

// A grant alone gives one run, systemd alone three, both four. With neither the list is empty, and
// run_steps then succeeds without starting anything.
std::vector<wsl::ArgList> authorize_runs(std::string_view distro, std::string_view user, bool grant_sudo,
                                    bool enable_systemd) {
  std::vector<wsl::ArgList> runs;
  if (grant_sudo) runs.push_back(root_script_args(distro, grant_script(user)));
  // A grant alone needs no restart: sudo reads its rules on every call.
  if (enable_systemd) {
    runs.push_back(root_script_args(distro, systemd_script()));
    runs.push_back({"--terminate", std::string(distro)});
    runs.push_back({"--shutdown"});
  }
  return runs;
}

std::expected<void, std::string> authorize_distro(core::AppHandle& app, const std::string& distro,
                                                  const std::string& user, bool grant_sudo, bool enable_systemd) {
  return run_steps(app, authorize_runs(distro, user, grant_sudo, enable_systemd));
}

std::expected<void, std::string> revoke_sudo(core::AppHandle& app, const std::string& distro) {
  return run_wsl_streamed(app, root_script_args(distro, revoke_script()));
}

}  // namespace board::wsl_bootstrap
