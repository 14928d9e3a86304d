#pragma once
// What a distribution already allows: password-less sudo for its default
// user, systemd as process 1, and who that default user is.
#include <optional>
#include <string>

#include "core/json.hpp"
#include "wsl_bootstrap/wsl_checks.hpp"

namespace board::wsl_bootstrap {

struct DistroCapabilities {
  bool passwordless_sudo = false;
  bool systemd = false;
  std::optional<std::string> default_user;  // none for root or an unusable name
};

Json capabilities_json(const DistroCapabilities& c);
OrderedJson capabilities_ordered(const DistroCapabilities& c);

// None when no check started, and when one did not answer: a slow check is
// not a "no".
std::optional<DistroCapabilities> capabilities_from_checks(const WslCheck& sudo, const WslCheck& process1,
                                                           const WslCheck& user);

// `sudo -n true`, `ps -p 1 -o comm=` and `id -un` in the distribution, one
// after another. Blocking.
std::optional<DistroCapabilities> probe_distro_capabilities(const std::string& distro);

}  // namespace board::wsl_bootstrap
