#include "shell/throw_site.hpp"
#include "shell/last_throw.hpp"

#include <algorithm>
#include <vector>

#ifdef BOARD_HAVE_BACKTRACE
#include <backtrace.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <typeinfo>
#endif

namespace board::shell {

#if !defined(BOARD_OWN_SOURCE_DIR) || !defined(BOARD_OWN_BUILD_DIR)
#error "the build names the source and build folders for throw sites"
#endif

namespace {

// Both slashes separate (a Windows build may name either); a drive letter
// makes a name absolute as a leading slash does.
bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_absolute(std::string_view path) {
  return (!path.empty() && is_separator(path[0])) || (path.size() > 1 && path[1] == ':');
}

// Appends the path's segments to `into`, "." dropped and ".." taking the last
// one back; false when a ".." climbs above the start.
bool push_segments(std::string_view path, std::vector<std::string_view>& into) {
  while (!path.empty()) {
    std::size_t end = 0;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view segment = path.substr(0, end);
    path.remove_prefix(end < path.size() ? end + 1 : end);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (into.empty()) return false;
      into.pop_back();
    } else {
      into.push_back(segment);
    }
  }
  return true;
}

}  // namespace

SourceTree built_source_tree() { return {BOARD_OWN_SOURCE_DIR, BOARD_OWN_BUILD_DIR}; }

bool is_own_source(std::string_view file, const SourceTree& tree) {
  if (file.empty() || !is_absolute(tree.native_dir)) return false;
  std::vector<std::string_view> root, path;
  if (!push_segments(tree.native_dir, root)) return false;
  if (!is_absolute(file) && (!is_absolute(tree.build_dir) || !push_segments(tree.build_dir, path))) return false;
  if (!push_segments(file, path)) return false;
  return path.size() > root.size() && std::equal(root.begin(), root.end(), path.begin());
}

bool is_own_source(std::string_view file) { return is_own_source(file, built_source_tree()); }

#ifdef BOARD_HAVE_BACKTRACE

namespace {

thread_local LastThrow last_throw;

backtrace_state* symbols() {
  static backtrace_state* state = backtrace_create_state(nullptr, 1, [](void*, const char*, int) {}, nullptr);
  return state;
}

// The first frame whose source is ours; frames without line tables are skipped.
struct Found {
  std::optional<ThrowSite> site;
};
int take_frame(void* data, uintptr_t, const char* file, int line, const char*) {
  if (!file || line <= 0 || !is_own_source(file)) return 0;
  static_cast<Found*>(data)->site = ThrowSite{file, static_cast<unsigned>(line), 0};
  return 1;
}

}  // namespace

std::optional<ThrowSite> throw_site_of(const std::exception_ptr& error) {
  if (!error || thrown_object_of(error) != last_throw.object) return std::nullopt;
  backtrace_state* state = symbols();
  if (!state) return std::nullopt;
  Found found;
  // Frame 0 is the recording hook; the others are return addresses, so step
  // back into the calling instruction.
  for (int i = 1; i < last_throw.depth && !found.site; ++i) {
    const auto pc = reinterpret_cast<uintptr_t>(last_throw.frames[i]) - 1;
    backtrace_pcinfo(state, pc, take_frame, [](void*, const char*, int) {}, &found);
  }
  return found.site;
}

}  // namespace board::shell

// Every throw in the process passes here first (the executable's definition
// wins over the C++ runtime's), records its stack and goes on to the runtime.
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  using Throw = void (*)(void*, void*, void (*)(void*));
  static const Throw real = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
  auto& last = board::shell::last_throw;
  last.object = object;
  last.depth = backtrace(last.frames, board::shell::kMaxThrowFrames);
  real(object, type, destroy);
  __builtin_unreachable();
}

#elif !defined(_WIN32)

std::optional<ThrowSite> throw_site_of(const std::exception_ptr&) { return std::nullopt; }

}  // namespace board::shell

#else

// Windows records throws itself (throw_site_win32.cpp).
}  // namespace board::shell

#endif
