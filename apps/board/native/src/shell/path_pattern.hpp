#pragma once
// Path patterns of the file-system scopes: "$HOME" stands for the user's home
// folder; a trailing "/**" matches everything below a folder (not the folder
// itself); any other pattern matches exactly one path.
#include <filesystem>
#include <string>
#include <string_view>

namespace board::shell {

struct PathPattern {
  std::filesystem::path base;  // normalised, $HOME expanded
  bool below = false;          // "/**": strictly below base

  bool matches(const std::filesystem::path& normalised) const;
};

PathPattern compile_pattern(std::string_view pattern, const std::filesystem::path& home);

// The board's own folders and patterns as `resolve_path` gives them (links
// resolved, so a pattern and a resolved path compare); one that cannot be
// resolved is taken lexically.
std::filesystem::path normalise_path(const std::filesystem::path& p);

}  // namespace board::shell
