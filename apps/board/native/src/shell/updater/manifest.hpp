#pragma once
// The static update manifest:
//   {"version": "1.7.0", "notes": "...", "pub_date": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 .sig file>"}}}
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/updater/semver.hpp"

namespace board::shell::updater {

struct PackageRef {
  std::string url;
  std::string signature;
};

struct UpdateManifest {
  std::string version;
  SemVer semver;
  std::optional<std::string> notes;
  std::optional<PackageRef> package;  // the entry for the requested platform, if any
};

// `target` names the platform entry to pick, e.g. "linux-x86_64".
std::expected<UpdateManifest, std::string> parse_manifest(std::string_view text, std::string_view target);

}  // namespace board::shell::updater
