#pragma once
// Where the exception being handled was thrown. Every throw records its call
// stack (cheap: return addresses only); a fatal error resolves it to a source
// line when it is reported, so a crash record names the throwing code rather
// than the handler that caught it.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace board::core {

struct ThrowSite {
  std::string file;
  unsigned line = 0;
  unsigned column = 0;  // not in the line tables we read: always 0
};

// The throw site of `error` when it is the last exception thrown on this
// thread and its source is known (a build with line tables); else nothing.
std::optional<ThrowSite> throw_site_of(const std::exception_ptr& error);

// Whether a frame's source file, as the line tables name it, is the board's
// own: a file below the tree's apps/board/native folder, wherever the tree was
// when it was built (under /usr/src for a distribution's package, another
// clone's folder when a compiler cache shares objects between clones, or
// relative to the build folder as the cache names them). Library headers (a
// container's bounds check) and the files of libraries' debug symbols (glibc's
// "../sysdeps/...") are not.
bool is_own_source(std::string_view file);

}  // namespace board::core
