#pragma once
// Which WSL distribution the orchestrator lives in and where its Orlim home
// is, found once and kept process-wide until a command that changes the
// distribution forgets it.
#include <string>
#include <string_view>
#include <variant>

#include "core/json.hpp"

namespace board::wsl {

struct WslNotWindows {};
struct WslUnavailable {
  std::string reason;
};
// `ready` when Windows sees the home as an existing directory, else `homeMissing`.
struct WslHome {
  bool ready = false;
  std::string distro;       // always a usable name
  std::string linux_home;   // absolute, trimmed
  std::string windows_home; // \\wsl.localhost\<distro>\… or \\wsl$\<distro>\…
};

using WslBridgeRecord = std::variant<WslNotWindows, WslUnavailable, WslHome>;

// {"kind": "notWindows" | "unavailable" | "homeMissing" | "ready", …fields}
Json wsl_bridge_record_json(const WslBridgeRecord& record);
// The same with its keys in the record's order: kind first, then its fields.
OrderedJson wsl_bridge_record_ordered(const WslBridgeRecord& record);
std::string_view wsl_bridge_kind(const WslBridgeRecord& record);

// A copy of the kept record, computed first when there is none. Blocking: a
// computation runs up to three wsl.exe processes under the write lock.
WslBridgeRecord probe_wsl_bridge();

// Forgets the kept record, waiting for a running computation first.
void reset_wsl_bridge();
// The same, under the name the provisioning code uses.
inline void forget_wsl_status() { reset_wsl_bridge(); }

// An absolute Linux path with no ".", ".." or empty inner component, no
// backslash (a separator once the path is seen from Windows) and no control
// character; a trailing slash is allowed.
bool is_normalised_linux_path(std::string_view path);

// prefix + distro + linux_path with every slash turned into a backslash.
std::string distro_unc_path(std::string_view prefix, std::string_view distro, std::string_view linux_path);

}  // namespace board::wsl
