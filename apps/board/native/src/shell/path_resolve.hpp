#pragma once
// Resolves a path the page names before any scope sees it: the result is
// absolute and holds no ".", ".." or symbolic link, each link and ".." taken
// in order as the kernel would (so "link/.." is the link target's parent).
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace board::shell {

// `follow_final` false leaves a link in the last place as it is, so the
// result names the link itself (what a write, a removal or mkdir acts on).
// Past the first part that does not exist the rest is taken as written; ".."
// there is refused. A path holding a NUL byte, an empty path, a loop of links
// and a file used as a folder are errors.
std::expected<std::filesystem::path, std::string> resolve_path(std::string_view raw, bool follow_final);

}  // namespace board::shell
