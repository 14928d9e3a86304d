#pragma once
// Semantic versions (major.minor.patch[-pre][+build]) and their precedence.
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board::shell::updater {

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
  std::string build;                    // ignored by precedence
};

// Parses "1.2.3", "1.2.3-rc.1+abc" and the same with a leading "v".
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: a pre-release sorts before its release; numeric identifiers
// compare as numbers and before alphanumeric ones; build metadata is ignored.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

}  // namespace board::shell::updater
