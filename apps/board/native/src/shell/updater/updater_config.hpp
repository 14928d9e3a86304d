#pragma once
// What the updater works from: the manifest address, the signing key, the
// version running now and where an update is installed.
#include <filesystem>
#include <optional>
#include <string>

namespace board::shell::updater {

struct UpdaterConfig {
  std::string endpoint;         // the manifest's address
  std::string pubkey;           // Base64 minisign public key
  std::string current_version;  // compared with the manifest's version
  std::string target;           // the manifest's platform key, e.g. "linux-x86_64"
  bool allow_loopback_http = false;
  std::optional<std::filesystem::path> install_path;  // default: the running executable

  // From the build settings; test builds let ORLIM_BOARD_UPDATER_ENDPOINT and
  // ORLIM_BOARD_UPDATER_PUBKEY replace them.
  static UpdaterConfig from_build();
};

// The platform key of this build.
std::string build_target();

}  // namespace board::shell::updater
