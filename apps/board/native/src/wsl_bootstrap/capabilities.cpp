/*
 * Works out what a distribution already allows from three small commands run inside it. The probe
 * runs them in turn and gives up at the first unanswered one; capabilities_from_checks then maps
 * exit codes and first output lines to the result without running anything itself.
 */
#include "wsl_bootstrap/capabilities.hpp"

#include "core/text.hpp"

namespace board::wsl_bootstrap {

Json capabilities_json(const DistroCapabilities& c) { return Json::parse(capabilities_ordered(c).dump()); }

OrderedJson capabilities_ordered(const DistroCapabilities& c) {
  return {{"passwordlessSudo", c.passwordless_sudo},
          {"systemd", c.systemd},
          {"defaultUser", c.default_user ? OrderedJson(*c.default_user) : OrderedJson(nullptr)}};
}

std::optional<DistroCapabilities> capabilities_from_checks(const WslCheck& sudo, const WslCheck& process1,
                                                           const WslCheck& user) {
  // One check with an exit code is enough to go on; a missing code never equals 0, so that
  // capability reads as absent.
  if (!sudo.code && !process1.code && !user.code) return std::nullopt;
  if (!sudo.answered || !process1.answered || !user.answered) return std::nullopt;
  DistroCapabilities c;
  // With -n sudo fails instead of prompting, so 0 means no password was needed.
  c.passwordless_sudo = sudo.code == 0;
  c.systemd = process1.code == 0 && core::first_non_blank_line(process1.text) == "systemd";
  if (user.code == 0) {
    const std::string_view name = core::first_non_blank_line(user.text);
    if (wsl::is_usable_distro_name(name) && name != "root") c.default_user = std::string(name);
  }
  return c;
}

std::optional<DistroCapabilities> probe_distro_capabilities(const std::string& distro) {
  // A check that did not answer leaves nothing to tell: the rest are not asked.
  const WslCheck sudo = run_wsl_check(wsl::wsl_exec_args(distro, "sudo", {"-n", "true"}));
  if (!sudo.answered) return std::nullopt;
  const WslCheck process1 = run_wsl_check(wsl::wsl_exec_args(distro, "ps", {"-p", "1", "-o", "comm="}));
  if (!process1.answered) return std::nullopt;
  const WslCheck user = run_wsl_check(wsl::wsl_exec_args(distro, "id", {"-un"}));
  // The last check may still be unanswered here; capabilities_from_checks turns that into no
  // result.
  return capabilities_from_checks(sudo, process1, user);
}

}  // namespace board::wsl_bootstrap
