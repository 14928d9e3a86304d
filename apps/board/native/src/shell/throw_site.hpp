#pragma once
// Where the exception being handled was thrown. Every throw records its call
// stack (cheap: return addresses only); a fatal error resolves it to a source
// line when it is reported, so a crash record names the throwing code rather
// than the handler that caught it.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace board::shell {

struct ThrowSite {
  std::string file;
  unsigned line = 0;
  unsigned column = 0;  // not in the line tables we read: always 0
};

// The throw site of `error` when it is the last exception thrown on this
// thread and its source is known (a build with line tables); else nothing.
std::optional<ThrowSite> throw_site_of(const std::exception_ptr& error);

// Where the board's sources were when it was built: the native part's folder,
// and the build folder that the relative names of a compiler cache start from.
struct SourceTree {
  std::string_view native_dir;
  std::string_view build_dir;
};

// This build's tree (set by the build on throw_site.cpp).
SourceTree built_source_tree();

// Whether a frame's source file, as the line tables name it, is the board's
// own: a file below the tree's native folder, named absolutely or relative to
// the build folder, wherever the tree was. Library headers (a container's
// bounds check) and the files of libraries' debug symbols (glibc's
// "../sysdeps/...") are not.
bool is_own_source(std::string_view file, const SourceTree& tree);
bool is_own_source(std::string_view file);

}  // namespace board::shell
